// Actions on the layers of the current spread: paint order, visibility, blend
// modes, groups, names, colour tags, the style clipboard, duplicates and
// removal. Changes as in spreadActions.ts; a key that is not a layer of the
// current spread changes nothing.
import { translate } from '../shared/translate';
import type { AlbumResult, AlbumState } from './albumState';
import { peekLayerStyle, setLayerStyle, type LayerStyle, type TextStyle } from './clipboard';
import {
  BACKGROUND_LAYER_KEY,
  effectiveOrder,
  keysOfSpread,
  layerKeysOf,
  moveInOrder,
  moveKeysInOrder,
  parseLayerKey,
  sameList,
  templateTextsOf,
  type OrderMove,
} from './layerKeys';
import { isBlendMode, layerBlendOf, setKeysOrClear } from './layerMaps';
import { withoutLayer, withoutLayers } from './layerRemoval';
import { replaceAt } from './lists';
import {
  ADDED_TEXT_DEFAULTS,
  addedTextKey,
  elementKey,
  newId,
  typoKey,
  type AddedText,
  type BlendMode,
  type ElementRef,
  type SlotTransform,
  type Spread,
  type TextEdit,
  type TypoRef,
} from './model';
import { CLEAR_SELECTION, onCurrent } from './spreadActions';
import { orderKeys } from './spreads';
import { tplTextAsAdded } from './templateElements';
import type { TemplateText } from './templateTypes';

const current = (s: AlbumState): Spread | undefined => s.spreads[s.currentIndex];

// The current spread when the key is one of its layers.
function spreadWithLayer(s: AlbumState, key: unknown): Spread | undefined {
  const spread = current(s);
  return spread && keysOfSpread(spread, s.size, [key]).length ? spread : undefined;
}

function withField<K extends keyof Spread>(spread: Spread, field: K, value: Spread[K] | undefined): Spread {
  const next = { ...spread };
  if (value === undefined) delete next[field];
  else next[field] = value;
  return next;
}

const TEXT_STYLE_FIELDS = [
  'font',
  'color',
  'tracking',
  'lineHeight',
  'caps',
  'bold',
  'italic',
  'vertical',
  'opacity',
  'align',
  'valign',
  'scaleX',
  'scaleY',
] as const satisfies readonly (keyof TextStyle)[];

function templateTextStyle(text: TemplateText, edit: TextEdit | undefined): TextStyle {
  return {
    font: edit?.font ?? text.font,
    color: edit?.color ?? text.color,
    tracking: edit?.tracking ?? text.tracking,
    lineHeight: edit?.lineHeight,
    caps: edit?.caps ?? (text.caps === 'all' ? 'all' : undefined),
    bold: edit?.bold,
    italic: edit?.italic,
    vertical: edit?.vertical,
    opacity: edit?.opacity,
    align: edit?.align ?? text.align,
    valign: edit?.valign ?? text.valign,
    scaleX: edit?.scaleX,
    scaleY: edit?.scaleY,
  };
}

const addedTextStyle = (text: AddedText): TextStyle =>
  Object.fromEntries(TEXT_STYLE_FIELDS.map((f) => [f, text[f]])) as TextStyle;

function styleOf(spread: Spread, size: string | null, key: string): LayerStyle | null {
  const ref = parseLayerKey(key);
  if (ref?.kind === 's') {
    const transform = spread.transforms[ref.index];
    if (!transform) return null;
    const { zoom: _zoom, panX: _panX, panY: _panY, ...photo } = transform;
    return { kind: 'photo', photo };
  }
  if (ref?.kind === 't') {
    const text = templateTextsOf(spread, size)[ref.index];
    return text ? { kind: 'text', text: templateTextStyle(text, spread.textEdits[ref.index]) } : null;
  }
  if (ref?.kind === 'a') {
    const text = spread.addedTexts.find((t) => t.id === ref.id);
    return text ? { kind: 'text', text: addedTextStyle(text) } : null;
  }
  if (ref?.kind === 'e') {
    const element = spread.elements?.find((e) => e.id === ref.id);
    return element ? { kind: 'element', element: { opacity: element.opacity } } : null;
  }
  return null;
}

