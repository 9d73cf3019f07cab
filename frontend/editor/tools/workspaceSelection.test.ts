import { afterEach, expect, it, vi } from 'vitest';
vi.mock('../../album/catalog', () => import('../../album/testCatalog'));
import { album, loadLayeredAlbum } from '../../album/testSpreads';
import { frameSelect, type ClickScene } from './workspaceSelection';

const scene: ClickScene = { paintOrder: [], hidden: new Set(), bounds: () => null, hasPhoto: () => true };
const released = { point: { x: 0, y: 0 }, alt: false };

afterEach(() => vi.useRealTimers());

it('toggles a frame once per modifier click, however late a busy page handles its release', () => {
  vi.useFakeTimers();
  loadLayeredAlbum({ selectedSlot: 0, spreadSelected: true });
  for (const want of [['s0', 's1'], ['s0'], ['s0', 's1']]) {
    frameSelect(1, true, null, scene);
    vi.advanceTimersByTime(400);
    frameSelect(1, true, released, scene);
    expect(album().multiSel).toEqual(want);
    vi.advanceTimersByTime(400);
  }
  // A click whose press toggled another frame is a toggle of its own.
  frameSelect(0, true, null, scene);
  vi.advanceTimersByTime(400);
  frameSelect(1, true, released, scene);
  expect(album().multiSel).toEqual([]);
});
