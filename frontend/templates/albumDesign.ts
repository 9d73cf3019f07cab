// Pours an ordered list of photos into the slots of ready-made spreads (the
// spreads of a saved album or page template). Loaded on first use.

import type { DesignSpread } from './designSpread';

const slotKey = (index: number) => `s${index}`;

/** The slot indices that can take a photo, ascending: template slots, then extra frames. */
export function slotIndicesOf(
  spread: Pick<DesignSpread, 'deletedSlots' | 'hidden' | 'slotRects'>,
  slotCount: number,
): number[] {
  const deleted = new Set(spread.deletedSlots ?? []);
  const hidden = new Set(spread.hidden ?? []);
  const usable = (i: number) => !deleted.has(i) && !hidden.has(slotKey(i));
  const own = Array.from({ length: Math.max(0, slotCount) }, (_, i) => i).filter(usable);
  const extra = Object.keys(spread.slotRects ?? {})
    .map(Number)
    .filter((i) => Number.isInteger(i) && i >= slotCount && usable(i))
    .sort((a, b) => a - b);
  return [...own, ...extra];
}

/** Every photo of the spreads (background first, then slots), then the extras; each once. */
export function photoOrder(
  spreads: readonly Pick<DesignSpread, 'bgImageId' | 'imageIds'>[],
  extras: readonly string[],
): string[] {
  const seen = new Set<string>();
  const order: string[] = [];
  const add = (id: string | null | undefined) => {
    if (!id || seen.has(id)) return;
    seen.add(id);
    order.push(id);
  };
  for (const spread of spreads) {
    add(spread.bgImageId);
    spread.imageIds.forEach(add);
  }
  extras.forEach(add);
  return order;
}

export interface AppliedDesign<S> {
  spreads: S[];
  placed: number;
  leftover: number;
}

/** The design spreads with the photos poured into their usable slots in order. */
export function applyDesign<S extends DesignSpread>(
  designSpreads: readonly S[],
  photoIds: readonly string[],
  slotCountOf: (templateId: string) => number,
  newId: () => string,
): AppliedDesign<S> {
  let cursor = 0;
  const spreads = designSpreads.map((spread) => {
    const imageIds: string[] = [];
    for (const index of slotIndicesOf(spread, slotCountOf(spread.templateId))) {
      while (imageIds.length < index) imageIds.push('');
      imageIds[index] = cursor < photoIds.length ? photoIds[cursor++] : '';
    }
    return { ...spread, id: newId(), imageIds, transforms: {}, bgImageId: null };
  });
  return { spreads, placed: cursor, leftover: photoIds.length - cursor };
}
