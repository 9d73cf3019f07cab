// The library grid's thumbnail size: a whole number 1 to 6 kept in local storage;
// the grid shows 7 − size columns, two by default.
import { readStoredText, writeStoredText } from '../shared/pageStorage';

/** @internal Read by tests. */
export const THUMB_SIZE_KEY = 'folioforge2.lib.thumb';
export const THUMB_SIZE_MIN = 1;
export const THUMB_SIZE_MAX = 6;
const DEFAULT_THUMB_SIZE = 5;

const clampThumbSize = (size: number): number => Math.min(THUMB_SIZE_MAX, Math.max(THUMB_SIZE_MIN, Math.round(size)));

/** A stored text that is missing, not a number or 0 means the default; others are clamped. */
/** @internal Read by tests. */
export function thumbSizeFrom(text: string | null): number {
  const value = text === null || text.trim() === '' ? NaN : Number(text);
  if (!Number.isFinite(value) || value === 0) return DEFAULT_THUMB_SIZE;
  return clampThumbSize(value);
}

export const readThumbSize = (): number => thumbSizeFrom(readStoredText(THUMB_SIZE_KEY));

/** Clamps and stores a new size; answers the size kept. A storage that refuses it is ignored. */
export function storeThumbSize(size: number): number {
  const kept = clampThumbSize(size);
  writeStoredText(THUMB_SIZE_KEY, String(kept));
  return kept;
}

export const gridColumns = (size: number): number => 7 - clampThumbSize(size);