// Every field of the style written onto the record; an empty one removes the field.
function laid<T extends object>(
  onto: T,
  style: object,
  fields: readonly string[],
  fallback: Partial<Record<string, unknown>> = {},
): T {
  const out = { ...onto } as Record<string, unknown>;
  for (const f of fields) {
    const value = (style as Record<string, unknown>)[f] ?? fallback[f];
    if (value === undefined) delete out[f];
    else out[f] = value;
  }
  return out as T;
}

function pasteStyle(spread: Spread, keys: readonly string[], style: LayerStyle): Spread | null {
  let next = spread;
  const edit = (patch: Partial<Spread>) => (next = { ...next, ...patch });
  for (const key of keys) {
    const ref = parseLayerKey(key);
    if (style.kind === 'photo' && ref?.kind === 's') {
      const base: SlotTransform = next.transforms[ref.index] ?? { zoom: 1, panX: 0, panY: 0 };
      edit({ transforms: { ...next.transforms, [ref.index]: { ...base, ...style.photo } } });
    } else if (style.kind === 'text' && ref?.kind === 't') {
      const text = laid(next.textEdits[ref.index] ?? {}, style.text, TEXT_STYLE_FIELDS);
      edit({ textEdits: { ...next.textEdits, [ref.index]: text } });
    } else if (style.kind === 'text' && ref?.kind === 'a') {
      const at = next.addedTexts.findIndex((t) => t.id === ref.id);
      if (at < 0) continue;
      const old = next.addedTexts[at];
      // An added text must hold every style field: one pasted empty takes the drawn default.
      const text = laid(old, style.text, TEXT_STYLE_FIELDS, { ...ADDED_TEXT_DEFAULTS, font: old.font });
      edit({ addedTexts: replaceAt(next.addedTexts, at, text) });
    } else if (style.kind === 'element' && ref?.kind === 'e') {
      const list = next.elements ?? [];
      const at = list.findIndex((e) => e.id === ref.id);
      if (at < 0) continue;
      edit({ elements: replaceAt(list, at, laid(list[at], style.element, ['opacity'])) });
    }
  }
  return next === spread ? null : next;
}

// A copy placed 0.02 right of and below the source, with a new id; what the
// selection becomes. A copy of a template's element is the user's own.
function copyOfLayer(
  spread: Spread,
  size: string | null,
  key: string,
): { spread: Spread; key: string; select: Partial<AlbumState> } | null {
  const ref = parseLayerKey(key);
  if (!ref || ref.kind === 's') return null;
  if (ref.kind === 't' || ref.kind === 'a') {
    let source: Omit<AddedText, 'id'> | undefined;
    if (ref.kind === 'a') source = spread.addedTexts.find((t) => t.id === ref.id);
    else {
      const text = templateTextsOf(spread, size)[ref.index];
      const edit = spread.textEdits[ref.index];
      if (text && !edit?.deleted) source = tplTextAsAdded(text, edit);
    }
    if (!source) return null;
    const copy: AddedText = { ...source, id: newId('tx'), x: source.x + 0.02, y: source.y + 0.02 };
    return {
      spread: { ...spread, addedTexts: [...spread.addedTexts, copy] },
      key: addedTextKey(copy.id),
      select: { selectedText: { kind: 'added', id: copy.id } },
    };
  }
  if (ref.kind === 'y') {
    const source = spread.typos.find((t) => t.id === ref.id);
    if (!source) return null;
    const copy: TypoRef = { ...source, id: newId('ty'), x: source.x + 0.02, y: source.y + 0.02 };
    return {
      spread: { ...spread, typos: [...spread.typos, copy] },
      key: typoKey(copy.id),
      select: { selectedTypo: copy.id },
    };
  }
  const source = spread.elements?.find((e) => e.id === ref.id);
  if (!source) return null;
  const copy: ElementRef = { ...source, id: newId('el'), x: source.x + 0.02, y: source.y + 0.02 };
  delete copy.fromTemplate;
  return {
    spread: { ...spread, elements: [...(spread.elements ?? []), copy] },
    key: elementKey(copy.id),
    select: { selectedElement: copy.id },
  };
}

