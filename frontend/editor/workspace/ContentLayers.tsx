// The texts, typos and elements of the shown spread as their real canvas
// nodes, and what each node's callbacks become: selection, snapping while
// dragged, and one album write when a move or transform ends. The nodes
// report stage pixels; the album keeps fractions.
import type Konva from 'konva';
import { memo, useEffect, useState, type ReactNode } from 'react';
import { Group } from 'react-konva';
import { parseLayerKey } from '../../album/layerKeys';
import {
  DEFAULT_LINE_HEIGHT,
  type AddedText,
  type ElementRef,
  type Rect,
  type TextEdit,
  type TypoRef,
} from '../../album/model';
import { selectionKeysOf } from '../../album/selectionActions';
import type { TemplateGeometry, TemplateText } from '../../album/templateTypes';
import { useAlbum } from '../../album/store';
import { elementById, ensureElementImage, typoImages, useElements, useTypos } from '../../library/libraryItems';
import { fontStyleOf } from '../../album/fontStack';
import { translate } from '../../shared/translate';
import { albumNotice } from '../../album/notices';
import { ElementNode, TypoNode, type LoadedTypo } from '../nodes/DecorNodes';
import { useBlend, useLocks } from '../nodes/layerContexts';
import type { SnapAnswer } from '../nodes/nodeDrag';
import {
  addedTextTransformed,
  elementTransformed,
  templateTextOffset,
  templateTextTransformed,
  typoTransformed,
} from '../nodes/nodeWrites';
import { onGuides, onMeasure } from '../tools/snapGuides';
import { snapMove, type SnapGuides, type SnapScene } from '../rules/snapping';
import { AddedTextNode, TemplateTextNode } from '../nodes/TextNodes';
import { templateTextView } from '../rules/templateTextView';
import { templateTextOpening, type InlineEditOpening } from '../rules/inlineEditLayout';
import { useLatest } from '../../shared/useLatest';
import { layerSelect, selectLayerByKey } from '../tools/workspaceSelection';
import { EDIT_TAB_EVENT } from '../../shared/events';

// Each missing font is told once while the page lives.
const reportedFonts = new Set<string>();
function reportFontFallback(family: string): void {
  if (reportedFonts.has(family)) return;
  reportedFonts.add(family);
  albumNotice(translate('Missing font "{name}" — using a fallback', { name: family }));
}

// What the workspace lends the callbacks: snapping, the modifier state and the inline editor.
export interface ContentEnv {
  sceneOf(): SnapScene | null;
  modifierHeld(): boolean;
  // The inline editor: opened with what it needs, or for an added text by its key.
  openEditor(opening: InlineEditOpening): void;
  startEdit(key: string): void;
}

// The callbacks every text, typo and element node shares, one set per layer key.
export interface LayerCallbacks {
  layerKey: string;
  onSelect(): void;
  onContext(clientX: number, clientY: number): void;
  onSnap(rect: Rect): SnapAnswer;
  onGuides(guides: unknown): void;
  onMeasure(rect: Rect | null): void;
  onNode(node: Konva.Group | null): void;
  onFontFallback(family: string): void;
  onEditStart(): void;
  openEditor(opening: InlineEditOpening): void;
  // Opens the editor of another text (a typo part just turned into one).
  startEdit(key: string): void;
  // A press that selects the layer unless it already is, so the handles are there for a drag.
  onPress(e: Konva.KonvaEventObject<MouseEvent | TouchEvent>): void;
}

// The callbacks the node components take themselves.
const nodeCallbacks = (cb: LayerCallbacks) => ({
  onSelect: cb.onSelect,
  onContext: cb.onContext,
  onSnap: cb.onSnap,
  onGuides: cb.onGuides,
  onMeasure: cb.onMeasure,
  onNode: cb.onNode,
  onFontFallback: cb.onFontFallback,
});

