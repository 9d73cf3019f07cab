// What the workspace needs to place, measure and commit texts: the base size
// of a template text, where a drawn text starts, the box a text occupies,
// the commit of an inline edit, and the inline editor's character selection.
import { create } from 'zustand';
import { normalizeNewlines } from '../../album/textRuns';
import { useAlbum } from '../../album/store';
import { codePoints, maxLineWidth } from '../../render/measure';

const linesOf = (content: string) => normalizeNewlines(content).split('\n');

/** @internal Read by tests; not used by the workspace's boxes yet. */
export interface MeasuredBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

// The rectangle a text takes, for snapping and selection boxes; tracking is a fraction of the size.
/** @internal Read by tests; not used by the workspace's boxes yet. */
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
): MeasuredBox {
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

export interface InlineTextState {
  key: string;
  value: string;
  orig?: string;
  // A size multiplier stored with a template text whose shown size left its template's.
  keepScale?: number;
}

export function commitInlineText(state: InlineTextState): void {
  if (state.orig !== undefined && state.value === state.orig) return;
  const album = useAlbum.getState();
  const kind = state.key[0];
  const rest = state.key.slice(1);
  const blank = state.value.trim() === '';
  if (kind === 't') {
    const index = Number(rest);
    if (!Number.isInteger(index)) return;
    if (blank) album.deleteTplText(index);
    else album.editTplText(index, { content: state.value, ...(state.keepScale ? { sizeScale: state.keepScale } : {}) });
  } else if (kind === 'a') {
    if (blank) album.removeAddedText(rest);
    else album.updateAddedText(rest, { content: state.value });
  }
}

export interface TextSelection {
  key: string | null;
  start: number;
  end: number;
  set(key: string, a: number, b: number): void;
  clear(): void;
}

export const useTextSelection = create<TextSelection>()((set) => ({
  key: null,
  start: 0,
  end: 0,
  set: (key, a, b) => set({ key, start: Math.min(a, b), end: Math.max(a, b) }),
  clear: () => set({ key: null, start: 0, end: 0 }),
}));
