// Which spreads an export writes and under which labels: the cover first as
// "Bia", then the chosen spreads by their number among the non-cover spreads.
import type { Spread } from '../../album/model';

const PART = /^(\d+)(?:\s*-\s*(\d+))?$/;

/** Numbers 1..max that a range text such as "1,2,5-7" names, ascending; null when the text is not a range. */
/** @internal Read by tests. */
export function parseSpreadRange(text: string, max: number): number[] | null {
  const parts = text
    .split(',')
    .map((p) => p.trim())
    .filter((p) => p !== '');
  if (parts.length === 0) return null;
  const picked = new Set<number>();
  for (const part of parts) {
    const m = PART.exec(part);
    if (!m) return null;
    const lo = Number(m[1]);
    const hi = m[2] === undefined ? lo : Number(m[2]);
    if (lo < 1 || hi < lo || lo > max) return null;
    for (let k = lo; k <= Math.min(hi, max); k++) picked.add(k);
  }
  return picked.size > 0 ? [...picked].sort((a, b) => a - b) : null;
}

/** A spread number as a file label: at least two digits. */
export const spreadLabel = (n: number) => String(n).padStart(2, '0');

const COVER_LABEL = 'Bia';

export interface ExportEntry {
  spread: Spread;
  label: string;
}

export interface ExportChoice {
  /** "all" spreads, or the numbers of `rangeText`. */
  mode: 'all' | 'range';
  rangeText: string;
  includeCover: boolean;
}

export function splitCover(spreads: readonly Spread[]) {
  const cover = spreads.find((s) => s.isCover) ?? null;
  const others = spreads.filter((s) => !s.isCover);
  return { cover, others };
}

/** The spreads to export in output order with their labels; null when the range does not parse. */
export function exportList(spreads: readonly Spread[], choice: ExportChoice): ExportEntry[] | null {
  const { cover, others } = splitCover(spreads);
  const numbers =
    choice.mode === 'all' ? others.map((_, i) => i + 1) : parseSpreadRange(choice.rangeText, others.length);
  if (!numbers) return null;
  const list: ExportEntry[] = [];
  if (cover && choice.includeCover) list.push({ spread: cover, label: COVER_LABEL });
  for (const n of numbers) list.push({ spread: others[n - 1]!, label: spreadLabel(n) });
  return list;
}
