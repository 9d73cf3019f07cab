// An image filled with one colour wherever it is opaque, for baked text
// pictures shown in an edited colour. Kept per image, a few colours each.
const MAX_COLOURS = 7;
let tints = new WeakMap<CanvasImageSource, Map<string, HTMLCanvasElement>>();

const sizeOf = (image: HTMLImageElement | HTMLCanvasElement) =>
  image instanceof HTMLImageElement ? [image.naturalWidth, image.naturalHeight] : [image.width, image.height];

export function tintedImage(
  image: HTMLImageElement | HTMLCanvasElement,
  colour: string | null | undefined,
): HTMLImageElement | HTMLCanvasElement {
  const [w, h] = sizeOf(image);
  if (!colour || !(w > 0) || !(h > 0)) return image;
  let perColour = tints.get(image);
  if (!perColour) tints.set(image, (perColour = new Map()));
  const cached = perColour.get(colour);
  if (cached) return cached;
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d');
  if (!ctx) return image;
  ctx.drawImage(image, 0, 0);
  ctx.globalCompositeOperation = 'source-in';
  ctx.fillStyle = colour;
  ctx.fillRect(0, 0, w, h);
  if (perColour.size >= MAX_COLOURS) perColour.delete(perColour.keys().next().value as string);
  perColour.set(colour, canvas);
  return canvas;
}

export function clearTintCache(): void {
  tints = new WeakMap();
}
