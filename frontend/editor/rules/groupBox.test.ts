import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../album/catalog', () => import('../../album/testCatalog'));
import { colorDragActive } from '../../album/colorDrag';
import { beginGesture } from '../../album/gesture';
import { clearUndoHistory, installUndoHistory, undoAlbum } from '../../album/history';
import { frameRectOf } from '../../album/layerBoxes';
import { clearFixtureTemplates } from '../../album/testCatalog';
import { album, loadLayeredAlbum } from '../../album/testLayers';
import {
  cornerScale,
  edgeStretch,
  groupBounds,
  groupMove,
  moveGroupChange,
  releasedMove,
  scaleGroupChange,
  type GroupBounds,
} from './groupBox';

const G: GroupBounds = { l: 100, t: 50, r: 300, b: 150 };
const STAGE = { W: 600, H: 300, pad: 30 };

describe('group bounds', () => {
  it.each([
    [
      'two boxes',
      [
        { x: 10, y: 20, w: 30, h: 40 },
        { x: 50, y: 5, w: 10, h: 10 },
      ],
      { l: 10, t: 5, r: 60, b: 60 },
    ],
    [
      'members without a box are left out',
      [{ x: 10, y: 20, w: 30, h: 40 }, null, { x: 0, y: 0, w: 5, h: 5 }],
      { l: 0, t: 0, r: 40, b: 60 },
    ],
    ['one box is no group', [{ x: 10, y: 20, w: 30, h: 40 }, null], null],
  ])('%s', (_, boxes, expected) => {
    expect(groupBounds(boxes)).toEqual(expected);
  });
});

describe('group move', () => {
  const snapToTen = (c: { x: number; y: number }) => ({ x: Math.round(c.x / 10) * 10, y: Math.round(c.y / 10) * 10 });
  it.each([
    ['a press that moved 2 px is a click', { dx: 2, dy: -2 }, false, { dx: 0, dy: 0 }],
    ['3 px moves, after snapping', { dx: 3, dy: 0 }, false, { dx: 0, dy: 0 }],
    ['6 px snaps to the next line', { dx: 6, dy: 1 }, false, { dx: 10, dy: 0 }],
    ['Alt never snaps', { dx: 6, dy: 1 }, true, { dx: 6, dy: 1 }],
  ])('%s', (_, travel, alt, expected) => {
    expect(releasedMove(G, travel, alt, snapToTen)).toEqual(expected);
  });

  it('hands the snapper the whole group moved by the travel', () => {
    const snap = vi.fn(() => ({ x: 140, y: 50 }));
    expect(groupMove(G, { dx: 37, dy: 4 }, false, snap)).toEqual({ dx: 40, dy: 0 });
    expect(snap).toHaveBeenCalledWith({ x: 137, y: 54, w: 200, h: 100 });
  });

  it.each([
    ['nothing written for 2 px', { dx: 2, dy: 1 }, null],
    [
      'frames in fractions inside the padding, the rest in fractions of the stage',
      { dx: 54, dy: -24 },
      { slot: { dx: 0.1, dy: -0.1 }, stage: { dx: 0.09, dy: -0.08 } },
    ],
  ])('%s', (_, move, expected) => {
    const change = moveGroupChange(move, STAGE);
    if (!expected) return expect(change).toBeNull();
    expect(change!.slot!.dx).toBeCloseTo(expected.slot.dx);
    expect(change!.slot!.dy).toBeCloseTo(expected.slot.dy);
    expect(change!.stage).toEqual(expected.stage);
  });
});

