// Aligning one frame to the anchor frame: an edge or the centre on one axis,
// the frame's size and its other axis kept. Rectangles are inner fractions.
import type { Rect } from '../../album/model';

export type AnchorAlign = 'left' | 'hcenter' | 'right' | 'top' | 'vmiddle' | 'bottom';

export function alignToAnchor(frame: Rect, anchor: Rect, mode: AnchorAlign): Rect {
  switch (mode) {
    case 'left':
      return { ...frame, x: anchor.x };
    case 'hcenter':
      return { ...frame, x: anchor.x + (anchor.w - frame.w) / 2 };
    case 'right':
      return { ...frame, x: anchor.x + anchor.w - frame.w };
    case 'top':
      return { ...frame, y: anchor.y };
    case 'vmiddle':
      return { ...frame, y: anchor.y + (anchor.h - frame.h) / 2 };
    case 'bottom':
      return { ...frame, y: anchor.y + anchor.h - frame.h };
  }
}
