// Where the inline text editor's text area lies over the stage and how it is
// styled, so that typing happens where the text is drawn, at its size.
import { DEFAULT_LINE_HEIGHT, type AddedText, type Rect } from '../../album/model';
import { fontStyleOf } from '../../album/fontStack';
import { maxLineWidthTracked } from '../../album/measure';
import { layoutNodeText } from '../../render/nodeText';
import type { TemplateTextView } from './templateTextView';

// The stage x where a drawn text begins; the inline editor turns and scales about it.
/** @internal Read by tests. */
export function textEditPivotX(
  x: number,
  boxW: number,
  content: string,
  font: string | undefined,
  fs: number,
  letterSpacing: number,
  align: string,
  lines: number,
  wrap: boolean,
): number {
  const natW = wrap ? 0 : maxLineWidthTracked(content, font, fs, letterSpacing);
  const box = layoutNodeText({ natW, w: boxW, fs, align, lines, wrap });
  return x + box.nodeDX - box.offsetX;
}

// The size multiplier stored with a template text's new content when the size
// it is shown at (fitted to its baked image) strays more than 2 % from what
// its current multiplier gives, so the text keeps its look once drawn from the edit.
/** @internal Read by tests. */
export function keptSizeScale(shownSize: number, baseSize: number, sizeScale = 1): number | undefined {
  const kept = baseSize > 0 ? shownSize / baseSize : sizeScale;
  return Math.abs(kept - sizeScale) > 0.02 * sizeScale ? kept : undefined;
}

export interface InlineEditOpening {
  key: string;
  value: string;
  caps: boolean;
  // The text's box in stage pixels, before its turn.
  box: Rect;
  fs: number;
  font?: string;
  color: string;
  align: string;
  scaleX: number;
  scaleY: number;
  rotDeg: number;
  // The stage x the text turns and scales about.
  pivotX: number;
  keepScale?: number;
  lineHeight: number;
  letterSpacing: number;
  fontStyle?: string;
  noWrap: boolean;
}

export function templateTextOpening(index: number, view: TemplateTextView): InlineEditOpening {
  const n = view.node;
  const box = { ...n.px, h: Math.max(n.px.h, n.fs * n.lines * n.lineHeight) };
  return {
    key: `t${index}`,
    value: view.rawContent,
    caps: n.capsAll,
    box,
    fs: n.fs,
    font: n.font,
    color: n.color,
    align: n.align,
    scaleX: n.scaleX,
    scaleY: n.scaleY,
    rotDeg: view.ownRotation ? 0 : n.rotDeg,
    pivotX: textEditPivotX(box.x, box.w, n.content, n.font, n.fs, n.letterSpacing, n.align, n.lines, n.wrap),
    keepScale: keptSizeScale(n.fs, view.baseSize, n.ed?.sizeScale ?? 1),
    lineHeight: n.lineHeight,
    letterSpacing: n.letterSpacing,
    fontStyle: n.fontStyle,
    noWrap: !n.wrap,
  };
}

export function addedTextOpening(a: AddedText, W: number, H: number, font: string | undefined): InlineEditOpening {
  const fs = Math.max(8, a.sizeFrac * H);
  const lineHeight = a.lineHeight || DEFAULT_LINE_HEIGHT;
  const lines = Math.max(1, a.content.split('\n').length);
  const letterSpacing = (a.tracking || 0) * fs;
  const align = a.align || 'center';
  const box = { x: a.x * W, y: a.y * H, w: W * (a.boxW ?? 0.5), h: fs * lines * lineHeight };
  const wrap = !!a.wrap;
  return {
    key: `a${a.id}`,
    value: a.content,
    caps: a.caps === 'all',
    box,
    fs,
    font,
    color: a.color,
    align,
    scaleX: a.scaleX ?? 1,
    scaleY: a.scaleY ?? 1,
    rotDeg: a.rotDeg ?? 0,
    pivotX: textEditPivotX(box.x, box.w, a.content, font, fs, letterSpacing, align, lines, wrap),
    lineHeight,
    letterSpacing,
    fontStyle: fontStyleOf(a.bold, a.italic),
    noWrap: !wrap,
  };
}

export interface InlineEditPlace {
  left: number;
  top: number;
  width: number;
  height: number;
  oneLine: boolean;
  transform?: string;
  transformOrigin?: string;
}

export type LineMeasure = (line: string, font: string | undefined, fs: number, letterSpacing: number) => number;

const measureLine: LineMeasure = (line, font, fs, ls) => maxLineWidthTracked(line, font, fs, ls);

// The area grows to the typed value: one-line texts widen to their longest
// line, wrapped texts grow downwards as their lines wrap.
export function inlineEditPlace(
  o: InlineEditOpening,
  value: string,
  measure: LineMeasure = measureLine,
): InlineEditPlace {
  const oneLine = o.noWrap;
  const lines = value.split('\n');
  const widths = lines.map((line) => measure(line, o.font, o.fs, o.letterSpacing));
  const width = Math.max(o.box.w, oneLine ? Math.max(0, ...widths) + 0.3 * o.fs : 0);
  const left =
    o.align === 'left' ? o.box.x : o.align === 'right' ? o.box.x + o.box.w - width : o.box.x + (o.box.w - width) / 2;
  const count = oneLine
    ? lines.length
    : widths.reduce((sum, w) => sum + Math.max(1, Math.ceil(w / Math.max(1, width))), 0);
  const height = Math.max(o.box.h, Math.max(1, count) * o.fs * o.lineHeight + 0.2 * o.fs);
  const place: InlineEditPlace = { left, top: o.box.y, width, height, oneLine };
  const scaled = Math.abs(o.scaleX - 1) > 0.001 || Math.abs(o.scaleY - 1) > 0.001;
  if (scaled || Math.abs(o.rotDeg) > 0.01) {
    // CSS applies the rightmost first: scale, then turn.
    place.transform = `rotate(${o.rotDeg}deg) scale(${o.scaleX}, ${o.scaleY})`;
    place.transformOrigin = `${o.pivotX - left}px 0px`;
  }
  return place;
}
