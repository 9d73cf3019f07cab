// The box a text covers, as snapping, the marquee, the group box and the
// alignment see it: measured from its lines in its font, not its nominal box.
import { DEFAULT_LINE_HEIGHT, type AddedText, type Rect } from './model';
import { codePoints, countWrappedLines, maxLineWidth } from './measure';
import { normalizeNewlines } from './textRuns';

const linesOf = (content: string) => normalizeNewlines(content).split('\n');

// The rectangle a text takes; tracking is a fraction of the size. An unwrapped
// text is as wide as its widest line (at most its box), placed in the box by
// its alignment.
export function textMeasureBox(
  x: number,
  y: number,
  boxW: number,
  content: string,
  font: string | undefined,
  fs: number,
  tracking: number,
  lineHeight: number,
  wrap: boolean,
  align: string,
  scaleX = 1,
  scaleY = 1,
): Rect {
  const lines = linesOf(content);
  let width = boxW;
  if (!wrap && align !== 'justify') {
    const longest = Math.max(...lines.map(codePoints));
    const measured = maxLineWidth(content, font, fs);
    width = measured > 0 ? Math.min(boxW, measured + tracking * fs * Math.max(0, longest - 1)) : boxW;
  }
  const shift = align === 'center' ? (boxW - width) / 2 : align === 'right' ? boxW - width : 0;
  const height = fs * lineHeight * Math.max(1, lines.length);
  return { x: x + shift * scaleX, y, w: Math.max(width * scaleX, 4), h: Math.max(height * scaleY, 4) };
}

// An added text's box in pixels of a stage W × H: a wrapped text fills its box
// width over as many lines as it wraps to, an unwrapped one is measured.
export function addedTextBox(t: AddedText, W: number, H: number): Rect {
  const fs = Math.max(8, t.sizeFrac * H);
  const content = t.caps === 'all' ? (t.content ?? '').toUpperCase() : (t.content ?? '');
  const font = t.font || undefined;
  const boxW = W * (t.boxW ?? 0.5);
  const lineHeight = t.lineHeight || DEFAULT_LINE_HEIGHT;
  const tracking = t.tracking || 0;
  const scaleX = t.scaleX ?? 1;
  const scaleY = t.scaleY ?? 1;
  if (!t.wrap) {
    return textMeasureBox(
      t.x * W,
      t.y * H,
      boxW,
      content,
      font,
      fs,
      tracking,
      lineHeight,
      false,
      t.align || 'center',
      scaleX,
      scaleY,
    );
  }
  const lines = countWrappedLines(normalizeNewlines(content), font, fs, tracking * fs, boxW);
  return { x: t.x * W, y: t.y * H, w: Math.max(boxW * scaleX, 4), h: Math.max(fs * lineHeight * lines * scaleY, 4) };
}
