import { describe, expect, it } from 'vitest';
import { composePlate, loadPlateImage } from './plates';

// An opaque red plate of w x h pixels as a PNG data URI.
function plate(w: number, h: number): string {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = '#ff0000';
  ctx.fillRect(0, 0, w, h);
  return canvas.toDataURL('image/png');
}

function alphaAt(image: HTMLImageElement, x: number, y: number): number {
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(image, 0, 0);
  return ctx.getImageData(x, y, 1, 1).data[3];
}

describe('composePlate', () => {
  it('places a plate in its band at its own resolution', async () => {
    const url = await composePlate(plate(1200, 600), { x: 0.1425, y: 0, w: 0.715, h: 1 });
    const image = await loadPlateImage(url);
    URL.revokeObjectURL(url);
    expect([image.naturalWidth, image.naturalHeight]).toEqual([1678, 600]);
    expect([238, 240, 1437, 1440].map((x) => alphaAt(image, x, 300))).toEqual([0, 255, 255, 0]);
  });

  it('shrinks a page that would pass the limit', async () => {
    const url = await composePlate(plate(3000, 2000), { x: 0, y: 0.1, w: 1, h: 0.8 });
    const image = await loadPlateImage(url);
    URL.revokeObjectURL(url);
    expect([image.naturalWidth, image.naturalHeight]).toEqual([2400, 2000]);
  });

  it('rejects a plate that does not load', async () => {
    await expect(composePlate('data:image/png;base64,AAAA', { x: 0, y: 0, w: 1, h: 1 })).rejects.toThrow(
      'plate load failed',
    );
  });
});
