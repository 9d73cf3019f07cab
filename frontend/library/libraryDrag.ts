// What a library cell carries when it is dragged: one of the page's own drag types
// with the item's id (a saved page: its file path). The canvas's drop handler reads
// them; the effect allowed is always a copy.
import { MIME_ELEMENT_ID, MIME_LAYOUT_ID, MIME_PAGE_TEMPLATE, MIME_TYPO_ID } from '../shared/dragTypes';

export type LibraryDragItem =
  | { kind: 'layout'; id: string }
  | { kind: 'typo'; id: string }
  | { kind: 'element'; id: string }
  | { kind: 'page'; path: string };

interface DragPayload {
  type: string;
  value: string;
}

/** @internal Read by tests. */
export function libraryDragPayload(item: LibraryDragItem): DragPayload {
  switch (item.kind) {
    case 'layout':
      return { type: MIME_LAYOUT_ID, value: item.id };
    case 'typo':
      return { type: MIME_TYPO_ID, value: item.id };
    case 'element':
      return { type: MIME_ELEMENT_ID, value: item.id };
    case 'page':
      return { type: MIME_PAGE_TEMPLATE, value: item.path };
  }
}

export function startLibraryDrag(transfer: DataTransfer | null, item: LibraryDragItem): void {
  if (!transfer) return;
  const { type, value } = libraryDragPayload(item);
  transfer.setData(type, value);
  transfer.effectAllowed = 'copy';
}
