// How much photos of given aspects would be cropped by a template's frames.

import type { Template } from './model';
import { COMMON_PHOTO_ASPECTS, spreadCmFor } from './sizes';

function areaRatio(template: Template, size: string): number {
  const cm = spreadCmFor(template, size);
  return cm ? cm.w / cm.h : template.ratioWH || 2;
}

/** One cost per slot: |ln| of the slot's aspect over the photo aspect it is matched with. */
function perSlotCosts(template: Template, size: string, aspects?: readonly number[]): number[] {
  if (template.slots.length === 0) return [];
  const r = areaRatio(template, size);
  const real = template.slots.map((s) => (s.w / s.h) * r);
  const refs = aspects && aspects.length > 0 ? aspects : COMMON_PHOTO_ASPECTS;
  if (aspects && aspects.length === real.length) {
    const a = [...real].sort((x, y) => x - y);
    const b = [...aspects].sort((x, y) => x - y);
    return a.map((v, k) => Math.abs(Math.log(v / b[k])));
  }
  return real.map((v) => Math.min(...refs.map((ref) => Math.abs(Math.log(v / ref)))));
}

export function nativeCropCost(
  template: Template,
  size: string,
  aspects: readonly number[] = COMMON_PHOTO_ASPECTS,
): number {
  const costs = perSlotCosts(template, size, aspects);
  return costs.length === 0 ? 0 : costs.reduce((sum, c) => sum + c, 0) / costs.length;
}

export function worstSlotCrop(
  template: Template,
  size: string,
  aspects: readonly number[] = COMMON_PHOTO_ASPECTS,
): number {
  const costs = perSlotCosts(template, size, aspects);
  return costs.length === 0 ? 0 : Math.max(...costs);
}

export function slotCoverage(template: Template): number {
  return template.slots.reduce((sum, s) => sum + Math.max(0, s.w) * Math.max(0, s.h), 0);
}
