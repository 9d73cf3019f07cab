// What a canvas of the web view can hold. Past its limit WebKitGTK does not
// fail loudly: the canvas gets no backing store, draws nothing and encodes as
// an empty picture, so an oversized spread would export as a blank file.
import type Konva from 'konva';
import { translate } from '../shared/translate';

// Measured in WebKitGTK 4.1 (the browser test project) by halving the sizes
// a 2D canvas still keeps pixels at: a square of 16384 x 16384 works and any
// canvas of more pixels than that (33554 x 8000 works, 33555 x 8000 does not)
// stays empty. The limit is on the area only; a side of 199999 pixels at a
// height of 1 still works. At 4 bytes a pixel this is 1 GiB for one canvas.
/** @internal Read by tests. */
export const MAX_CANVAS_AREA = 16384 * 16384;

/** Why a canvas of w x h pixels cannot be drawn, or null when it can. */
/** @internal Read by tests. */
export function canvasSizeProblem(w: number, h: number): string | null {
  if (Number.isFinite(w) && Number.isFinite(h) && w >= 1 && h >= 1 && w * h <= MAX_CANVAS_AREA) return null;
  return translate(
    'The spread is too large to draw: {w} × {h} pixels, more than the {max} million pixels a canvas can hold. Lower the resolution or the bleed.',
    { w: Math.round(w), h: Math.round(h), max: Math.floor(MAX_CANVAS_AREA / 1e6) },
  );
}

type NativeOf = { _canvas?: HTMLCanvasElement } | null | undefined;
// Konva keeps a cached node's canvases here (its own `_getCanvasCache`).
interface CachedCanvases {
  _getCanvasCache?: () => { scene?: NativeOf; filter?: NativeOf } | null;
}

/**
 * Throws the reason when a node cached below `root` (or `root` itself) draws through a canvas
 * that cannot be drawn: such a cache stays empty, and its node vanishes from the picture.
 */
export function assertCachedCanvases(root: Konva.Container): void {
  const nodes: Konva.Node[] = [root, ...root.find((n: Konva.Node) => n.isCached())];
  for (const node of nodes) {
    const cache = (node as unknown as CachedCanvases)._getCanvasCache?.();
    for (const canvas of [cache?.scene?._canvas, cache?.filter?._canvas]) {
      // An empty cache draws nothing either way.
      if (!canvas?.width || !canvas.height || canvasSizeProblem(canvas.width, canvas.height) === null) continue;
      throw new Error(
        translate(
          'A layer of the spread is too large to draw: {w} × {h} pixels, more than the {max} million pixels a canvas can hold. Lower the resolution or the layer’s zoom.',
          { w: canvas.width, h: canvas.height, max: Math.floor(MAX_CANVAS_AREA / 1e6) },
        ),
      );
    }
  }
}

/** Throws the reason when a canvas of w x h pixels cannot be drawn. */
export function assertCanvasSize(w: number, h: number): void {
  const problem = canvasSizeProblem(w, h);
  if (problem) throw new Error(problem);
}