// The canvas nodes by layer key, for the selection handles.
export class NodeRegistry {
  private nodes = new Map<string, Konva.Group>();
  private listeners = new Set<() => void>();
  get(key: string): Konva.Group | undefined {
    return this.nodes.get(key);
  }
  set(key: string, node: Konva.Group | null): void {
    if (node) this.nodes.set(key, node);
    else this.nodes.delete(key);
    for (const l of this.listeners) l();
  }
  listen(l: () => void): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }
}

function layerCallbacks(key: string, latest: { current: ContentEnv }, registry: NodeRegistry): LayerCallbacks {
  return {
    layerKey: key,
    onSelect: () => layerSelect(key, latest.current.modifierHeld()),
    onContext: () => {
      if (!useAlbum.getState().multiSel.includes(key)) selectLayerByKey(key);
    },
    onSnap: (rect) => {
      const scene = latest.current.sceneOf();
      if (!scene) return { x: rect.x, y: rect.y };
      const snap = snapMove(scene, rect, key);
      return { x: snap.x, y: snap.y, guides: { v: snap.v, h: snap.h } };
    },
    onGuides: (guides) => {
      const g = guides as SnapGuides | null;
      onGuides(g && (g.v.length || g.h.length) ? g : null);
    },
    onMeasure: (rect) => onMeasure(rect, key),
    onNode: (node) => registry.set(key, node),
    onFontFallback: reportFontFallback,
    onEditStart: () => latest.current.startEdit(key),
    startEdit: (other) => latest.current.startEdit(other),
    openEditor: (opening) => latest.current.openEditor(opening),
    onPress: (e) => {
      if ('button' in e.evt && e.evt.button !== 0) return;
      const modifier = latest.current.modifierHeld() || e.evt.shiftKey || e.evt.ctrlKey || e.evt.metaKey;
      if (modifier || selectionKeysOf(useAlbum.getState()).includes(key)) return;
      selectLayerByKey(key);
    },
  };
}

// One set of callbacks per layer key for the workspace's life, so they never
// break the nodes' memoisation; they read the workspace's latest values.
export class LayerCallbackSets {
  private sets = new Map<string, LayerCallbacks>();
  constructor(
    private latest: { current: ContentEnv },
    private registry: NodeRegistry,
  ) {}
  of(key: string): LayerCallbacks {
    const known = this.sets.get(key);
    if (known) return known;
    const made = layerCallbacks(key, this.latest, this.registry);
    this.sets.set(key, made);
    return made;
  }
}

export function useLayerCallbacks(env: ContentEnv, registry: NodeRegistry): LayerCallbackSets {
  const latest = useLatest(env);
  const [sets] = useState(() => new LayerCallbackSets(latest, registry));
  return sets;
}

// A node moved while it is one of several selected layers moves them all.
function movedWithSelection(key: string, dxPx: number, dyPx: number, W: number, H: number): boolean {
  const s = useAlbum.getState();
  if (s.multiSel.length < 2 || !s.multiSel.includes(key)) return false;
  const spread = s.spreads[s.currentIndex];
  const pad = (spread?.padding ?? 0) * H;
  s.nudgeSelection({
    slot: { dx: dxPx / Math.max(1, W - 2 * pad), dy: dyPx / Math.max(1, H - 2 * pad) },
    stage: { dx: dxPx / Math.max(1, W), dy: dyPx / Math.max(1, H) },
  });
  return true;
}

interface Common {
  cb: LayerCallbacks;
  W: number;
  H: number;
  selected: boolean;
  editable: boolean;
}

