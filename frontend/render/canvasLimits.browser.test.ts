import { expect, it } from 'vitest';
import { canvasSizeProblem, MAX_CANVAS_AREA } from './canvasLimits';

// A canvas past the limit keeps no pixels: what is drawn cannot be read back.
function keepsPixels(w: number, h: number): boolean {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  try {
    const ctx = canvas.getContext('2d');
    if (!ctx) return false;
    ctx.fillStyle = '#ff0000';
    ctx.fillRect(w - 1, h - 1, 1, 1);
    return ctx.getImageData(w - 1, h - 1, 1, 1).data[0] === 255;
  } catch {
    return false;
  } finally {
    canvas.width = 0;
    canvas.height = 0;
  }
}

it('refuses exactly the canvases the web view leaves empty', () => {
  const side = Math.sqrt(MAX_CANVAS_AREA);
  expect(keepsPixels(side, side + 1)).toBe(false);
  expect(canvasSizeProblem(side, side + 1)).not.toBeNull();
  expect(keepsPixels(7087, 3543)).toBe(true);
  expect(canvasSizeProblem(7087, 3543)).toBeNull();
});
