// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import type { Rect, Spread } from '../../album/model';
import {
  MIME_ELEMENT_ID,
  MIME_IMAGE_ID,
  MIME_LAYOUT_ID,
  MIME_PAGE_TEMPLATE,
  MIME_TYPO_ID,
} from '../../shared/dragTypes';
import { libraryDragPayload, type LibraryDragItem } from '../../library/libraryDrag';
import { dropAction, dropHint, type DropAction } from './canvasDrop';
import { slotAtPoint } from '../rules/slotAtPoint';
import { installPageDragTracking, pageDragRunning } from '../pages/pageDrag';

type Data = Record<string, string>;
const decide = (data: Data, pageDrag: boolean, slot = -1, point = { x: 0.5, y: 0.5 }): DropAction =>
  dropAction({ types: Object.keys(data), data: (t) => data[t] ?? '', pageDrag, point, slotAt: () => slot });

describe('the drop on the canvas', () => {
  it.each<[string, Data, boolean, number, DropAction]>([
    [
      'a page template',
      { [MIME_PAGE_TEMPLATE]: '/m/page.kqmau', [MIME_IMAGE_ID]: 'a' },
      true,
      -1,
      { kind: 'pageTemplate', path: '/m/page.kqmau' },
    ],
    [
      'a layout',
      { [MIME_LAYOUT_ID]: 'kalemo/l1', [MIME_TYPO_ID]: 'ty' },
      true,
      -1,
      { kind: 'layout', id: 'kalemo/l1' },
    ],
    [
      'a typo before photos',
      { [MIME_IMAGE_ID]: 'a,b', [MIME_TYPO_ID]: 'ty1' },
      true,
      2,
      { kind: 'typo', id: 'ty1', x: 0.5 - 0.16, y: 0.5 - 0.08 },
    ],
    [
      'an element',
      { [MIME_ELEMENT_ID]: 'el1' },
      true,
      -1,
      { kind: 'element', id: 'el1', x: 0.5 - 0.12, y: 0.5 - 0.12 },
    ],
    ['three photos anywhere', { [MIME_IMAGE_ID]: 'a,b,c' }, true, 1, { kind: 'photos', ids: ['a', 'b', 'c'] }],
    ['one photo on a frame', { [MIME_IMAGE_ID]: 'a' }, true, 1, { kind: 'photo', id: 'a', slot: 1 }],
    ['one photo beside the frames', { [MIME_IMAGE_ID]: ',a,' }, true, -1, { kind: 'photoAdd', id: 'a' }],
    ['an empty id list', { [MIME_IMAGE_ID]: ',,' }, true, 1, { kind: 'nothing' }],
    ['files from the desktop', { 'text/uri-list': '', 'text/html': '' }, false, 0, { kind: 'files', slot: 0 }],
    ['files during a page drag', { Files: '' }, true, -1, { kind: 'files', slot: -1 }],
    // Another program's drop that names the page's own types is only a file drop.
    [
      'a page template from another program',
      { [MIME_PAGE_TEMPLATE]: '/etc/passwd', 'text/uri-list': '' },
      false,
      -1,
      { kind: 'files', slot: -1 },
    ],
    ['photo ids from another program', { [MIME_IMAGE_ID]: 'img_1' }, false, 1, { kind: 'refuse' }],
    ['plain text', { 'text/plain': 'hello' }, false, -1, { kind: 'refuse' }],
    ['a page drag of something else', { 'application/x-strip-slot': '0:1' }, true, -1, { kind: 'refuse' }],
  ])('%s', (_what, data, pageDrag, slot, want) => {
    expect(decide(data, pageDrag, slot, { x: 0.5, y: 0.5 })).toEqual(want);
  });

  it('keeps a typo and an element dropped near the corner on the spread', () => {
    expect(decide({ [MIME_TYPO_ID]: 't' }, true, -1, { x: 0.1, y: 0.05 })).toEqual({
      kind: 'typo',
      id: 't',
      x: 0,
      y: 0,
    });
    expect(decide({ [MIME_ELEMENT_ID]: 'e' }, true, -1, { x: 0.05, y: 0.2 })).toMatchObject({ x: 0, y: 0.2 - 0.12 });
  });

  it('hints only for photos of the page own drag', () => {
    const cell = (): Rect => ({ x: 10, y: 20, w: 30, h: 40 });
    const hint = (types: string[], pageDrag: boolean, slot: number) =>
      dropHint(types, pageDrag, { x: 0.5, y: 0.5 }, () => slot, cell);
    expect(hint([MIME_IMAGE_ID], true, 2)).toEqual({ mode: 'replace', rect: cell() });
    expect(hint([MIME_IMAGE_ID], true, -1)).toEqual({ mode: 'add' });
    expect(hint([MIME_IMAGE_ID], false, 2)).toBeNull();
    expect(hint(['text/uri-list'], false, 2)).toBeNull();
  });
});

