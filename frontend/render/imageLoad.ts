import { canvasPicture } from '../shared/canvasPicture';
// Loading a picture by URL into an image element, for drawing on a canvas.
export function loadImageElement(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = canvasPicture();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(`image load failed: ${url.slice(0, 64)}`));
    image.src = url;
  });
}
