// The grain laid over a spread's tint: a small tile of grey noise repeated
// over the page, and how strongly it shows for a noise setting.

let texture: HTMLCanvasElement | null = null;

// 128 × 128 opaque random grey pixels, made once and shared.
export function noiseTexture(): HTMLCanvasElement {
  if (texture) return texture;
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 128;
  const ctx = canvas.getContext('2d')!;
  const data = ctx.createImageData(128, 128);
  for (let i = 0; i < data.data.length; i += 4) {
    const grey = Math.floor(Math.random() * 256);
    data.data[i] = data.data[i + 1] = data.data[i + 2] = grey;
    data.data[i + 3] = 255;
  }
  ctx.putImageData(data, 0, 0);
  return (texture = canvas);
}

// Noise strength to overlay opacity.
export const noiseAlpha = (noise: number) => Math.min(1, Math.max(0, noise)) * 0.5;