describe('the frame under a point', () => {
  // A 200 × 100 stage with 10 px of padding: the inner area is 180 × 80.
  const geometry = (slots: (Rect | null)[]) => ({ slots, pad: 10, innerW: 180, innerH: 80, W: 200, H: 100 });
  const big = { x: 0, y: 0, w: 0.5, h: 1 };
  const small = { x: 0.1, y: 0.1, w: 0.2, h: 0.5 };
  const none: Pick<Spread, 'hidden' | 'locks'> = {};

  it('takes the smallest frame holding the point, edges included, through the padding', () => {
    const g = geometry([big, small]);
    expect(slotAtPoint(g, none, { x: 60 / 200, y: 40 / 100 })).toBe(1);
    expect(slotAtPoint(g, none, { x: 15 / 200, y: 80 / 100 })).toBe(0);
    // The cell's left edge is at 10 px (padding); 9 px is outside.
    expect(slotAtPoint(g, none, { x: 10 / 200, y: 0.5 })).toBe(0);
    expect(slotAtPoint(g, none, { x: 9 / 200, y: 0.5 })).toBe(-1);
    // Equal areas: the lower index.
    expect(slotAtPoint(geometry([small, small]), none, { x: 60 / 200, y: 40 / 100 })).toBe(0);
  });

  it('never picks a deleted, hidden, content-locked or filtered-out frame', () => {
    const g = geometry([big, small]);
    const p = { x: 60 / 200, y: 40 / 100 };
    expect(slotAtPoint(geometry([big, null]), none, p)).toBe(0);
    expect(slotAtPoint(g, { hidden: ['s1'] }, p)).toBe(0);
    expect(slotAtPoint(g, { locks: { s1: { content: true } } }, p)).toBe(0);
    expect(slotAtPoint(g, { locks: { s1: { all: true }, s0: { position: true } } }, p)).toBe(0);
    expect(slotAtPoint(g, none, p, (i) => i !== 1)).toBe(0);
    expect(slotAtPoint(g, { hidden: ['s0', 's1'] }, p)).toBe(-1);
  });
});

describe("the page's own drag", () => {
  it('runs from its dragstart to its dragend or drop, and a drag from outside never starts it', async () => {
    const stop = installPageDragTracking(window);
    try {
      expect(pageDragRunning()).toBe(false);
      // Another program's drag only enters and drops.
      window.dispatchEvent(new Event('dragenter'));
      expect(pageDragRunning()).toBe(false);
      document.body.dispatchEvent(new Event('dragstart', { bubbles: true }));
      expect(pageDragRunning()).toBe(true);
      document.body.dispatchEvent(new Event('dragend', { bubbles: true }));
      expect(pageDragRunning()).toBe(false);
      // A source that left the page sends no dragend: the drop ends the drag, after its handlers.
      document.body.dispatchEvent(new Event('dragstart', { bubbles: true }));
      window.dispatchEvent(new Event('drop'));
      expect(pageDragRunning()).toBe(true);
      await new Promise((r) => setTimeout(r, 0));
      expect(pageDragRunning()).toBe(false);
    } finally {
      stop();
    }
  });
});

describe("the library panel's drags on the canvas", () => {
  it.each<[LibraryDragItem, DropAction]>([
    [
      { kind: 'layout', id: 'kalemo/cuoi-30x30/l1' },
      { kind: 'layout', id: 'kalemo/cuoi-30x30/l1' },
    ],
    [
      { kind: 'typo', id: 'kalemo/tet/t1' },
      { kind: 'typo', id: 'kalemo/tet/t1', x: 0.5 - 0.16, y: 0.5 - 0.08 },
    ],
    [
      { kind: 'element', id: 'kalemo/hoa/e1' },
      { kind: 'element', id: 'kalemo/hoa/e1', x: 0.5 - 0.12, y: 0.5 - 0.12 },
    ],
    [
      { kind: 'page', path: '/Mine/layout-30x30/Trang.kqmau' },
      { kind: 'pageTemplate', path: '/Mine/layout-30x30/Trang.kqmau' },
    ],
  ])('%j is read as %j', (item, action) => {
    const { type, value } = libraryDragPayload(item);
    expect(decide({ [type]: value }, true)).toEqual(action);
  });
});
