// What a drop on the canvas does, decided from the drag's data types alone.
// The page's own types (photos from the tray, items from the library) count
// only while a drag started by this page runs: another program can put any
// text under those names, a page-template path among them. Such a drop, like
// any drop of files, is a file drop; anything else is refused.
import type { Rect } from '../../album/model';
import {
  MIME_ELEMENT_ID,
  MIME_IMAGE_ID,
  MIME_LAYOUT_ID,
  MIME_PAGE_TEMPLATE,
  MIME_TYPO_ID,
  splitImageIds,
} from '../../shared/dragTypes';
import { isFileDrag } from '../../shared/dropBridge';

export type DropAction =
  | { kind: 'pageTemplate'; path: string }
  | { kind: 'layout'; id: string }
  | { kind: 'typo'; id: string; x: number; y: number }
  | { kind: 'element'; id: string; x: number; y: number }
  | { kind: 'photos'; ids: string[] }
  | { kind: 'photo'; id: string; slot: number }
  | { kind: 'photoAdd'; id: string }
  | { kind: 'files'; slot: number }
  | { kind: 'nothing' }
  | { kind: 'refuse' };

export interface DropInput {
  types: readonly string[];
  data(type: string): string;
  // A drag started by this page is running.
  pageDrag: boolean;
  // The drop point in stage fractions.
  point: { x: number; y: number };
  // The frame under the point, -1 when none.
  slotAt(point: { x: number; y: number }): number;
}

// The page's own types, in the order the first present one decides.
const INTERNAL_TYPES = [MIME_PAGE_TEMPLATE, MIME_LAYOUT_ID, MIME_TYPO_ID, MIME_ELEMENT_ID, MIME_IMAGE_ID];

export function dropAction({ types, data, pageDrag, point, slotAt }: DropInput): DropAction {
  if (pageDrag) {
    const type = INTERNAL_TYPES.find((t) => types.includes(t));
    const value = type ? data(type) : '';
    switch (type) {
      case MIME_PAGE_TEMPLATE:
        return value ? { kind: 'pageTemplate', path: value } : { kind: 'nothing' };
      case MIME_LAYOUT_ID:
        return value ? { kind: 'layout', id: value } : { kind: 'nothing' };
      case MIME_TYPO_ID:
        return value
          ? { kind: 'typo', id: value, x: Math.max(0, point.x - 0.16), y: Math.max(0, point.y - 0.08) }
          : { kind: 'nothing' };
      case MIME_ELEMENT_ID:
        return value
          ? { kind: 'element', id: value, x: Math.max(0, point.x - 0.12), y: Math.max(0, point.y - 0.12) }
          : { kind: 'nothing' };
      case MIME_IMAGE_ID: {
        const ids = splitImageIds(value);
        if (ids.length > 1) return { kind: 'photos', ids };
        if (ids.length === 0) return { kind: 'nothing' };
        const slot = slotAt(point);
        return slot >= 0 ? { kind: 'photo', id: ids[0], slot } : { kind: 'photoAdd', id: ids[0] };
      }
    }
  }
  if (isFileDrag(types)) return { kind: 'files', slot: slotAt(point) };
  return { kind: 'refuse' };
}

export type DropHint = { mode: 'replace'; rect: Rect } | { mode: 'add' } | null;

// The hint while a drag is over the stage: photos of the page's own drag show
// the frame they would fill, or that a new spot is added.
export function dropHint(
  types: readonly string[],
  pageDrag: boolean,
  point: { x: number; y: number },
  slotAt: (point: { x: number; y: number }) => number,
  cellPx: (slot: number) => Rect | null,
): DropHint {
  if (!pageDrag || !types.includes(MIME_IMAGE_ID)) return null;
  const slot = slotAt(point);
  const rect = slot >= 0 ? cellPx(slot) : null;
  return rect ? { mode: 'replace', rect } : { mode: 'add' };
}
