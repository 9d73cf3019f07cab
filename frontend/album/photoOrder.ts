// The orders photos are poured into layouts and listed in the tray.
import type { ImageMeta } from '../shared/records';
import { collatorOnFirstUse } from '../shared/collator';

const collator = collatorOnFirstUse({ numeric: true, sensitivity: 'base' });
const captured = (image: ImageMeta) => String(image.capturedAt ?? '');
// File names in natural order: runs of digits compare as numbers.
export const byFileName = (a: ImageMeta, b: ImageMeta) => collator().compare(a.name, b.name);
// Capture times compared as text, which their form keeps in time order.
export const byCapture = (a: ImageMeta, b: ImageMeta) => {
  const x = captured(a);
  const y = captured(b);
  return x < y ? -1 : x > y ? 1 : 0;
};
