// For canvas node tests in the browser: a stage of known size in a fresh
// React root, pixels read back from it, and small pictures made on the spot.
import Konva from 'konva';
import type { ReactNode } from 'react';
import { Layer, Stage } from 'react-konva';
import { vi } from 'vitest';
import { testRoot } from '../../shared/testRoot';

Konva.pixelRatio = 1;

export function testStage(width = 200, height = 120) {
  const view = testRoot();
  let stage: Konva.Stage | null = null;
  return {
    render: (children: ReactNode) =>
      view.render(
        <Stage width={width} height={height} ref={(s) => void (stage = s)}>
          <Layer>{children}</Layer>
        </Stage>,
      ),
    get stage() {
      return stage!;
    },
    // [r, g, b, a] at a stage point, from a fresh drawing of the stage.
    pixel(x: number, y: number): number[] {
      const canvas = stage!.toCanvas({ pixelRatio: 1 });
      return [...canvas.getContext('2d')!.getImageData(x, y, 1, 1).data];
    },
    // Waits until the check passes (images load and caches build asynchronously).
    until: (check: () => void) => vi.waitFor(check, { timeout: 3000, interval: 20 }),
  };
}

// A PNG data URI of w × h pixels painted by the function.
export function pictureUri(w: number, h: number, paint: (ctx: CanvasRenderingContext2D) => void): string {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  paint(canvas.getContext('2d')!);
  return canvas.toDataURL('image/png');
}

export const solidUri = (w: number, h: number, color: string) =>
  pictureUri(w, h, (ctx) => {
    ctx.fillStyle = color;
    ctx.fillRect(0, 0, w, h);
  });

// Colours compared within a few levels (canvas compositing rounds).
export function near(actual: number[], expected: number[], tolerance = 3): boolean {
  return expected.every((v, i) => Math.abs(actual[i] - v) <= tolerance);
}
