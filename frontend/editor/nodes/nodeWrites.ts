// What a finished move or transform of a text, typo or element writes to the
// album: the node reports stage pixels, the album keeps fractions. A uniform
// scale of an added text and any scale of a vector shape become its size, so
// the stored scale stays 1 and later edits start from plain numbers.
import type { AddedText, ElementRef, TextEdit, TypoRef } from '../../album/model';
import type { TemplateText } from '../../album/templateTypes';
import type { DecorTransformed } from './DecorNodes';
import type { TextTransformed } from './TextNodes';

export interface Stage {
  W: number;
  H: number;
}

// The offset of a template text from its template place; `at` is where the node stands.
export function templateTextOffset(
  text: TemplateText,
  at: { x: number; y: number },
  shift: { x: number; y: number },
  { W, H }: Stage,
): Pick<TextEdit, 'dx' | 'dy'> {
  return { dx: (at.x - shift.x) / W - text.x, dy: (at.y - shift.y) / H - text.y };
}

export function templateTextTransformed(
  text: TemplateText,
  t: TextTransformed,
  shift: { x: number; y: number },
  stage: Stage,
): Partial<TextEdit> {
  return {
    scaleX: t.scaleX,
    scaleY: t.scaleY,
    rotDeg: t.rotDeg,
    ...templateTextOffset(text, { x: t.xPx, y: t.yPx }, shift, stage),
  };
}

export function addedTextTransformed(a: AddedText, t: TextTransformed, { W, H }: Stage): Partial<AddedText> {
  const larger = Math.max(Math.abs(t.scaleX), Math.abs(t.scaleY));
  const uniform = Math.abs(t.scaleX - t.scaleY) < 0.005 * larger;
  const s = t.scaleX;
  if (uniform && t.nodeDX !== undefined && Math.abs(s - 1) > 0.001) {
    return {
      sizeFrac: a.sizeFrac * s,
      boxW: (a.boxW ?? 0.5) * s,
      ...(a.runs
        ? { runs: a.runs.map((r) => (r.sizeFrac !== undefined ? { ...r, sizeFrac: r.sizeFrac * s } : r)) }
        : {}),
      scaleX: 1,
      scaleY: 1,
      rotDeg: t.rotDeg,
      x: (t.xPx + t.nodeDX * (1 - s)) / W,
      y: t.yPx / H,
    };
  }
  return { scaleX: t.scaleX, scaleY: t.scaleY, rotDeg: t.rotDeg, x: t.xPx / W, y: t.yPx / H };
}

export function elementTransformed(pe: ElementRef, t: DecorTransformed, ratioWH: number, { W, H }: Stage) {
  const at = { rotDeg: t.rotDeg, x: t.xPx / W, y: t.yPx / H };
  if (!pe.vector) return { scaleX: t.scaleX, scaleY: t.scaleY, ...at };
  const sx = Math.abs(t.scaleX);
  return {
    w: pe.w * sx,
    ratioWH: (ratioWH * sx) / Math.max(0.000001, Math.abs(t.scaleY)),
    scaleX: 1,
    scaleY: 1,
    ...at,
  } satisfies Partial<ElementRef>;
}

export function typoTransformed(t: DecorTransformed, { W, H }: Stage): Partial<TypoRef> {
  return { scaleX: t.scaleX, scaleY: t.scaleY, rotDeg: t.rotDeg, x: t.xPx / W, y: t.yPx / H };
}