export const TemplateTextLayer = memo(function TemplateTextLayer(
  props: Common & {
    index: number;
    template: TemplateGeometry;
    text: TemplateText;
    edit: TextEdit | undefined;
    bakedMode: boolean;
    bgPhoto: boolean;
    hidden: boolean;
    underPhoto: boolean;
    overlapsTouched: boolean;
    fontMissing: boolean;
    previewFont: string | null;
    editing: boolean;
    bgInk?: Rect;
  },
) {
  const { cb, W, H, index, text } = props;
  const lock = useLocks();
  const blend = useBlend();
  const view = templateTextView(props);
  const latestView = useLatest(view);
  const onMoved = (x: number, y: number) => {
    const edit = useAlbum.getState().spreads[useAlbum.getState().currentIndex]?.textEdits[index];
    const next = templateTextOffset(text, { x, y }, latestView.current.offset, { W, H });
    const dxPx = ((next.dx ?? 0) - (edit?.dx ?? 0)) * W;
    const dyPx = ((next.dy ?? 0) - (edit?.dy ?? 0)) * H;
    if (!movedWithSelection(cb.layerKey, dxPx, dyPx, W, H)) useAlbum.getState().editTplText(index, next);
  };
  let node: ReactNode = (
    <TemplateTextNode
      {...view.node}
      {...nodeCallbacks(cb)}
      editable={props.editable}
      selected={props.selected}
      inlineEditing={props.editing}
      blend={blend}
      lock={lock}
      onEnter={cb.onSelect}
      onMoved={onMoved}
      onTransformed={(t) =>
        useAlbum.getState().editTplText(index, templateTextTransformed(text, t, latestView.current.offset, { W, H }))
      }
      onDragBegin={view.leavesPlateOnDrag ? () => useAlbum.getState().editTplText(index, { dx: 0, dy: 0 }) : undefined}
      onEditStart={lock.content ? undefined : () => cb.openEditor(templateTextOpening(index, latestView.current))}
    />
  );
  if (view.ownRotation) {
    const { px } = view.node;
    const cx = px.x + px.w / 2;
    const cy = px.y + px.h / 2;
    node = (
      <Group x={cx} y={cy} offsetX={cx} offsetY={cy} rotation={view.ownRotation}>
        {node}
      </Group>
    );
  }
  return (
    <Group onMouseDown={cb.onPress} onTouchStart={cb.onPress}>
      {node}
    </Group>
  );
});

export const AddedTextLayer = memo(function AddedTextLayer(
  props: Common & { added: AddedText; font: string | undefined; editing: boolean; autoEdit: boolean },
) {
  const { cb, W, H, added: a } = props;
  const lock = useLocks();
  const blend = useBlend();
  const fs = Math.max(8, a.sizeFrac * H);
  const content = a.caps === 'all' ? a.content.toUpperCase() : a.content;
  const write = (partial: Partial<AddedText>) => useAlbum.getState().updateAddedText(a.id, partial);
  return (
    <Group onMouseDown={cb.onPress} onTouchStart={cb.onPress}>
      <AddedTextNode
        {...nodeCallbacks(cb)}
        x={a.x * W}
        y={a.y * H}
        w={W * (a.boxW ?? 0.5)}
        wrap={!!a.wrap}
        fs={fs}
        lines={Math.max(1, content.split('\n').length)}
        content={a.content}
        font={props.font}
        color={a.color}
        scaleX={a.scaleX ?? 1}
        scaleY={a.scaleY ?? 1}
        rotDeg={a.rotDeg ?? 0}
        runs={a.runs}
        warp={a.warp}
        vertical={a.vertical}
        letterSpacing={(a.tracking || 0) * fs}
        lineHeight={a.lineHeight || DEFAULT_LINE_HEIGHT}
        fontStyle={fontStyleOf(a.bold, a.italic)}
        opacity={a.opacity ?? 1}
        align={a.align || 'center'}
        valign={a.valign || 'top'}
        capsAll={a.caps === 'all'}
        pageH={H}
        inlineEditing={props.editing}
        autoEdit={props.autoEdit}
        selected={props.selected}
        editable={props.editable}
        blend={blend}
        lock={lock}
        onMoved={(x, y) => {
          if (!movedWithSelection(cb.layerKey, x - a.x * W, y - a.y * H, W, H)) write({ x: x / W, y: y / H });
        }}
        onResizeWidth={(r) => write({ x: r.xPx / W, y: r.yPx / H, boxW: r.wPx / W, wrap: true })}
        onTransformed={(t) => write(addedTextTransformed(a, t, { W, H }))}
        onEditStart={lock.content ? undefined : cb.onEditStart}
      />
    </Group>
  );
});

