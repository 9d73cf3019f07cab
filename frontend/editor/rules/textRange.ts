// Which part of a text the toolbar styles, and how a change is split between
// the selected characters and the whole text.
import type { TextWarp } from '../../album/model';
import { normalizeNewlines, type RunStyle } from '../../album/textRuns';

export interface CharSelection {
  key: string | null;
  start: number;
  end: number;
}

// The selected characters of this text; none when nothing of it is selected.
export function styledRange(sel: CharSelection, selKey: string | undefined, content: string) {
  if (!selKey || sel.key !== selKey) return null;
  const length = normalizeNewlines(content).length;
  return sel.end > sel.start && sel.end <= length ? { start: sel.start, end: sel.end } : null;
}

// Font, colour, bold and italic style the range; everything else the whole text.
const RANGE_FIELDS = ['font', 'color', 'bold', 'italic'] as const;

export function splitForRange<T extends Record<string, unknown>>(
  patch: T,
): { range: RunStyle | null; rest: Partial<T> } {
  const range: Record<string, unknown> = {};
  const rest: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(patch)) ((RANGE_FIELDS as readonly string[]).includes(k) ? range : rest)[k] = v;
  return { range: Object.keys(range).length ? (range as RunStyle) : null, rest: rest as Partial<T> };
}

// A bend of the arc as the text stores it: none below one per cent.
export const warpForBend = (v: number): TextWarp | null =>
  !Number.isFinite(v) || Math.abs(v) < 1 ? null : { style: 'arc', bend: Math.round(v) };

// The first 40 characters of the styled range, for the toolbar's note.
export function rangeQuote(content: string, start: number, end: number): string {
  const text = normalizeNewlines(content).slice(start, end);
  return text.length > 40 ? text.slice(0, 40) + '…' : text;
}
