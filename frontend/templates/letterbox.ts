// A designed template (plates, elements, or the designed family) is fitted
// into a centred band of a spread whose aspect differs from its own by more
// than 3 %, instead of being stretched.

import type { Rect } from './model';

const LETTERBOX_TOLERANCE = 0.03;

/** The fields that tell a designed template from a plain grid of frames. */
export interface DesignedFields {
  id?: string;
  source?: string;
  bg?: string;
  fg?: string;
  textBg?: string;
  textFg?: string;
  elements?: readonly unknown[];
}

export function isDesignedTemplate(template: DesignedFields): boolean {
  return (
    template.source === 'kalemo' ||
    !!(template.bg || template.fg || template.textBg || template.textFg) ||
    (template.elements?.length ?? 0) > 0
  );
}

const isPositive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

/** The centred frame a shape of one aspect takes inside another; none when they are within the tolerance. */
export function letterboxRect(templateRatio: number, targetRatio: number): Rect | null {
  if (!isPositive(templateRatio) || !isPositive(targetRatio)) return null;
  if (Math.abs(Math.log(templateRatio / targetRatio)) <= Math.log(1 + LETTERBOX_TOLERANCE)) return null;
  if (targetRatio > templateRatio) {
    const a = templateRatio / targetRatio;
    return { x: (1 - a) / 2, y: 0, w: a, h: 1 };
  }
  const e = targetRatio / templateRatio;
  return { x: 0, y: (1 - e) / 2, w: 1, h: e };
}
