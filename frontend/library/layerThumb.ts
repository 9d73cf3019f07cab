import { canvasPicture } from '../shared/canvasPicture';
// The picture of a few layers cut to their extent: the spread drawn without
// any layer and drawn with only the chosen ones differ exactly where those
// layers paint, whatever their kind, effects or blend mode.

interface PixelBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

// Below this sum of channel differences two pixels count as the same: JPEG
// noise of the two renders stays under it.
const SAME_PIXEL = 24;
const MARGIN = 0.02;

/** The bounding box of the pixels that differ between two RGBA pictures of one size; null when none does. */
/** @internal Read by tests. */
export function differenceBox(
  first: ArrayLike<number>,
  second: ArrayLike<number>,
  width: number,
  height: number,
): PixelBox | null {
  let left = width;
  let top = height;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      const delta =
        Math.abs(first[i] - second[i]) +
        Math.abs(first[i + 1] - second[i + 1]) +
        Math.abs(first[i + 2] - second[i + 2]);
      if (delta <= SAME_PIXEL) continue;
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      if (y > bottom) bottom = y;
    }
  }
  return right < 0 ? null : { x: left, y: top, w: right - left + 1, h: bottom - top + 1 };
}

/** The box grown on each side by 2 % of the picture's larger side, kept inside the picture. */
/** @internal Read by tests. */
export function grownBox(box: PixelBox, width: number, height: number): PixelBox {
  const pad = Math.round(MARGIN * Math.max(width, height));
  const x = Math.max(0, box.x - pad);
  const y = Math.max(0, box.y - pad);
  const right = Math.min(width, box.x + box.w + pad);
  const bottom = Math.min(height, box.y + box.h + pad);
  return { x, y, w: right - x, h: bottom - y };
}

function loadPicture(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = canvasPicture();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('The layer picture could not be read.'));
    image.src = url;
  });
}

function canvasOf(width: number, height: number): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('No canvas to compare the layer pictures on.');
  return [canvas, context];
}

/**
 * The part of `withLayers` where it differs from `withoutLayers`, with a small
 * margin, as base64 JPEG; null when the two pictures are alike. Both are drawn
 * at the size of `withLayers`.
 */
export async function cutDifference(withoutLayers: string, withLayers: string): Promise<string | null> {
  const [empty, full] = await Promise.all([loadPicture(withoutLayers), loadPicture(withLayers)]);
  const width = full.naturalWidth;
  const height = full.naturalHeight;
  if (width <= 0 || height <= 0) return null;
  const [, context] = canvasOf(width, height);
  context.drawImage(empty, 0, 0, width, height);
  const first = context.getImageData(0, 0, width, height).data;
  context.clearRect(0, 0, width, height);
  context.drawImage(full, 0, 0, width, height);
  const second = context.getImageData(0, 0, width, height).data;
  const box = differenceBox(first, second, width, height);
  if (!box) return null;
  const cut = grownBox(box, width, height);
  const [canvas, cutContext] = canvasOf(cut.w, cut.h);
  cutContext.drawImage(full, cut.x, cut.y, cut.w, cut.h, 0, 0, cut.w, cut.h);
  const url = canvas.toDataURL('image/jpeg', 0.9);
  return url.slice(url.indexOf(',') + 1);
}
