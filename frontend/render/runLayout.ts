// Lays rich-text runs out into placed pieces: the same line breaks and
// positions for the editor's canvas and for the printed spread.

import type { TextRun } from '../album/model';
import { fontStyleOf } from '../album/fontStack';
import { normalizeNewlines } from '../album/textRuns';
import { measurerAt } from '../album/measure';

export interface PlacedRun {
  text: string;
  font: string;
  fs: number;
  color: string;
  letterSpacing: number;
  bold: boolean;
  italic: boolean;
  // Left and top of the piece inside the text box.
  x: number;
  y: number;
  w: number;
  lineH: number;
}

export interface RunLayoutOptions {
  boxW: number;
  baseFs: number;
  pageH: number;
  baseFont: string;
  baseColor: string;
  baseTracking?: number;
  lineHeight: number;
  align?: string;
  caps?: boolean;
  wrap?: boolean;
  bold?: boolean;
  italic?: boolean;
}

// A piece's trail is the width of the blank that ends it, which does not
// count when a line is aligned.
type Piece = (Omit<PlacedRun, 'x' | 'y' | 'lineH'> & { trail: number }) | 'break';

const isBlankPiece = (piece: Piece) => piece !== 'break' && /^\s*$/.test(piece.text);

// Tokens of a run's text: each line break alone, otherwise a blank or a
// hyphen ends the token after itself.
function tokens(text: string): string[] {
  const out: string[] = [];
  let current = '';
  for (const ch of text) {
    if (ch === '\n') {
      if (current) out.push(current);
      out.push('\n');
      current = '';
      continue;
    }
    current += ch;
    if (ch === ' ' || ch === '-') {
      out.push(current);
      current = '';
    }
  }
  if (current) out.push(current);
  return out;
}

function piecesOf(runs: readonly TextRun[], o: RunLayoutOptions): Piece[] {
  const pieces: Piece[] = [];
  // Words recur across a text; each is measured once per font.
  const widths = new Map<string, number>();
  for (const run of runs) {
    const fs = Math.max(1, typeof run.sizeFrac === 'number' ? run.sizeFrac * o.pageH : o.baseFs);
    const font = run.font || o.baseFont;
    const color = run.color || o.baseColor;
    const letterSpacing = (run.tracking ?? o.baseTracking ?? 0) * fs;
    const caps = run.caps ? run.caps === 'all' : !!o.caps;
    const bold = run.bold ?? o.bold ?? false;
    const italic = run.italic ?? o.italic ?? false;
    const text = caps ? normalizeNewlines(run.text).toUpperCase() : normalizeNewlines(run.text);
    // Measured with the piece's own weight and slant, as it is drawn: a bold
    // piece measured upright would run into the piece after it.
    const style = fontStyleOf(bold, italic);
    const m = measurerAt(font, fs, style);
    const fontKey = m?.font ?? '';
    const advance = (token: string) => {
      const key = `${fontKey}\u0000${token}`;
      let w = widths.get(key);
      if (w === undefined) {
        w = m ? m.measureText(token).width : 0;
        widths.set(key, w);
      }
      return w;
    };
    for (const token of tokens(text)) {
      if (token === '\n') {
        pieces.push('break');
        continue;
      }
      const w = advance(token) + letterSpacing * token.length;
      const trail = token.endsWith(' ') && token.trim() !== '' ? advance(' ') + letterSpacing : 0;
      pieces.push({ text: token, font, fs, color, letterSpacing, bold, italic, w, trail });
    }
  }
  return pieces;
}

type Line = Exclude<Piece, 'break'>[];

function breakIntoLines(pieces: Piece[], limit: number): Line[] {
  const lines: Line[] = [];
  let line: Line = [];
  let width = 0;
  const close = () => {
    lines.push(line);
    line = [];
    width = 0;
  };
  for (const piece of pieces) {
    if (piece === 'break') {
      close();
      continue;
    }
    const blank = isBlankPiece(piece);
    if (!line.length && blank) continue;
    if (line.length && width + piece.w > limit) {
      close();
      if (blank) continue;
    }
    line.push(piece);
    width += piece.w;
  }
  close();
  return lines;
}

export function layoutRuns(runs: readonly TextRun[], options: RunLayoutOptions): PlacedRun[] {
  const limit = options.wrap && options.boxW > 0 ? options.boxW : Infinity;
  const placed: PlacedRun[] = [];
  let y = 0;
  for (const line of breakIntoLines(piecesOf(runs, options), limit)) {
    const lineH = Math.max(options.baseFs, ...line.map((p) => p.fs)) * options.lineHeight;
    let visible = line.length;
    while (visible > 0 && isBlankPiece(line[visible - 1])) visible -= 1;
    const width = line.slice(0, visible).reduce((sum, p) => sum + p.w, 0) - (visible > 0 ? line[visible - 1].trail : 0);
    let x = 0;
    if (options.align === 'right') x = Math.max(0, options.boxW - width);
    else if (options.align === 'center') x = Math.max(0, (options.boxW - width) / 2);
    for (const { trail: _trail, ...piece } of line) {
      if (piece.text) placed.push({ ...piece, x, y, lineH });
      x += piece.w;
    }
    y += lineH;
  }
  return placed;
}

export function runsHeight(pieces: readonly PlacedRun[]): number {
  return pieces.reduce((most, p) => Math.max(most, p.y + p.lineH), 0);
}
