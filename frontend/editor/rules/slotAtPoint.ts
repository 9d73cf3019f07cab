// The photo frame under a point of the stage: the target of a photo dragged
// out of its frame and of a photo dropped from the tray. Frames are compared
// by their cells (the padding taken off, no gap), so a point in the gap
// between two frames still finds the nearer one's cell.
import { isContentLocked } from '../../album/locks';
import type { Spread } from '../../album/model';
import { slotCell, type Geometry } from '../../render/workspaceGeometry';

export function slotAtPoint(
  g: Pick<Geometry, 'W' | 'H' | 'pad' | 'innerW' | 'innerH' | 'slots'>,
  spread: Pick<Spread, 'hidden' | 'locks'>,
  // The point in fractions of the stage.
  point: { x: number; y: number },
  accept?: (slot: number) => boolean,
): number {
  if (!(g.W > 0 && g.H > 0)) return -1;
  const hidden = new Set(spread.hidden ?? []);
  let best = -1;
  let bestArea = Infinity;
  g.slots.forEach((r, i) => {
    if (!r || hidden.has(`s${i}`) || isContentLocked(spread, `s${i}`) || (accept && !accept(i))) return;
    const c = slotCell(g, r);
    const x0 = c.x / g.W;
    const y0 = c.y / g.H;
    const x1 = (c.x + c.w) / g.W;
    const y1 = (c.y + c.h) / g.H;
    if (point.x < x0 || point.x > x1 || point.y < y0 || point.y > y1) return;
    const area = c.w * c.h;
    // Strictly smaller, so the lowest index wins among equal areas.
    if (area < bestArea) {
      best = i;
      bestArea = area;
    }
  });
  return best;
}
