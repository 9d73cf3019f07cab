import { canvasPicture } from '../shared/canvasPicture';
// Whether a slot mask shows anything at all. Some layouts ship fully transparent mask
// files; applying one would hide the slot's photo, so such masks are treated as absent.

const PROBE_PX = 24;
const VISIBLE_ALPHA = 16;

function decoded(url: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const image = canvasPicture();
    image.onload = () => resolve(image);
    image.onerror = () => resolve(null);
    image.src = url;
  });
}

/** Any alpha above 16 in a 24 × 24 reduction; an undecodable image has none, an unreadable canvas counts as visible. */
export async function maskHasVisiblePixels(url: string): Promise<boolean> {
  const image = await decoded(url);
  if (!image) return false;
  try {
    const canvas = document.createElement('canvas');
    canvas.width = PROBE_PX;
    canvas.height = PROBE_PX;
    const context = canvas.getContext('2d');
    if (!context) return true;
    context.drawImage(image, 0, 0, PROBE_PX, PROBE_PX);
    const { data } = context.getImageData(0, 0, PROBE_PX, PROBE_PX);
    for (let i = 3; i < data.length; i += 4) if (data[i] > VISIBLE_ALPHA) return true;
    return false;
  } catch {
    return true;
  }
}
