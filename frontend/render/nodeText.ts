// Where a canvas text node stands: its width and shift for a text box, and the
// offset that lines live text up with a template's baked text image.

import type { Rect } from '../album/model';
import { fontIsLoaded } from './fonts';
import { normalizeNewlines } from '../album/textRuns';
import { codePoints, measurerAt, onTextMeasurerChange } from '../album/measure';

export interface NodeTextLayout {
  tight: boolean;
  width: number;
  innerAlign: string;
  nodeDX: number;
  offsetX: number;
}

export interface NodeTextInput {
  natW: number;
  w: number;
  fs: number;
  align: string;
  lines: number;
  wrap: boolean;
}

// A text that does not wrap gets a node just wider than itself, placed where
// the text would stand inside its nominal box.
export function layoutNodeText({ natW, w, fs, align, lines, wrap }: NodeTextInput): NodeTextLayout {
  const leftish = align === 'left' || align === 'justify';
  if (wrap || !(natW > 0)) {
    const width = wrap ? w : Math.max(w, fs, natW + 0.5 * fs);
    const offsetX = leftish ? 0 : align === 'right' ? width - w : (width - w) / 2;
    return { tight: false, width, innerAlign: align, nodeDX: 0, offsetX };
  }
  const d = 0.12 * fs;
  const m = leftish ? 0 : align === 'right' ? w - natW : (w - natW) / 2;
  if (lines <= 1) return { tight: true, width: natW + d, innerAlign: 'center', nodeDX: m - d / 2, offsetX: 0 };
  const nodeDX = leftish ? m : align === 'right' ? m - d : m - d / 2;
  return { tight: true, width: natW + d, innerAlign: align, nodeDX, offsetX: 0 };
}

export interface ImageAlignedText extends Rect {
  content?: string;
  rotDeg?: number;
  wrap?: boolean;
  img?: Rect;
}

export interface TextImageOptions {
  font: string;
  fs: number;
  letterSpacing: number;
  lineHeight: number;
  align: string;
  caps?: boolean | string;
  W: number;
  H: number;
}

export interface TextOffset {
  dx: number;
  dy: number;
}

const NO_OFFSET: Readonly<TextOffset> = Object.freeze({ dx: 0, dy: 0 });
// The editor asks on every redraw; the answer depends only on the key's parts.
const offsets = new Map<string, TextOffset>();
onTextMeasurerChange(() => offsets.clear());

function inkOffset(t: ImageAlignedText & { img: Rect }, content: string, o: TextImageOptions): TextOffset | null {
  const m = measurerAt(o.font, o.fs);
  if (!m) return null;
  const em = m.measureText('M');
  const ascent = em.fontBoundingBoxAscent ?? em.actualBoundingBoxAscent;
  const descent = em.fontBoundingBoxDescent ?? em.actualBoundingBoxDescent;
  const lh = o.fs * o.lineHeight;
  const b0 = (ascent - descent) / 2 + lh / 2;
  const C = t.w * o.W;
  let left = Infinity;
  let right = -Infinity;
  let top = Infinity;
  let bottom = -Infinity;
  content.split('\n').forEach((line, k) => {
    if (line.trim() === '') return;
    const g = m.measureText(line);
    const n = codePoints(line);
    const advance = g.width + o.letterSpacing * n;
    const x = o.align === 'right' ? C - advance : o.align === 'center' ? (C - advance) / 2 : 0;
    const baseline = b0 + k * lh;
    left = Math.min(left, x - g.actualBoundingBoxLeft);
    right = Math.max(right, x + g.actualBoundingBoxRight + o.letterSpacing * Math.max(0, n - 1));
    top = Math.min(top, baseline - g.actualBoundingBoxAscent);
    bottom = Math.max(bottom, baseline + g.actualBoundingBoxDescent);
  });
  if (![left, right, top, bottom].every(Number.isFinite)) return NO_OFFSET;
  const A = (t.img.x - t.x) * o.W;
  const imgW = t.img.w * o.W;
  const T = (t.img.y - t.y) * o.H;
  const imgH = t.img.h * o.H;
  const dx =
    o.align === 'right' ? A + imgW - right : o.align === 'center' ? A + imgW / 2 - (left + right) / 2 : A - left;
  const dy = T + imgH / 2 - (top + bottom) / 2;
  const limit = 1.5 * Math.max(C, t.h * o.H, o.fs);
  return Math.abs(dx) > limit || Math.abs(dy) > limit ? NO_OFFSET : { dx, dy };
}

// The shift that puts the live text's ink where the template's baked text
// image lies; none when the two cannot be compared.
export function templateTextImageLayout(t: ImageAlignedText, o: TextImageOptions): TextOffset {
  if (!t.img || t.rotDeg || t.wrap || !(o.fs > 0)) return NO_OFFSET;
  const normalised = normalizeNewlines(t.content ?? '');
  const content = o.caps === true || o.caps === 'all' ? normalised.toUpperCase() : normalised;
  if (content.trim() === '') return NO_OFFSET;
  if (o.font && !fontIsLoaded(o.font, o.fs)) return NO_OFFSET;
  const one = (v: number) => v.toFixed(1);
  const key = [
    content,
    o.font,
    o.fs.toFixed(2),
    o.letterSpacing.toFixed(2),
    o.lineHeight,
    o.align,
    one(o.W),
    one(o.H),
    t.x,
    t.y,
    t.w,
    t.img.x,
    t.img.y,
    t.img.w,
    t.img.h,
  ].join('|');
  const cached = offsets.get(key);
  if (cached) return cached;
  const offset = inkOffset(t as ImageAlignedText & { img: Rect }, content, o);
  if (!offset) return NO_OFFSET;
  offsets.set(key, offset);
  return offset;
}
