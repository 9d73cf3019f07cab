import type { BlendMode, Spread } from './model';

export const BLEND_MODES: readonly BlendMode[] = ['multiply', 'screen', 'color'];

export const isBlendMode = (v: unknown): v is BlendMode => BLEND_MODES.includes(v as BlendMode);

// Anything but the three modes draws normally.
export function layerBlendOf(spread: Pick<Spread, 'blend'> | null | undefined, key: string): BlendMode | undefined {
  const mode = spread?.blend?.[key];
  return isBlendMode(mode) ? mode : undefined;
}

// A copy with each key set, or deleted for an empty value; undefined (the
// field goes away) when nothing is left.
export function setKeysOrClear<V>(
  map: Readonly<Record<string, V>> | undefined,
  keys: readonly string[],
  value: V | null | undefined | '',
): Record<string, V> | undefined {
  const next: Record<string, V> = { ...map };
  for (const key of keys) {
    if (value === null || value === undefined || value === '') delete next[key];
    else next[key] = value;
  }
  return Object.keys(next).length ? next : undefined;
}

export function renameMapKey<V>(
  map: Record<string, V> | undefined,
  from: string,
  to: string,
): Record<string, V> | undefined {
  if (!map || !Object.prototype.hasOwnProperty.call(map, from)) return map;
  const { [from]: value, ...rest } = map;
  return { ...rest, [to]: value };
}