export const layerChanges = {
  arrangeZ(s: AlbumState, key: string, where: OrderMove): AlbumResult {
    const spread = spreadWithLayer(s, key);
    if (!spread) return null;
    const order = effectiveOrder(spread, s.size);
    const zOrder = moveInOrder(order, key, where);
    if (sameList(zOrder, order)) return null;
    return { spreads: replaceAt(s.spreads, s.currentIndex, { ...spread, zOrder }) };
  },

  arrangeLayersZ(s: AlbumState, keys: readonly string[], where: 'forward' | 'backward'): AlbumResult {
    return onCurrent(s, (spread) => {
      const order = effectiveOrder(spread, s.size);
      const zOrder = moveKeysInOrder(order, keys, where);
      return sameList(zOrder, order) ? null : { ...spread, zOrder };
    });
  },

  setZOrder(s: AlbumState, keys: readonly string[]): AlbumResult {
    return onCurrent(s, (spread) => {
      const zOrder = orderKeys(keys, layerKeysOf(spread, s.size));
      return sameList(zOrder, effectiveOrder(spread, s.size)) ? null : { ...spread, zOrder };
    });
  },

  toggleLayerHidden(s: AlbumState, key: string): AlbumResult {
    const spread = spreadWithLayer(s, key);
    if (!spread) return null;
    const hidden = spread.hidden ?? [];
    const next = hidden.includes(key) ? hidden.filter((k) => k !== key) : [...hidden, key];
    return { spreads: replaceAt(s.spreads, s.currentIndex, { ...spread, hidden: next }) };
  },

  setLayersHidden(s: AlbumState, keys: readonly string[]): AlbumResult {
    return onCurrent(s, (spread) => {
      const hidden = keysOfSpread(spread, s.size, keys);
      if (keys.length && !hidden.length) return null;
      return sameList(hidden, spread.hidden) ? null : { ...spread, hidden };
    });
  },

  setLayerBlend(s: AlbumState, keys: readonly string[], mode: BlendMode | null): AlbumResult {
    if (mode && !isBlendMode(mode)) return null;
    return onCurrent(s, (spread) => {
      const layers = keysOfSpread(spread, s.size, keys);
      if (!layers.length) return null;
      const next = withField(spread, 'blend', setKeysOrClear(spread.blend, layers, mode));
      const texts = templateTextsOf(spread, s.size);
      // A blend mode is drawn on live text; a text drawn from a plate needs an
      // edit of its own to be drawn live.
      const live = texts.some((t) => !t.img);
      let textEdits = spread.textEdits;
      for (const key of layers) {
        const ref = parseLayerKey(key);
        if (ref?.kind !== 't') continue;
        const edit = textEdits[ref.index];
        if (mode && live && !edit) textEdits = { ...textEdits, [ref.index]: {} };
        else if (!mode && edit && Object.keys(edit).length === 0) {
          textEdits = { ...textEdits };
          delete textEdits[ref.index];
        }
      }
      if (textEdits !== spread.textEdits) next.textEdits = textEdits;
      return next;
    });
  },

  copyLayerStyle(s: AlbumState, key: string): AlbumResult {
    const spread = spreadWithLayer(s, key);
    const style = spread && styleOf(spread, s.size, key);
    if (!style) return null;
    setLayerStyle(style);
    return { hasLayerStyle: true };
  },

  pasteLayerStyle(s: AlbumState, keys: readonly string[]): AlbumResult {
    const style = peekLayerStyle();
    if (!style || !keys.length) return null;
    return onCurrent(s, (spread) => pasteStyle(spread, keysOfSpread(spread, s.size, keys), style));
  },

  groupLayers(s: AlbumState, keys: readonly string[]): AlbumResult {
    return onCurrent(s, (spread) => {
      const chosen = new Set(keysOfSpread(spread, s.size, keys));
      if (!chosen.size) return null;
      const order = effectiveOrder(spread, s.size);
      const grouped = order.filter((k) => chosen.has(k));
      const top = order.indexOf(grouped[grouped.length - 1]);
      const below = order.slice(0, top + 1).filter((k) => !chosen.has(k));
      const zOrder = [...below, ...grouped, ...order.slice(top + 1)];
      const groups = (spread.groups ?? [])
        .map((g) => (g.keys.some((k) => chosen.has(k)) ? { ...g, keys: g.keys.filter((k) => !chosen.has(k)) } : g))
        .filter((g) => g.keys.length > 0);
      groups.push({ id: newId('gr'), name: translate('Group {n}', { n: groups.length + 1 }), keys: grouped });
      return { ...spread, zOrder, groups };
    });
  },

  ungroupLayers(s: AlbumState, groupId: string): AlbumResult {
    return onCurrent(s, (spread) => {
      const groups = spread.groups ?? [];
      if (!groups.some((g) => g.id === groupId)) return null;
      const rest = groups.filter((g) => g.id !== groupId);
      return withField(spread, 'groups', rest.length ? rest : undefined);
    });
  },

  setGroupCollapsed(s: AlbumState, groupId: string, collapsed: boolean): AlbumResult {
    return onCurrent(s, (spread) => {
      const groups = spread.groups ?? [];
      const at = groups.findIndex((g) => g.id === groupId);
      if (at < 0 || typeof collapsed !== 'boolean' || !!groups[at].collapsed === collapsed) return null;
      return { ...spread, groups: replaceAt(groups, at, { ...groups[at], collapsed }) };
    });
  },

  renameGroup(s: AlbumState, groupId: string, name: string): AlbumResult {
    return onCurrent(s, (spread) => {
      const groups = spread.groups ?? [];
      const at = groups.findIndex((g) => g.id === groupId);
      if (at < 0 || typeof name !== 'string' || groups[at].name === name) return null;
      return { ...spread, groups: replaceAt(groups, at, { ...groups[at], name }) };
    });
  },

  renameLayer(s: AlbumState, key: string, name: string): AlbumResult {
    const spread = key === BACKGROUND_LAYER_KEY ? current(s) : spreadWithLayer(s, key);
    if (!spread || typeof name !== 'string') return null;
    const trimmed = name.trim();
    if ((spread.layerNames?.[key] ?? '') === trimmed) return null;
    const next = withField(spread, 'layerNames', setKeysOrClear(spread.layerNames, [key], trimmed));
    return { spreads: replaceAt(s.spreads, s.currentIndex, next) };
  },

  setLayerColor(s: AlbumState, key: string, color: string): AlbumResult {
    const spread = spreadWithLayer(s, key);
    if (!spread || typeof color !== 'string' || (spread.layerColors?.[key] ?? '') === color) return null;
    const next = withField(spread, 'layerColors', setKeysOrClear(spread.layerColors, [key], color));
    return { spreads: replaceAt(s.spreads, s.currentIndex, next) };
  },

  duplicateLayer(s: AlbumState, key: string): AlbumResult {
    const spread = spreadWithLayer(s, key);
    const made = spread && copyOfLayer(spread, s.size, key);
    if (!spread || !made) return null;
    const order = effectiveOrder(spread, s.size);
    const zOrder = [...order];
    zOrder.splice(order.indexOf(key) + 1, 0, made.key);
    let next: Spread = { ...made.spread, zOrder };
    const mode = layerBlendOf(spread, key);
    if (mode) next = { ...next, blend: { ...next.blend, [made.key]: mode } };
    return { spreads: replaceAt(s.spreads, s.currentIndex, next), ...CLEAR_SELECTION, multiSel: [], ...made.select };
  },

  deleteLayerByKey(s: AlbumState, key: string): AlbumResult {
    const spread = spreadWithLayer(s, key);
    const removed = spread && withoutLayer(spread, s.size, key);
    if (!removed) return null;
    return { spreads: replaceAt(s.spreads, s.currentIndex, removed.spread), ...removed.cleared };
  },

  deleteLayers(s: AlbumState, keys: readonly string[]): AlbumResult {
    const spread = current(s);
    const next = spread && withoutLayers(spread, s.size, keysOfSpread(spread, s.size, keys));
    if (!next) return null;
    return {
      spreads: replaceAt(s.spreads, s.currentIndex, next),
      ...CLEAR_SELECTION,
      swapSource: null,
      spreadSelected: false,
      multiSel: [],
    };
  },
};
