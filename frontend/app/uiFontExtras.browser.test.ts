// The bundled UI font's companion draws the glyphs the panels use that DejaVu
// lacks: each one has its own advance and leaves ink, so none falls back.
import { beforeAll, describe, expect, it } from 'vitest';
import extrasUrl from './fonts/KalemoUIExtras.ttf?url';

const FAMILY = 'Kalemo UI Extras probe';
const SIZE = 100;

beforeAll(async () => {
  const face = await new FontFace(FAMILY, `url(${JSON.stringify(extrasUrl)})`).load();
  document.fonts.add(face);
});

function inkOf(glyph: string): { width: number; ink: number } {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 2 * SIZE;
  const ctx = canvas.getContext('2d')!;
  ctx.font = `${SIZE}px "${FAMILY}"`;
  ctx.fillStyle = '#000';
  ctx.fillText(glyph, 20, 1.4 * SIZE);
  const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
  let ink = 0;
  for (let i = 3; i < data.length; i += 4) if (data[i] > 128) ink++;
  return { width: ctx.measureText(glyph).width, ink };
}

describe('the UI font companion', () => {
  it.each([
    ['⬭', 1741],
    ['⌓', 1741],
    ['⌒', 1741],
    ['⤒', 1544],
    ['⤓', 1544],
    ['⤡', 1544],
    ['⭳', 1544],
    ['＋', 2048],
  ])('draws %s with its own advance of %d units', (glyph, advance) => {
    const { width, ink } = inkOf(glyph);
    expect(width).toBeCloseTo((advance / 2048) * SIZE, 0);
    expect(ink).toBeGreaterThan(200);
  });
});
