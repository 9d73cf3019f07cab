// The fields of a spread that pouring photos into a design and re-fitting a
// design read. The album's own spread records carry these and more; the
// functions over them hand every other field back untouched.

import type { Rect } from './model';

export type DesignSlotRect = Partial<Rect>;

interface Positioned {
  x: number;
  y: number;
}

export interface DesignSpread {
  id: string;
  templateId: string;
  imageIds: string[];
  transforms: object;
  bgImageId?: string | null;
  deletedSlots?: number[];
  hidden?: string[];
  slotRects?: Record<number, DesignSlotRect>;
  textEdits: Record<number, { dx?: number; dy?: number }>;
  addedTexts: (Positioned & { sizeFrac?: number; boxW?: number; runs?: { sizeFrac?: number }[] })[];
  typos: (Positioned & { w: number })[];
  elements?: (Positioned & { w: number })[];
}
