// The layer picture in the engine the program ships with: two JPEG renders of
// one spread compared pixel by pixel, and the part where they differ cut out.
import { describe, expect, it } from 'vitest';
import { cutDifference } from './layerThumb';

// A 200 × 100 JPEG of a light page, with a dark square where the chosen layer paints.
function render(square?: { x: number; y: number; size: number }): string {
  const canvas = document.createElement('canvas');
  canvas.width = 200;
  canvas.height = 100;
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = '#f4f0e8';
  ctx.fillRect(0, 0, 200, 100);
  if (square) {
    ctx.fillStyle = '#203040';
    ctx.fillRect(square.x, square.y, square.size, square.size);
  }
  return canvas.toDataURL('image/jpeg', 0.82);
}

function pictureSize(b64: string): Promise<[number, number]> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve([image.naturalWidth, image.naturalHeight]);
    image.onerror = reject;
    image.src = `data:image/jpeg;base64,${b64}`;
  });
}

describe('the picture of chosen layers', () => {
  it('is the part where the layers paint, with a margin of 2 % of the longer side, as JPEG', async () => {
    // On whole 16-pixel blocks, JPEG leaves every pixel outside the square as it was.
    const cut = await cutDifference(render(), render({ x: 64, y: 32, size: 16 }));
    expect(cut).not.toBeNull();
    expect(atob(cut!).slice(0, 2)).toBe('\xff\xd8');
    // 16 pixels and 4 (2 % of 200) on each side.
    await expect(pictureSize(cut!)).resolves.toEqual([24, 24]);
  });

  it('is none when the layers paint nothing, JPEG noise aside', async () => {
    await expect(cutDifference(render(), render())).resolves.toBeNull();
  });
});
