import { describe, expect, it } from 'vitest';
import type { Rect } from '../../album/model';
import {
  distanceBadges,
  snapDrawn,
  snapMove,
  snapResize,
  snapTargets,
  SNAP_GROUP_KEY,
  type SnapScene,
} from './snapping';

// A 1000 × 500 stage whose layers are given as boxes by key.
function scene(boxes: Record<string, Rect>, over: Partial<SnapScene> = {}): SnapScene {
  return {
    W: 1000,
    H: 500,
    gap: 0,
    halfBorder: 0,
    pxPerCm: 10,
    pages: 2,
    guides: { v: [], h: [] },
    keys: Object.keys(boxes),
    hidden: new Set(),
    bounds: (k) => boxes[k] ?? null,
    snapBox: (k) => boxes[k] ?? null,
    multiSel: [],
    selectedSlot: null,
    altHeld: false,
    ...over,
  };
}

const box = (x: number, y: number, w: number, h: number): Rect => ({ x, y, w, h });

describe('snapTargets', () => {
  it('lists page lines, ruler guides, layer lines and gap targets in that order', () => {
    const s = scene(
      { s0: box(100, 100, 200, 100), s1: box(500, 300, 100, 100), t0: box(700, 50, 50, 20) },
      {
        gap: 8,
        guides: { v: [0.1], h: [] },
      },
    );
    const { xs, ys } = snapTargets(s, 's1', 2);
    expect(xs.map((t) => [t.p, t.page ?? false, t.side ?? ''])).toEqual([
      [0, true, ''],
      [250, true, ''],
      [500, true, ''],
      [750, true, ''],
      [1000, true, ''],
      [100, true, ''],
      [100, false, ''],
      [200, false, ''],
      [300, false, ''],
      [700, false, ''],
      [725, false, ''],
      [750, false, ''],
      [90, false, 'lo'],
      [310, false, 'hi'],
    ]);
    expect(ys.slice(-2)).toEqual([
      { p: 90, side: 'lo' },
      { p: 210, side: 'hi' },
    ]);
  });

  it.each([
    ['a text move', 'a1', 8, 0],
    ['a frame move without a gap', 's1', 0, 0],
    ['a frame move with a gap under 0.5 px', 's1', 0.5, 0],
    ['a frame move with a gap', 's1', 8, 2],
  ])('gives %s (gap %d) %d gap targets per axis', (_, moving, gap, count) => {
    const s = scene({ s0: box(0, 0, 10, 10), s1: box(50, 50, 10, 10), a1: box(80, 80, 5, 5) }, { gap });
    expect(snapTargets(s, moving).xs.filter((t) => t.side)).toHaveLength(count);
  });

  it('skips hidden layers and the moving ones', () => {
    const s = scene(
      { s0: box(111, 0, 10, 10), t0: box(222, 0, 10, 10), a1: box(333, 0, 10, 10) },
      {
        hidden: new Set(['t0']),
      },
    );
    const ps = snapTargets(s, ['a1']).xs.map((t) => t.p);
    expect(ps).toContain(111);
    expect(ps).not.toContain(222);
    expect(ps).not.toContain(333);
  });
});

describe('snapMove', () => {
  it.each([
    // left edge 6 px right of the quarter line snaps; 6.5 px does not
    [256, 250, [250]],
    [256.5, 256.5, []],
    [244, 250, [250]],
  ])('moves a text at x %d to %d', (x, want, guides) => {
    const r = snapMove(scene({}), box(x, 100, 30, 17), 'a1');
    expect(r.x).toBe(want);
    expect(r.v.map((t) => t.p)).toEqual(guides);
  });

  // Frame s0 ends at 300: with a gap of 8 the moving frame's left edge wants 308.
  // A plain line (a thin text) lies 5 px right of the moving frame's right edge.
  it.each([
    ['a gap target 7 px away (score 4) beats the line (score 5)', 315, 308, 'hi'],
    ['a gap target 9 px away (score 6) loses to the line', 317, 322, undefined],
  ])('%s', (_, left, want, side) => {
    const line = left + 95 + 5;
    const boxes = { s0: box(100, 400, 200, 50), a1: box(line, 0, 0, 10) };
    const r = snapMove(scene(boxes, { gap: 8 }), box(left, 100, 95, 50), 's1');
    expect(r.x).toBe(want);
    expect(r.v[0].side).toBe(side);
  });

  it('keeps the first of equal scores: the left edge before the centre', () => {
    // Left edge 3 px from 250; centre 3 px from 300.
    const r = snapMove(scene({ a2: box(300, 0, 0, 10) }), box(253, 100, 88, 10), 'a1');
    expect(r.x).toBe(250);
  });

  it('does nothing and shows no guides while Alt is held', () => {
    expect(snapMove(scene({}, { altHeld: true }), box(252, 252, 10, 10), 'a1')).toEqual({
      x: 252,
      y: 252,
      v: [],
      h: [],
    });
  });

  it('brings the border in for a single frame, not for a group', () => {
    const s = scene({}, { halfBorder: 4 });
    // The frame's visible edge is 4 px inside its box.
    expect(snapMove(s, box(250, 100, 80, 40), 's0').x).toBe(246);
    expect(snapMove(s, box(250, 100, 80, 40), ['s0', 's1']).x).toBe(250);
  });
});

