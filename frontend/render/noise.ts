// The grain laid over a spread's colour: a small tile of random grey, repeated
// as a pattern with "overlay", made once for the page.
const NOISE_SIZE = 128;

let tile: HTMLCanvasElement | null = null;

/** Grey levels 0..254, opaque. */
/** @internal Read by tests. */
export function fillNoise(data: Uint8ClampedArray, random: () => number = Math.random): void {
  for (let i = 0; i < data.length; i += 4) {
    const g = Math.floor(random() * 255);
    data[i] = g;
    data[i + 1] = g;
    data[i + 2] = g;
    data[i + 3] = 255;
  }
}

export function noiseTexture(): HTMLCanvasElement {
  if (tile) return tile;
  const canvas = document.createElement('canvas');
  canvas.width = NOISE_SIZE;
  canvas.height = NOISE_SIZE;
  const ctx = canvas.getContext('2d');
  if (ctx) {
    const pixels = ctx.createImageData(NOISE_SIZE, NOISE_SIZE);
    fillNoise(pixels.data);
    ctx.putImageData(pixels, 0, 0);
  }
  tile = canvas;
  return canvas;
}

/** The opacity of the noise layer for a spread's noise setting. */
export const noiseAlpha = (noise: number) => Math.min(1, Math.max(0, Number.isFinite(noise) ? noise : 0)) * 0.5;
