// Measuring text: one measurer (a 2D canvas context, made once) that tests may
// replace, and the measuring and fitting operations built on it.

import { cssFont } from './fontStack';

// The part of TextMetrics the layout reads.
/** @internal Read by tests. */
export interface MeasuredText {
  width: number;
  actualBoundingBoxLeft: number;
  actualBoundingBoxRight: number;
  actualBoundingBoxAscent: number;
  actualBoundingBoxDescent: number;
  fontBoundingBoxAscent?: number;
  fontBoundingBoxDescent?: number;
}

// What a 2D canvas context offers for measuring; a context is one.
export interface TextMeasurer {
  font: string;
  measureText(text: string): MeasuredText;
}

let injected: TextMeasurer | null | undefined;
let canvasContext: CanvasRenderingContext2D | null | undefined;
const measurerListeners = new Set<() => void>();

function makeCanvasContext(): CanvasRenderingContext2D | null {
  if (typeof document === 'undefined') return null;
  try {
    return document.createElement('canvas').getContext('2d');
  } catch {
    return null;
  }
}

// The measurer in use: the injected one, else the page's canvas context
// (null outside a document).
/** @internal Read by tests and benchmarks. */
export function textMeasurer(): TextMeasurer | null {
  if (injected !== undefined) return injected;
  if (canvasContext === undefined) canvasContext = makeCanvasContext();
  return canvasContext;
}

// Replaces the measurer (null: measuring is impossible); undefined goes back
// to the canvas. Results cached from the old measurer are dropped.
/** @internal Tests measure with a double. */
export function setTextMeasurer(measurer: TextMeasurer | null | undefined): void {
  injected = measurer;
  for (const listener of measurerListeners) listener();
}

export function onTextMeasurerChange(listener: () => void): void {
  measurerListeners.add(listener);
}

// The measurer with its font set, or null.
export function measurerAt(font: string | undefined, size: number, style?: string): TextMeasurer | null {
  const m = textMeasurer();
  if (m) m.font = cssFont(font, size, style);
  return m;
}

export const codePoints = (text: string) => [...text].length;
const isBlank = (text: string) => text.trim() === '';

export function isSingleLine(text: string): boolean {
  return !/[\r\n]/.test(text);
}

export function fitFontSizeToWidth(text: string, font: string | undefined, width: number): number {
  if (isBlank(text) || !(width > 0)) return 0;
  const m = measurerAt(font, 100);
  if (!m) return 0;
  const measured = m.measureText(text).width;
  return measured > 0 ? (100 * width) / measured : 0;
}

function widestLine(text: string, font: string | undefined, size: number, extra: (line: string) => number): number {
  if (!text || !(size > 0)) return 0;
  const m = measurerAt(font, size);
  if (!m) return 0;
  let widest = 0;
  for (const line of text.split(/\r|\n/)) widest = Math.max(widest, m.measureText(line).width + extra(line));
  return widest;
}

// The widest line; weight and slant are not part of the measured font.
export function maxLineWidth(text: string, font: string | undefined, size: number): number {
  return widestLine(text, font, size, () => 0);
}

// As maxLineWidth, with the tracking (pixels) added once per code point.
export function maxLineWidthTracked(text: string, font: string | undefined, size: number, tracking = 0): number {
  return widestLine(text, font, size, (line) => tracking * codePoints(line));
}

// One code point per line, the original lines kept apart by an empty line.
export function verticalText(text: string): string {
  return text
    .split(/\r?\n/)
    .map((line) => [...line].join('\n'))
    .join('\n\n');
}

// Greedy wrapping at single blanks; tracking in pixels per code point.
export function countWrappedLines(
  text: string,
  font: string | undefined,
  size: number,
  tracking: number,
  width: number,
): number {
  const paragraphs = text.split(/\r?\n/);
  const m = size > 0 && width > 0 ? measurerAt(font, size) : null;
  if (!m) return Math.max(1, paragraphs.length);
  const measure = (s: string) => m.measureText(s).width + tracking * codePoints(s);
  let count = 0;
  for (const paragraph of paragraphs) {
    let line = '';
    count += 1;
    for (const word of paragraph.split(' ')) {
      const candidate = line ? `${line} ${word}` : word;
      if (line && measure(candidate) > width) {
        count += 1;
        line = word;
      } else {
        line = candidate;
      }
    }
  }
  return Math.max(1, count);
}

// The size at which the widest line's ink (not its advance) spans the width;
// tracking is a fraction of the size.
export function inkFitFontSize(text: string, font: string | undefined, width: number, tracking = 0): number {
  if (isBlank(text) || !(width > 0)) return 0;
  const m = measurerAt(font, 100);
  if (!m) return 0;
  let widest = 0;
  for (const line of text.split(/\r\n|\r|\n/)) {
    if (isBlank(line)) continue;
    const metrics = m.measureText(line);
    const ink = metrics.actualBoundingBoxLeft + metrics.actualBoundingBoxRight;
    const ink100 = ink > 0 ? ink : metrics.width;
    widest = Math.max(widest, ink100 / 100 + tracking * Math.max(0, codePoints(line) - 1));
  }
  return widest > 0 ? width / widest : 0;
}
