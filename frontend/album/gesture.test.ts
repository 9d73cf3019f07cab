import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { beginColorDrag, colorDragActive, endColorDrag } from './colorDrag';
import { beginGesture } from './gesture';
import { clearUndoHistory, installUndoHistory, undoAlbum } from './history';
import { clearFixtureTemplates } from './testCatalog';
import { useAlbum } from './store';
import { album, loadLayeredAlbum, testPhoto } from './testSpreads';

let stop: () => void;
beforeEach(() => {
  vi.useFakeTimers();
  clearFixtureTemplates();
  loadLayeredAlbum();
  stop = installUndoHistory();
  clearUndoHistory();
});
afterEach(() => {
  stop();
  while (colorDragActive()) endColorDrag();
  vi.useRealTimers();
});

const liveResize = () => {
  for (const w of [0.2, 0.25, 0.3]) {
    album().setSlotRect(3, { x: 0.1, y: 0.1, w, h: 0.3 });
    vi.advanceTimersByTime(500);
  }
};

const moveFrame = () => album().setSlotRect(3, { x: 0.5, y: 0.5, w: 0.1, h: 0.1 });

describe('a gesture', () => {
  it('released, takes its live writes and its last write as one undo step', () => {
    const spreads = album().spreads;
    const gesture = beginGesture();
    liveResize();
    gesture.finish(() => album().setSlotRect(3, { x: 0.2, y: 0.1, w: 0.3, h: 0.3 }));
    expect(colorDragActive()).toBe(false);
    expect(album().spreads[0].slotRects![3]).toMatchObject({ x: 0.2, w: 0.3 });
    expect(undoAlbum()).toBe(true);
    expect(album().spreads).toBe(spreads);
    expect(undoAlbum()).toBe(false);
  });

  it('cancelled, leaves the album as it was, records no step and balances the counter', () => {
    const spreads = album().spreads;
    const onEnd = vi.fn();
    const gesture = beginGesture(onEnd);
    liveResize();
    expect(album().spreads).not.toBe(spreads);
    gesture.cancel();
    expect(album().spreads).toBe(spreads);
    expect(colorDragActive()).toBe(false);
    expect(onEnd).toHaveBeenCalledOnce();
    expect(undoAlbum()).toBe(false);
  });

  it('keeps photos that arrived while it ran', () => {
    const gesture = beginGesture();
    album().setSlotRect(3, { x: 0.3, y: 0.1, w: 0.2, h: 0.3 });
    const images = [...album().images, testPhoto('p9')];
    useAlbum.setState({ images }); // as an import finishing mid-gesture leaves it
    gesture.cancel();
    expect(album().images).toBe(images);
    expect(album().spreads[0].slotRects![3].x).toBe(0.1);
  });

  it.each([
    ['finished twice', (g: ReturnType<typeof beginGesture>) => (g.finish(), g.finish(moveFrame))],
    ['cancelled after its release', (g: ReturnType<typeof beginGesture>) => (g.finish(), g.cancel())],
    ['released after a cancel', (g: ReturnType<typeof beginGesture>) => (g.cancel(), g.finish(moveFrame))],
  ])('ends once when %s, leaving other gestures running', (_, end) => {
    beginColorDrag(); // another gesture, say a colour drag, still held
    const spreads = album().spreads;
    const gesture = beginGesture();
    end(gesture);
    expect(gesture.running).toBe(false);
    expect(colorDragActive()).toBe(true);
    endColorDrag();
    expect(colorDragActive()).toBe(false);
    expect(album().spreads).toBe(spreads);
  });
});
