import { describe, expect, it } from 'vitest';
import {
  backgroundChange,
  backgroundSideAt,
  bandOf,
  marqueeHits,
  marqueeSelection,
  wheelStepper,
  wheelZoom,
} from './canvasGestures';

describe('the wheel rule', () => {
  it.each([
    [
      'two small scrolls change nothing, a third steps once',
      [
        [15, 0],
        [15, 10],
        [15, 20],
      ],
      [0, 0, 1],
    ],
    ['upwards steps back', [[-40, 0]], [-1]],
    [
      'events in the next 250 ms are ignored, not added up',
      [
        [45, 0],
        [45, 100],
        [45, 249],
        [30, 250],
        [10, 260],
      ],
      [1, 0, 0, 0, 1],
    ],
    [
      'the sum carries over between gestures',
      [
        [30, 0],
        [-10, 5000],
        [25, 9000],
      ],
      [0, 0, 1],
    ],
    [
      'a delta that is not a number is ignored',
      [
        [Number.NaN, 0],
        [40, 1],
      ],
      [0, 1],
    ],
  ])('%s', (_, events, steps) => {
    const step = wheelStepper();
    expect(events.map(([d, t]) => step(d, t))).toEqual(steps);
  });

  it.each([
    [1, -100, 1.12],
    [1, 100, 1],
    [4, -1, 4],
    [2, 1, 2 / 1.12],
    [6, 1, 4], // after "100%" above 4 the wheel brings the zoom back into range
    [0.25, -1, 1],
    [Number.NaN, -1, 1.12],
  ])('Ctrl+wheel from %d by %d gives %d', (zoom, delta, want) => {
    expect(wheelZoom(zoom, delta)).toBeCloseTo(want, 9);
  });
});

describe('the marquee', () => {
  const boxes: Record<string, { x: number; y: number; w: number; h: number }> = {
    s0: { x: 0, y: 0, w: 100, h: 100 },
    s1: { x: 200, y: 0, w: 100, h: 100 },
    eA: { x: 150, y: 150, w: 20, h: 20 },
  };
  const bounds = (key: string) => boxes[key] ?? null;
  const keys = ['s0', 's1', 'eA', 'sGone'];

  it.each([
    ['a band over both frames', bandOf({ x: 250, y: 50 }, { x: 50, y: 10 }), ['s0', 's1']],
    ['a band that touches an edge only', { x: 100, y: 0, w: 50, h: 50 }, []],
    ['a band around the element', { x: 140, y: 140, w: 40, h: 40 }, ['eA']],
  ])('%s hits %j', (_, band, hits) => {
    expect(marqueeHits(band, keys, bounds)).toEqual(hits);
  });

  it.each([
    [['s0', 's1'], false, ['t0'], { kind: 'multi', keys: ['s0', 's1'] }],
    [['eA'], false, [], { kind: 'single', key: 'eA' }],
    [[], false, ['t0'], { kind: 'none' }],
    [['s0', 't0'], true, ['t0'], { kind: 'multi', keys: ['t0', 's0'] }],
    [['s0'], true, [], { kind: 'multi', keys: ['s0'] }],
    [[], true, ['t0'], { kind: 'none' }],
  ])('hits %j with the modifier %s on %j select %j', (hits, modifier, multiSel, result) => {
    expect(marqueeSelection(hits, modifier, multiSel)).toEqual(result);
  });
});

describe('the background side', () => {
  it.each([
    [0.3, 'left'],
    [0.4399, 'left'],
    [0.44, 'both'],
    [0.5, 'both'],
    [0.56, 'both'],
    [0.5601, 'right'],
    [0.9, 'right'],
  ] as const)('a double click at %d of the width edits %s', (f, side) => {
    expect(backgroundSideAt(f)).toBe(side);
  });

  it.each([
    ['both', { color: '#123456', split: false }],
    ['left', { color: '#123456', colorB: '#bbbbbb', split: true }],
    ['right', { color: '#aaaaaa', colorB: '#123456', split: true }],
  ] as const)('a new colour on %s changes %j', (side, change) => {
    expect(backgroundChange(side, '#123456', { color: '#aaaaaa', colorB: '#bbbbbb' })).toEqual(change);
  });
});