describe('group scale and stretch', () => {
  it.each([
    ['a corner dragged out to three times its distance scales by 3', 'se', { dx: 400, dy: 200 }, 3],
    ['the nw corner pulled in halfway', 'nw', { dx: 100, dy: 50 }, 0.5],
    ['a corner dropped onto its anchor gives the smallest factor', 'ne', { dx: -200, dy: 100 }, 0.1],
    ['through the anchor the factor is a distance, so the group never flips', 'sw', { dx: 400, dy: -200 }, 1],
  ] as const)('%s', (_, corner, travel, k) => {
    const s = cornerScale(G, corner, travel);
    expect(s.kx).toBeCloseTo(k);
    expect(s.ky).toBeCloseTo(k);
  });

  it.each([
    ['nw', { ax: 300, ay: 150 }],
    ['ne', { ax: 100, ay: 150 }],
    ['sw', { ax: 300, ay: 50 }],
    ['se', { ax: 100, ay: 50 }],
  ] as const)('the %s corner scales about the opposite one', (corner, anchor) => {
    expect(cornerScale(G, corner, { dx: 0, dy: 0 })).toMatchObject(anchor);
  });

  it.each([
    ['e', { dx: 100, dy: 40 }, { kx: 1.5, ky: 1, ax: 100, ay: 50 }],
    ['w', { dx: 100, dy: 0 }, { kx: 0.5, ky: 1, ax: 300, ay: 50 }],
    ['s', { dx: 0, dy: -50 }, { kx: 1, ky: 0.5, ax: 100, ay: 50 }],
    ['n', { dx: 0, dy: -100 }, { kx: 1, ky: 2, ax: 100, ay: 150 }],
    ['e', { dx: -5000, dy: 0 }, { kx: 0.1, ky: 1, ax: 100, ay: 50 }],
  ] as const)('the %s edge moved by %j stretches to %j', (edge, travel, expected) => {
    expect(edgeStretch(G, edge, travel)).toEqual(expected);
  });

  it('a group of no height stretches by 1', () => {
    expect(edgeStretch({ l: 0, t: 10, r: 50, b: 10 }, 's', { dx: 0, dy: 30 }).ky).toBe(1);
  });

  it.each([
    ['a factor of 1.004 is not written', { kx: 1.004, ky: 1, ax: 0, ay: 0 }, false, null],
    [
      'a stretch writes both factors and the anchor in both systems',
      { kx: 1.5, ky: 1, ax: 90, ay: 60 },
      false,
      { slot: { ox: 60 / 540, oy: 30 / 240 }, stage: { ox: 0.15, oy: 0.2 }, kx: 1.5, ky: 1 },
    ],
    [
      'a corner scale writes one factor',
      { kx: 2, ky: 2, ax: 30, ay: 30 },
      true,
      { slot: { ox: 0, oy: 0 }, stage: { ox: 0.05, oy: 0.1 }, k: 2 },
    ],
  ])('%s', (_, scale, uniform, expected) => {
    expect(scaleGroupChange(scale, STAGE, uniform)).toEqual(expected);
  });
});

describe('a group gesture on the album', () => {
  let stop: () => void;
  beforeEach(() => {
    vi.useFakeTimers();
    clearFixtureTemplates();
    loadLayeredAlbum({ multiSel: ['s0', 's1'] });
    stop = installUndoHistory();
    clearUndoHistory();
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });

  const frameX = (i: number) => frameRectOf(album().spreads[0], album().size, i)!.x;

  it('moves two selected frames together in one undo step', () => {
    const before = [frameX(0), frameX(1)];
    const spreads = album().spreads;
    const gesture = beginGesture();
    const bounds = { l: 0, t: 0, r: 390, b: 600 };
    // The live frames write nothing; the release writes once.
    for (const dx of [10, 30, 60]) groupMove(bounds, { dx, dy: 0 }, true);
    expect(album().spreads).toBe(spreads);
    const change = moveGroupChange(releasedMove(bounds, { dx: 60, dy: 0 }, true), { W: 600, H: 300, pad: 0 });
    gesture.finish(() => album().moveGroup(change!));
    expect(colorDragActive()).toBe(false);
    expect(frameX(0)).toBeCloseTo(before[0] + 0.1);
    expect(frameX(1)).toBeCloseTo(before[1] + 0.1);
    expect(undoAlbum()).toBe(true);
    expect([frameX(0), frameX(1)]).toEqual(before);
    expect(undoAlbum()).toBe(false);
  });
});
