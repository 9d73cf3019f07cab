// The shapes a drawn text is made of: one text node for a plain or vertical
// text, one text-on-path per line for an arc, one text node per piece for
// rich text. The editor's text nodes and the print renderer build their
// nodes from these same attributes, so a text prints as the canvas shows it.
import type { TextConfig } from 'konva/lib/shapes/Text';
import type { TextPathConfig } from 'konva/lib/shapes/TextPath';
import type { ImageConfig } from 'konva/lib/shapes/Image';
import { DEFAULT_LINE_HEIGHT, type Rect as Box, type TextRun, type TextWarp } from '../album/model';
import { hasSeveralRuns, normalizeNewlines } from '../album/textRuns';
import { arcTextLayout, isArcWarp } from './arcText';
import { fontStack, fontStyleOf } from '../album/fontStack';
import { fontIsLoaded } from './fonts';
import { codePoints, countWrappedLines, maxLineWidthTracked, measurerAt, verticalText } from '../album/measure';
import { layoutNodeText, type NodeTextLayout } from './nodeText';
import { layoutRuns, runsHeight } from './runLayout';

export interface TextShapeInput {
  x: number;
  y: number;
  w: number;
  fs: number;
  lines: number;
  content: string;
  font?: string;
  color: string;
  letterSpacing?: number;
  lineHeight?: number;
  fontStyle?: string;
  align?: string;
  valign?: string;
  // The height of a template text's box; the node is at least this high.
  bh?: number;
  wrap?: boolean;
  runs?: TextRun[];
  pageH?: number;
  capsAll?: boolean;
  warp?: TextWarp | null;
  // One character per line, the text's lines side by side as columns of their own.
  vertical?: boolean;
  // Drawn as one plain node whatever its warp or runs (while it is edited inline).
  flat?: boolean;
}

type TextShape = { kind: 'text'; attrs: TextConfig } | { kind: 'path'; attrs: TextPathConfig };

export interface TextShapes {
  // Where the text's group stands.
  origin: { x: number; y: number };
  shapes: TextShape[];
  // The area that answers the pointer, in the group's coordinates.
  hit: Box;
  // Neither arc nor rich: one node whose width follows its text.
  plain: boolean;
  arc: boolean;
  // How far the group stands right of the text's nominal x.
  nodeDX: number;
  box: NodeTextLayout;
  lines: number;
  lineHeight: number;
}

// The text as shown: capitals and vertical setting applied, line ends normalised.
export function shownText(content: string, capsAll?: boolean, vertical?: boolean): string {
  const text = normalizeNewlines(capsAll ? content.toUpperCase() : content);
  return vertical ? verticalText(text) : text;
}

function lineWidths(text: string, font: string | undefined, fs: number, spacing: number): number[] {
  const m = measurerAt(font, fs);
  return text
    .split('\n')
    .map((line) => (m ? m.measureText(line).width : 0) + spacing * Math.max(0, codePoints(line) - 1));
}

const STILL = { listening: false, perfectDrawEnabled: false } as const;

