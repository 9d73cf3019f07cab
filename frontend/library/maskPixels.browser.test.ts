import { describe, expect, it } from 'vitest';
import { maskHasVisiblePixels } from './maskPixels';

/** A 200 × 200 PNG, transparent but for one square of the given alpha. */
function maskPng(alpha: number | null): string {
  const canvas = document.createElement('canvas');
  canvas.width = 200;
  canvas.height = 200;
  const context = canvas.getContext('2d')!;
  if (alpha !== null) {
    context.fillStyle = `rgba(0, 0, 0, ${alpha / 255})`;
    context.fillRect(40, 40, 120, 120);
  }
  return canvas.toDataURL('image/png');
}

describe('maskHasVisiblePixels', () => {
  it.each([
    ['a fully transparent mask', maskPng(null), false],
    ['a mask no more opaque than 16', maskPng(10), false],
    ['a mask with an opaque shape', maskPng(255), true],
    ['a half-opaque mask', maskPng(128), true],
    ['data that is no image', 'data:image/png;base64,bm90IGFuIGltYWdl', false],
  ])('%s → %s', async (_, url, visible) => {
    await expect(maskHasVisiblePixels(url)).resolves.toBe(visible);
  });
});
