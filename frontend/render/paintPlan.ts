// The order a spread is painted in, bottom to top: background, tint, cover
// patches, the layers interleaved with the template's plates, and the holes
// cut into those plates. The editor's canvas and the print renderer both paint
// from this one plan, so what is printed is what the editor shows.
import type { ResolvedBackground } from '../album/spreads';
import { bakedTextBox } from '../album/templateTexts';
import { textKey, type Rect } from '../album/model';
import { noiseAlpha } from './noise';

// One template text as painting needs it.
export interface PaintText {
  // Where the template puts the text (and so where its baked ink lies), in stage fractions.
  box: Rect;
  // "fg" for texts of the foreground text band; anything else is the background band.
  band?: string;
  // Edited (any entry in the spread's text edits) or hidden.
  touched: boolean;
  // Its ink box on the background plate, in stage fractions.
  bgInk?: Rect;
  // Its ink box on the foreground plate, with the colour that covers it there when the plate has one.
  fgInk?: { box: Rect; cover?: string };
  // Font size of its cover patch in stage pixels.
  patchFs?: number;
}

interface PaintPlates {
  bg?: string;
  fg?: string;
  textBg?: string;
  textFg?: string;
}

export interface PaintScene {
  // Stage size in pixels.
  W: number;
  H: number;
  // Every layer key of the spread in paint order, bottom first (hidden ones included).
  order: readonly string[];
  hidden: readonly string[];
  // The box of each layer as it is drawn now, in stage fractions; layers without one are left out.
  bounds: Readonly<Record<string, Rect | null | undefined>>;
  // Keys of the photo slots that hold a photo.
  filledSlots: readonly string[];
  // The template's texts by index (key "t" + index).
  texts: readonly PaintText[];
  // The template text open in the inline editor, if any.
  editingText?: number | null;
  plates: PaintPlates;
  // The template has baked images for all its texts.
  bakedTexts: boolean;
  // False when the background plate holds no text.
  bgHasText?: boolean;
  bgColor: string;
  bgPhoto: boolean;
  // The spread's own background tint, resolved; none when the spread sets no background.
  tint?: ResolvedBackground | null;
  // Thumbnail shown while a template's plate has not arrived, and where (stage pixels).
  placeholder?: { url: string; rect: Rect } | null;
}

type PlateName = 'textBg' | 'fg' | 'textFg';
type PlanBlend = 'multiply' | undefined;

export type PaintItem =
  | { kind: 'background'; color: string }
  | { kind: 'bgPhoto' }
  | { kind: 'bgPlate'; url: string }
  | { kind: 'placeholder'; url: string; rect: Rect }
  | { kind: 'tint'; rect: Rect; color: string; opacity: number }
  | { kind: 'noise'; opacity: number }
  | { kind: 'patch'; text: number; plate: string; nbox: Rect; coverPx: Rect; fs: number; fill?: string }
  | { kind: 'plate'; plate: PlateName; url: string; blend: PlanBlend; holes: Rect[] }
  | { kind: 'cover'; text: number; rect: Rect; color: string }
  | { kind: 'layer'; key: string };

const isSlotKey = (key: string) => /^s\d+$/.test(key);
const textIndexOf = (key: string) => (/^t\d+$/.test(key) ? Number(key.slice(1)) : -1);

// Strict overlap: rectangles that only touch do not overlap.
const rectsOverlap = (a: Rect, b: Rect) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

const toPx = (r: Rect, W: number, H: number): Rect => ({ x: r.x * W, y: r.y * H, w: r.w * W, h: r.h * H });

export type LayerRelations = ReturnType<typeof relationsOf>;

// Which layers lie under a photo, under a template text, or overlap a touched
// text; the plate holes and the interleaving both follow from these. A scene's
// relations are worked out once: the plan and its callers both ask.
const knownRelations = new WeakMap<PaintScene, LayerRelations>();
export function layerRelations(scene: PaintScene): LayerRelations {
  let known = knownRelations.get(scene);
  if (!known) knownRelations.set(scene, (known = relationsOf(scene)));
  return known;
}

function relationsOf(scene: PaintScene) {
  const hidden = new Set(scene.hidden);
  const filled = new Set(scene.filledSlots);
  const { order, bounds, texts } = scene;
  const slot = order.map(isSlotKey);
  const text = order.map((key) => textIndexOf(key) >= 0);
  const overlapsLater = (i: number, isAbove: (j: number) => boolean) => {
    const own = bounds[order[i]];
    if (!own) return false;
    for (let j = i + 1; j < order.length; j++) {
      const other = bounds[order[j]];
      if (other && isAbove(j) && rectsOverlap(own, other)) return true;
    }
    return false;
  };
  const underPhoto = new Set<string>();
  order.forEach((key, i) => {
    if (!slot[i] && overlapsLater(i, (j) => slot[j] && filled.has(order[j]) && !hidden.has(order[j])))
      underPhoto.add(key);
  });
  const underText = new Set<string>();
  order.forEach((key, i) => {
    if (slot[i] || text[i]) return;
    if (overlapsLater(i, (j) => text[j] && !underPhoto.has(order[j]) && !hidden.has(order[j]))) underText.add(key);
  });
  const overlapsTouched = (i: number) =>
    texts.some((other, j) => j !== i && other.touched && rectsOverlap(texts[i].box, other.bgInk ?? other.box));
  return { hidden, underPhoto, underText, overlapsTouched };
}

