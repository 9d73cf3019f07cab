// The hero of a layout: one full-height frame clearly larger than every other.
// Its photo runs without the gap between photos, edge to edge of the page.
import type { Rect } from '../album/model';

const HERO_MIN_HEIGHT = 0.999;
const HERO_MIN_LEAD = 1.35;

// A missing (deleted or incomplete) frame counts as nothing; -1 means no hero.
export function heroSlotIndex(frames: readonly (Rect | null)[]): number {
  let best = -1;
  let bestArea = 0;
  let secondArea = 0;
  frames.forEach((frame, i) => {
    const area = frame ? Math.max(0, frame.w) * Math.max(0, frame.h) : 0;
    if (best < 0 || area > bestArea) {
      if (best >= 0) secondArea = bestArea;
      best = i;
      bestArea = area;
    } else if (area > secondArea || area === bestArea) {
      // An equal later frame is a rival, not the hero.
      secondArea = Math.max(secondArea, area);
    }
  });
  const hero = frames[best];
  if (!hero || bestArea <= 0) return -1;
  return hero.h >= HERO_MIN_HEIGHT && bestArea >= HERO_MIN_LEAD * secondArea ? best : -1;
}
