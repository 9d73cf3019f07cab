// Reading what was typed into a number field. A field keeps the last value it
// accepted: text that is not a number, or a number outside the field's range,
// changes nothing, and the field shows the accepted value again.

// The typed number; null for anything that is not one (blank included).
export function parseEntry(text: string): number | null {
  const t = text.trim().replace(',', '.');
  if (t === '' || !/^[-+]?(\d+\.?\d*|\.\d+)$/.test(t)) return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

// The typed number when it lies within min … max, else null.
export function entryInRange(text: string, min = -Infinity, max = Infinity): number | null {
  const n = parseEntry(text);
  return n !== null && n >= min && n <= max ? n : null;
}

// What leaving the field passes on: a number clamped into the range; null
// when the text is not a number.
export function entryOnLeave(text: string, min = -Infinity, max = Infinity): number | null {
  const n = parseEntry(text);
  return n === null ? null : Math.min(max, Math.max(min, n));
}

// A value as a field shows it: rounded to `decimals`, 0 when not a number.
export function shownNumber(value: number, decimals = 2): string {
  if (!Number.isFinite(value)) return '0';
  const f = 10 ** decimals;
  return String(Math.round(value * f) / f);
}
