// Copy-on-write list helpers: the result is a new list, every entry not
// named stays the very same object.

export function replaceAt<T>(list: readonly T[], index: number, value: T): T[] {
  const out = list.slice();
  out[index] = value;
  return out;
}

export function insertAt<T>(list: readonly T[], index: number, ...values: T[]): T[] {
  const out = list.slice();
  out.splice(index, 0, ...values);
  return out;
}

export function removeAt<T>(list: readonly T[], index: number): T[] {
  const out = list.slice();
  out.splice(index, 1);
  return out;
}

export const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export const isIndexOf = (list: readonly unknown[], index: number) =>
  Number.isInteger(index) && index >= 0 && index < list.length;