export function textShapes(input: TextShapeInput): TextShapes {
  const { x, y, w, fs, font, color, wrap = false, pageH = 0 } = input;
  const letterSpacing = input.letterSpacing ?? 0;
  const lineHeight = input.lineHeight ?? DEFAULT_LINE_HEIGHT;
  const valign = input.valign ?? 'top';
  const align = input.vertical ? 'center' : (input.align ?? 'center');
  const text = shownText(input.content, input.capsAll, input.vertical);
  const lines = Math.max(input.lines, text.split('\n').length);
  const family = fontStack(font);
  // Measured before the font arrives, the width would be the fallback's.
  const fontReady = !font || fontIsLoaded(font, Math.max(fs, 8));
  const natW = wrap || !fontReady ? 0 : maxLineWidthTracked(text, font, fs, letterSpacing);
  const box = layoutNodeText({ natW, w, fs, align, lines, wrap });
  const arc = !input.flat && isArcWarp(input.warp) ? input.warp : null;
  const rich = !input.flat && !arc && hasSeveralRuns(input.runs);

  let origin = { x: x + box.nodeDX, y };
  let shapes: TextShape[];
  let hit: Box;
  if (arc) {
    const layout = arcTextLayout({
      lineWidths: lineWidths(text, font, fs, letterSpacing),
      boxW: w,
      fs,
      lh: fs * lineHeight,
      bend: arc.bend,
    });
    origin = { x: x + w / 2 - layout.centerX, y };
    const lineTexts = text.split('\n');
    shapes = layout.lines.map((line, k) => ({
      kind: 'path',
      attrs: {
        data: line.d,
        text: lineTexts[k],
        fontSize: fs,
        fontFamily: family,
        fontStyle: input.fontStyle,
        letterSpacing,
        fill: color,
        align: 'center',
        textBaseline: 'alphabetic',
        ...STILL,
      },
    }));
    hit = { x: 0, y: 0, w: layout.width, h: layout.height };
  } else if (rich) {
    const pieces = layoutRuns(input.runs!, {
      boxW: wrap ? w : box.width,
      baseFs: fs,
      pageH: pageH || fs * 20,
      baseFont: font ?? '',
      baseColor: color,
      baseTracking: fs > 0 ? letterSpacing / fs : 0,
      lineHeight,
      align,
      caps: input.capsAll,
      wrap,
    });
    shapes = pieces.map((p) => ({
      kind: 'text',
      attrs: {
        text: p.text,
        // Each piece hangs from its line's top.
        x: p.x,
        y: p.y,
        fontSize: p.fs,
        fontFamily: fontStack(p.font || undefined),
        fontStyle: fontStyleOf(p.bold, p.italic),
        letterSpacing: p.letterSpacing,
        lineHeight,
        fill: p.color,
        ...STILL,
      },
    }));
    hit = { x: 0, y: 0, w: box.width, h: Math.max(runsHeight(pieces), fs * lineHeight) };
  } else {
    const wrappedLines = wrap ? Math.max(lines, countWrappedLines(text, font, fs, letterSpacing, w)) : lines;
    const naturalH = fs * wrappedLines * lineHeight;
    const height = input.bh !== undefined ? Math.max(input.bh, naturalH) : naturalH;
    shapes = [
      {
        kind: 'text',
        attrs: {
          text,
          width: box.width,
          height: input.bh !== undefined ? height : undefined,
          offsetX: box.offsetX,
          align: box.innerAlign,
          verticalAlign: valign,
          wrap: wrap ? 'word' : 'none',
          fontSize: fs,
          fontFamily: family,
          fontStyle: input.fontStyle,
          letterSpacing,
          lineHeight,
          fill: color,
          ...STILL,
        },
      },
    ];
    hit = { x: -box.offsetX, y: 0, w: box.width, h: height };
  }
  const plain = !arc && !rich;
  return { origin, shapes, hit, plain, arc: !!arc, nodeDX: plain ? box.nodeDX : origin.x - x, box, lines, lineHeight };
}

// A text's picture inside its group: the picture (or, from a plate that covers
// the page, the part of it under `box`) drawn over `box`, which is in page
// pixels like `origin`, the point the group stands at before any move.
// `natural` is the size of the picture's source (a tinted copy keeps it).
export function textPictureAttrs(
  image: CanvasImageSource,
  natural: { w: number; h: number },
  box: Box,
  origin: { x: number; y: number },
  page?: { W: number; H: number },
): ImageConfig {
  const crop = page
    ? {
        x: (box.x / page.W) * natural.w,
        y: (box.y / page.H) * natural.h,
        width: (box.w / page.W) * natural.w,
        height: (box.h / page.H) * natural.h,
      }
    : undefined;
  return {
    image,
    crop,
    x: box.x - origin.x,
    y: box.y - origin.y,
    width: box.w,
    height: box.h,
    ...STILL,
  };
}

// The rectangle that hides a template text printed into the background plate.
export function coverPatchRect(coverPx: Box, fs: number): Box {
  const d = coverPx.w * 0.04 + fs * 0.12;
  const dy = coverPx.h * 0.11;
  return { x: coverPx.x - d, y: coverPx.y - dy, w: coverPx.w + 2 * d, h: coverPx.h + 2 * dy };
}

export interface TypoLiveText extends Box {
  content?: string;
  font?: string;
  color?: string;
}

// One of a typo's texts drawn live over a typo drawn w × h, in the typo reference's colour.
export function typoTextAttrs(t: TypoLiveText, w: number, h: number, color: string | null | undefined): TextConfig {
  const content = normalizeNewlines(t.content ?? '');
  const lines = Math.max(1, content.split('\n').length);
  const fs = Math.max(6, ((t.h * h) / lines) * 0.86);
  return {
    text: content,
    x: t.x * w,
    y: t.y * h,
    width: Math.max(t.w * w, fs),
    align: 'center',
    fontSize: fs,
    lineHeight: 1.1,
    fontFamily: fontStack(t.font),
    fill: color || t.color || '#ffffff',
    ...STILL,
  };
}