export const TypoLayer = memo(function TypoLayer(props: Common & { pt: TypoRef }) {
  const { cb, W, H, pt } = props;
  const lock = useLocks();
  const blend = useBlend();
  const typo = useTypos((s) => s.typos.find((t) => t.id === pt.typoId)) as LoadedTypo | undefined;
  if (!typo) return null;
  const write = (partial: Partial<TypoRef>) => useAlbum.getState().updateTypo(pt.id, partial);
  return (
    <Group onMouseDown={cb.onPress} onTouchStart={cb.onPress}>
      <TypoNode
        {...nodeCallbacks(cb)}
        typo={typo}
        pt={pt}
        stageW={W}
        stageH={H}
        selected={props.selected}
        editable={props.editable}
        blend={blend}
        lock={lock}
        onNeedImages={(mode) => void typoImages(pt.typoId, mode)}
        onMoved={(x, y) => {
          if (!movedWithSelection(cb.layerKey, (x - pt.x) * W, (y - pt.y) * H, W, H)) write({ x, y });
        }}
        onTransformed={(t) => write(typoTransformed(t, { W, H }))}
        // A content lock does not hold back a double click on a typo.
        onDblClick={() => {
          if (pt.part?.startsWith('t')) {
            useAlbum.getState().typoPartToText(pt.id);
            const sel = useAlbum.getState().selectedText;
            if (sel?.kind === 'added') cb.startEdit(`a${sel.id}`);
          } else window.dispatchEvent(new CustomEvent(EDIT_TAB_EVENT, { detail: 'layout' }));
        }}
      />
    </Group>
  );
});

// The element the library knows, or a stand-in for one placed with its own picture.
function elementSource(pe: ElementRef, known: ReturnType<typeof elementById>) {
  if (known) return { src: known.src, ratioWH: known.ratioWH, path: known.path };
  if (pe.src || pe.srcPath || pe.vector) return { src: pe.src, ratioWH: pe.ratioWH ?? 1, path: pe.srcPath ?? '' };
  return null;
}

export const ElementLayer = memo(function ElementLayer(props: Common & { pe: ElementRef }) {
  const { cb, W, H, pe } = props;
  const lock = useLocks();
  const blend = useBlend();
  const known = useElements(
    (s) => s.elements.find((e) => e.id === pe.elementId) ?? s.userElements.find((e) => e.id === pe.elementId),
  );
  const needsImage = !!known && !known.src && !pe.src && !pe.vector;
  useEffect(() => {
    if (needsImage) void ensureElementImage(pe.elementId);
  }, [needsImage, pe.elementId]);
  const element = elementSource(pe, known);
  if (!element) return null;
  const ratio =
    pe.ratioWH && pe.ratioWH > 0 ? pe.ratioWH : element.ratioWH && element.ratioWH > 0 ? element.ratioWH : 1;
  const write = (partial: Partial<ElementRef>) => useAlbum.getState().updateElement(pe.id, partial);
  return (
    <Group onMouseDown={cb.onPress} onTouchStart={cb.onPress}>
      <ElementNode
        {...nodeCallbacks(cb)}
        element={element}
        pe={pe}
        stageW={W}
        stageH={H}
        selected={props.selected}
        editable={props.editable}
        blend={blend}
        lock={lock}
        onMoved={(x, y) => {
          if (!movedWithSelection(cb.layerKey, (x - pe.x) * W, (y - pe.y) * H, W, H)) write({ x, y });
        }}
        onTransformed={(t) => write(elementTransformed(pe, t, ratio, { W, H }))}
      />
    </Group>
  );
});

export const isContentKind = (key: string) => {
  const kind = parseLayerKey(key)?.kind;
  return kind === 't' || kind === 'a' || kind === 'y' || kind === 'e';
};