describe('snapResize', () => {
  it('moves the low edge onto a line and keeps the high edge', () => {
    const r = snapResize(scene({}), box(254, 100, 100, 100), 's0');
    expect(r.rect).toEqual({ x: 250, y: 100, w: 104, h: 100 });
    expect(r.v.map((t) => t.p)).toEqual([250]);
  });

  it('moves both edges, the low one first', () => {
    const r = snapResize(scene({}), box(252, 122, 246, 100), 's0');
    expect(r.rect.x).toBe(250);
    expect(r.rect.w).toBe(250);
    expect(r.rect.y).toBe(125);
    expect(r.v.map((t) => t.p)).toEqual([250, 500]);
  });

  it('keeps a frame at least 24 px wide', () => {
    const r = snapResize(scene({}), box(246, 100, 8, 100), 's0');
    // the high edge at 254 snaps to 250, leaving 4 px
    expect(r.rect.w).toBe(24);
  });

  it('returns the rectangle as it is while Alt is held', () => {
    const rect = box(252, 122, 246, 100);
    expect(snapResize(scene({}, { altHeld: true }), rect, 's0')).toEqual({ rect, v: [], h: [] });
  });
});

describe('snapDrawn', () => {
  it.each([
    [256.9, 250],
    [257, 257],
  ])('snaps a drawn frame at x %d to %d', (x, want) => {
    expect(snapDrawn(scene({}), box(x, 100, 100, 100)).x).toBe(want);
  });

  it('keeps a left edge that lies on a line and changes the width', () => {
    expect(snapDrawn(scene({}), box(250, 100, 247, 100))).toEqual({ x: 250, y: 100, w: 250, h: 100 });
  });

  it('slides the frame when only its right edge is near a line', () => {
    expect(snapDrawn(scene({}), box(210, 100, 287, 100)).x).toBe(213);
  });

  it('keeps the drawn size when snapping would leave 24 px or less', () => {
    expect(snapDrawn(scene({}), box(240, 100, 30, 100)).w).toBe(30);
  });

  it('ignores Alt', () => {
    expect(snapDrawn(scene({}, { altHeld: true }), box(254, 100, 100, 100)).x).toBe(250);
  });
});

describe('distanceBadges', () => {
  it('measures the gaps above, below and beside a box on its own page', () => {
    const boxes = {
      s0: box(100, 50, 100, 100), // above
      s1: box(100, 250, 100, 100), // the measured one
      s2: box(300, 270, 50, 50), // beside
      s3: box(600, 250, 100, 100), // right page
    };
    const badges = distanceBadges(scene(boxes), boxes.s1, 's1');
    expect(badges).toEqual([
      { left: 150, top: 200, text: '10,0', line: { x1: 150, y1: 150, x2: 150, y2: 250 } },
      { left: 250, top: 295, text: '10,0', line: { x1: 200, y1: 295, x2: 300, y2: 295 } },
    ]);
  });

  it.each([
    [2, []],
    [15, ['1,5']],
  ])('a gap of %d px shows %j', (gap, texts) => {
    const boxes = { a1: box(100, 100, 50, 50), a2: box(150 + gap, 100, 50, 50) };
    expect(distanceBadges(scene(boxes), boxes.a1, 'a1').map((b) => b.text)).toEqual(texts);
  });

  it('leaves hidden layers and the group out, and needs a scale', () => {
    const boxes = { a1: box(100, 100, 50, 50), a2: box(200, 100, 50, 50), a3: box(300, 100, 50, 50) };
    expect(distanceBadges(scene(boxes, { hidden: new Set(['a2']) }), boxes.a1, 'a1').map((b) => b.text)).toEqual([
      '15,0',
    ]);
    const group = distanceBadges(scene(boxes, { multiSel: ['a1', 'a2'] }), box(100, 100, 150, 50), SNAP_GROUP_KEY);
    expect(group.map((b) => b.text)).toEqual(['5,0']);
    expect(distanceBadges(scene(boxes, { pxPerCm: null }), boxes.a1, 'a1')).toEqual([]);
    expect(distanceBadges(scene(boxes), null, 'a1')).toEqual([]);
  });

  it('sees both pages as one on a single-page spread', () => {
    const boxes = { a1: box(400, 100, 50, 50), a2: box(600, 100, 50, 50) };
    expect(distanceBadges(scene(boxes), boxes.a1, 'a1')).toEqual([]);
    expect(distanceBadges(scene(boxes, { pages: 1 }), boxes.a1, 'a1').map((b) => b.text)).toEqual(['15,0']);
  });

  it('measures a frame inside its border', () => {
    const boxes = { s0: box(100, 100, 50, 50), a1: box(170, 100, 50, 50) };
    expect(distanceBadges(scene(boxes, { halfBorder: 5 }), boxes.s0, 's0').map((b) => b.text)).toEqual(['2,5']);
  });
});
