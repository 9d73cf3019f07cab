import type { BlendMode, Spread } from './model';

const BLEND_MODES: readonly BlendMode[] = ['multiply', 'screen', 'color'];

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