export function paintPlan(scene: PaintScene): PaintItem[] {
  const { W, H, plates, texts, tint } = scene;
  const { hidden, underPhoto, underText, overlapsTouched } = layerRelations(scene);
  const editing = (i: number) => scene.editingText === i;
  const items: PaintItem[] = [{ kind: 'background', color: scene.bgColor }];

  if (scene.bgPhoto) items.push({ kind: 'bgPhoto' });
  else if (plates.bg) items.push({ kind: 'bgPlate', url: plates.bg });
  else if (scene.placeholder) items.push({ kind: 'placeholder', ...scene.placeholder });

  const tinted = !!tint && !scene.bgPhoto;
  if (tint && tinted) {
    const o = tint.opacity;
    if (tint.split) {
      items.push({ kind: 'tint', rect: { x: 0, y: 0, w: W / 2, h: H }, color: tint.color, opacity: o });
      items.push({ kind: 'tint', rect: { x: W / 2, y: 0, w: W / 2, h: H }, color: tint.colorB, opacity: o });
    } else items.push({ kind: 'tint', rect: { x: 0, y: 0, w: W, h: H }, color: tint.color, opacity: o });
    if (tint.noise > 0) items.push({ kind: 'noise', opacity: noiseAlpha(tint.noise) });
  }

  const plateTexts = scene.bgHasText !== false && !scene.bgPhoto;
  if (plates.bg && plateTexts) {
    texts.forEach((t, i) => {
      if (!(t.touched || editing(i)) || !t.bgInk) return;
      const patch: PaintItem = {
        kind: 'patch',
        text: i,
        plate: plates.bg!,
        nbox: t.bgInk,
        coverPx: toPx(t.bgInk, W, H),
        fs: t.patchFs ?? 7,
      };
      items.push(tinted ? { ...patch, fill: tint!.color } : patch);
    });
  }

  const visible = scene.order.filter((k) => !hidden.has(k));
  const layers = (keep: (key: string) => boolean) =>
    visible.filter(keep).map((key): PaintItem => ({ kind: 'layer', key }));
  const bakedMode = scene.bakedTexts && !scene.bgPhoto;
  const textPlates = !!(plates.textBg || plates.textFg) && !bakedMode;
  if (!plates.fg && !textPlates) return [...items, ...layers(() => true)];

  // A baked text is cut out of its text plate when the live text replaces it,
  // or when something would otherwise be hidden under the baked copy.
  const textPlateHoles = (fgBand: boolean) =>
    texts.flatMap((t, i) => {
      if ((t.band === 'fg') !== fgBand) return [];
      const key = textKey(i);
      const cut = t.touched || editing(i) || (!hidden.has(key) && (overlapsTouched(i) || underPhoto.has(key)));
      return cut ? [bakedTextBox(t.box, W, H)] : [];
    });

  if (textPlates && plates.textBg)
    items.push({ kind: 'plate', plate: 'textBg', url: plates.textBg, blend: undefined, holes: textPlateHoles(false) });
  items.push(...layers((k) => isSlotKey(k) || underPhoto.has(k)));
  if (plates.fg) {
    const holes: Rect[] = [];
    const covers: PaintItem[] = [];
    if (plateTexts)
      texts.forEach((t, i) => {
        if (!t.fgInk || !(t.touched || underPhoto.has(textKey(i)) || editing(i))) return;
        const rect = bakedTextBox(t.fgInk.box, W, H);
        if (t.fgInk.cover) covers.push({ kind: 'cover', text: i, rect, color: t.fgInk.cover });
        else holes.push(rect);
      });
    items.push(
      { kind: 'plate', plate: 'fg', url: plates.fg, blend: tinted ? 'multiply' : undefined, holes },
      ...covers,
    );
  }
  items.push(...layers((k) => !isSlotKey(k) && !underPhoto.has(k) && underText.has(k)));
  if (textPlates && plates.textFg)
    items.push({ kind: 'plate', plate: 'textFg', url: plates.textFg, blend: undefined, holes: textPlateHoles(true) });
  items.push(...layers((k) => !isSlotKey(k) && !underPhoto.has(k) && !underText.has(k)));
  return items;
}
