// Where a photo lies in its frame for the canvas: the part of the image that
// shows (cover) or the box it is drawn into (contain). A photo of no size
// has no placement, so nothing divides by zero.
import type { SlotTransform } from '../album/model';

export interface PhotoPlacement {
  // Drawn box inside the frame.
  x: number;
  y: number;
  w: number;
  h: number;
  // Part of the image drawn there, in image pixels.
  crop: { x: number; y: number; width: number; height: number };
}

const positive = (v: number) => Number.isFinite(v) && v > 0;
const clampPan = (v: number | undefined) => Math.max(-1, Math.min(1, Number.isFinite(v) ? (v as number) : 0));

export function photoPlacement(
  imageW: number,
  imageH: number,
  frameW: number,
  frameH: number,
  t: Pick<SlotTransform, 'zoom' | 'panX' | 'panY' | 'fit'> = {},
): PhotoPlacement | null {
  if (![imageW, imageH, frameW, frameH].every(positive)) return null;
  const zoom = positive(t.zoom ?? 1) ? Math.max(1, Math.min(6, t.zoom ?? 1)) : 1;
  const fit =
    t.fit === 'contain' ? Math.min(frameW / imageW, frameH / imageH) : Math.max(frameW / imageW, frameH / imageH);
  const scale = fit * zoom;
  const drawnW = imageW * scale;
  const drawnH = imageH * scale;
  // Overflow on each axis: the image runs past the frame by this much, or sits inside it.
  const overX = drawnW - frameW;
  const overY = drawnH - frameH;
  const px = clampPan(t.panX);
  const py = clampPan(t.panY);
  const offX = overX > 0 ? -(overX / 2) * (1 + px) : -overX / 2;
  const offY = overY > 0 ? -(overY / 2) * (1 + py) : -overY / 2;
  // The drawn box is the part of the image inside the frame.
  const x = Math.max(0, offX);
  const y = Math.max(0, offY);
  const w = Math.min(frameW, offX + drawnW) - x;
  const h = Math.min(frameH, offY + drawnH) - y;
  return { x, y, w, h, crop: { x: (x - offX) / scale, y: (y - offY) / scale, width: w / scale, height: h / scale } };
}
