// What the paint plan needs to know of a spread, taken from the album: its
// paint order, hidden layers, layer boxes, filled frames and touched texts.
// The ink boxes of the plates come from the template's plate analysis and the
// cover patches' font sizes from text layout; the caller hands those in.
import { effectiveOrder, parseLayerKey } from '../album/layerKeys';
import { layerBoxesOf } from '../album/layerBoxes';
import { textKey, type Rect, type Spread } from '../album/model';
import { resolveSpreadBg } from '../album/spreads';
import { hasBakedTexts } from '../album/templateTexts';
import type { TemplateGeometry } from '../album/templateTypes';
import type { PaintScene, PaintText } from './paintPlan';

export interface TextInk {
  bg?: Rect;
  fg?: { box: Rect; cover?: string };
  patchFs?: number;
}

export interface PaintSceneInput {
  spread: Spread;
  size: string | null;
  // The shown template (letterboxed and with its plates composed when needed).
  template: TemplateGeometry | null;
  W: number;
  H: number;
  bgColor: string;
  inks?: readonly (TextInk | undefined)[];
  editingText?: number | null;
  placeholder?: PaintScene['placeholder'];
}

export function paintSceneOf(input: PaintSceneInput): PaintScene {
  const { spread, size, template: T } = input;
  const order = effectiveOrder(spread, size);
  const hidden = spread.hidden ?? [];
  const bounds = layerBoxesOf(spread, size, order);
  const filledSlots = order.filter((key) => {
    const ref = parseLayerKey(key);
    return ref?.kind === 's' && !!spread.imageIds[ref.index];
  });
  const texts = (T?.texts ?? []).map((t, i): PaintText => {
    const ink = input.inks?.[i];
    return {
      box: { x: t.x, y: t.y, w: t.w, h: t.h },
      band: t.band,
      touched: spread.textEdits[i] !== undefined || hidden.includes(textKey(i)),
      bgInk: ink?.bg,
      fgInk: ink?.fg,
      patchFs: ink?.patchFs,
    };
  });
  return {
    W: input.W,
    H: input.H,
    order,
    hidden,
    bounds,
    filledSlots,
    texts,
    editingText: input.editingText ?? null,
    plates: { bg: T?.bg, fg: T?.fg, textBg: T?.textBg, textFg: T?.textFg },
    bakedTexts: !!T && hasBakedTexts(T),
    bgHasText: T?.bgHasText,
    bgColor: input.bgColor,
    bgPhoto: !!spread.bgImageId,
    tint: spread.bg ? resolveSpreadBg(spread, input.bgColor) : null,
    placeholder: input.placeholder ?? null,
  };
}
