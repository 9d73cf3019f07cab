import { describe, expect, it } from 'vitest';
import { MIME_ELEMENT_ID, MIME_LAYOUT_ID, MIME_PAGE_TEMPLATE, MIME_TYPO_ID } from '../shared/dragTypes';
import { startLibraryDrag, type LibraryDragItem } from './libraryDrag';

// The parts of a drag's data the panel writes.
function transfer() {
  const data: Record<string, string> = {};
  const t = { effectAllowed: 'all', setData: (type: string, value: string) => void (data[type] = value) };
  return { t: t as unknown as DataTransfer, data };
}

describe('what a library cell carries', () => {
  it.each<[LibraryDragItem, Record<string, string>]>([
    [{ kind: 'layout', id: 'me/layout-30x30/a' }, { [MIME_LAYOUT_ID]: 'me/layout-30x30/a' }],
    [{ kind: 'typo', id: 'ty/1' }, { [MIME_TYPO_ID]: 'ty/1' }],
    [{ kind: 'element', id: 'el/1' }, { [MIME_ELEMENT_ID]: 'el/1' }],
    [{ kind: 'page', path: '/Mine/cover-30x30/Bia.kqmau' }, { [MIME_PAGE_TEMPLATE]: '/Mine/cover-30x30/Bia.kqmau' }],
  ])('%j: one type, always as a copy', (item, expected) => {
    const { t, data } = transfer();
    startLibraryDrag(t, item);
    expect(data).toEqual(expected);
    expect(t.effectAllowed).toBe('copy');
  });
});
