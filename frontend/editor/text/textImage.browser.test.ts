import { describe, expect, it } from 'vitest';
import { loadImage, templateTextAsImage } from './textImage';
import type { TemplateGeometry } from '../../album/templateTypes';

// A 200 × 100 plate: red on the left half, blue on the right.
function plate(): string {
  const canvas = document.createElement('canvas');
  canvas.width = 200;
  canvas.height = 100;
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = '#ff0000';
  ctx.fillRect(0, 0, 100, 100);
  ctx.fillStyle = '#0000ff';
  ctx.fillRect(100, 0, 100, 100);
  return canvas.toDataURL('image/png');
}

async function pixel(url: string, x: number, y: number): Promise<number[]> {
  const img = await loadImage(url);
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(img, 0, 0);
  return Array.from(ctx.getImageData(x, y, 1, 1).data);
}

describe('templateTextAsImage', () => {
  it('cuts the plate around the text with a margin, moved by the edit', async () => {
    const template: TemplateGeometry = {
      id: 'lib/t',
      bg: plate(),
      texts: [{ x: 0.5, y: 0.25, w: 0.25, h: 0.5, content: 'Hạnh phúc' }],
    };
    const shot = await templateTextAsImage(template, { textEdits: { 0: { dx: 0.1, dy: -0.05 } } }, 0);
    expect(shot).toBeDefined();
    expect(shot!.dataUrl.startsWith('data:image/png')).toBe(true);
    expect(shot!.ratioWH).toBeCloseTo(1, 5);
    expect(shot!.x).toBeCloseTo(0.48 + 0.1, 6);
    expect(shot!.y).toBeCloseTo(0.21 - 0.05, 6);
    expect(shot!.w).toBeCloseTo(0.29, 6);
    // The cut starts 4 px left of the colour boundary, so its left edge is red and its right edge blue.
    expect(await pixel(shot!.dataUrl, 0, 29)).toEqual([255, 0, 0, 255]);
    expect(await pixel(shot!.dataUrl, 57, 29)).toEqual([0, 0, 255, 255]);
  });

  it('prefers the baked text image, and gives nothing without a picture', async () => {
    const baked = plate();
    const template: TemplateGeometry = {
      id: 'lib/t',
      texts: [
        { x: 0.1, y: 0.1, w: 0.3, h: 0.1, img: { x: 0.1, y: 0.1, w: 0.3, h: 0.1 }, imgSrc: baked },
        { x: 0, y: 0, w: 1, h: 1 },
      ],
    };
    const shot = await templateTextAsImage(template, { textEdits: {} }, 0);
    expect(shot).toEqual({ dataUrl: baked, ratioWH: 2, x: 0.1, y: 0.1, w: 0.3 });
    expect(await templateTextAsImage(template, { textEdits: {} }, 1)).toBeUndefined();
    expect(await templateTextAsImage(template, { textEdits: {} }, 7)).toBeUndefined();
  });
});
