import { describe, expect, it } from 'vitest';
import type { SlotTransform } from '../album/model';
import {
  activeEffects,
  blurRadiusPx,
  borderWidthPx,
  cornerRadiusPx,
  effectivePpi,
  lowPpiColor,
  panAfterDrag,
  placePhotoInSlot,
  type PhotoPlacement,
  zoomAfterWheel,
} from './slotPlacement';
import { gradientMaskFill } from './gradientMask';

const box = { x: 10, y: 20, w: 200, h: 100 };

describe('a photo in its frame', () => {
  it.each<[string, SlotTransform, Partial<PhotoPlacement>]>([
    ['cover, centred', {}, { cx: 110, cy: 70, w: 200, h: 200, ox: 0, oy: 50 }],
    ['cover, panned to the top edge', { panY: 1 }, { cy: 120 }],
    ['pan beyond 1 counts as 1', { panY: -4 }, { cy: 20 }],
    ['contain', { fit: 'contain' }, { w: 100, h: 100, ox: 0, oy: 0 }],
    ['contain at zoom 3', { fit: 'contain', zoom: 3, panX: 1 }, { w: 300, ox: 50, cx: 160 }],
    ['turned a quarter with flips', { rot: 90, flipH: true }, { rotation: 90, scaleX: -1, scaleY: 1 }],
  ])('%s', (_name, t, expected) => {
    expect(placePhotoInSlot(400, 400, box, t)).toMatchObject(expected);
  });

  it('swaps the sides of a photo turned by a quarter', () => {
    // 300 × 100 turned stands 100 wide and 300 high: cover of 200 × 100 scales by 2.
    const p = placePhotoInSlot(300, 100, box, { rot: 270 })!;
    expect(p.scale).toBe(2);
    expect(p.w).toBe(600);
    expect(p.ox).toBe(0);
    expect(p.oy).toBe(250);
  });

  it.each([
    [0, 100],
    [100, 0],
    [-1, 100],
  ])('draws no photo of %s × %s', (w, h) => {
    expect(placePhotoInSlot(w, h, box, {})).toBeNull();
    expect(effectivePpi(96, w, h, box, {})).toBeNull();
  });

  it.each([
    [1, 762, null],
    [5, 152.4, '#f59e0b'],
    [6, 127, '#ef4444'],
  ])('a 6000 × 4000 photo 20 cm wide at zoom %s has %s ppi', (zoom, ppi, color) => {
    const stagePpi = 96;
    const w = (20 / 2.54) * stagePpi;
    const got = effectivePpi(stagePpi, 6000, 4000, { x: 0, y: 0, w, h: w / 2 }, { zoom })!;
    expect(got).toBeCloseTo(ppi, 6);
    expect(lowPpiColor(got)).toBe(color);
  });

  it('shows no resolution without a print size', () => {
    expect(effectivePpi(undefined, 6000, 4000, box, {})).toBeNull();
  });

  it('pans within the overflow and keeps an axis without overflow centred', () => {
    expect(panAfterDrag({ panX: 0.5, panY: 0.5 }, 25, -200, 50, 0)).toEqual({ panX: 1, panY: 0 });
    expect(panAfterDrag({ panX: 0, panY: 0 }, -10, 10, 40, 20)).toEqual({ panX: -0.25, panY: 0.5 });
  });

  it.each([
    [1, 100, 1],
    [1, -100, 1.1],
    [6, -100, 6],
    [2, 100, 1.8],
    [undefined, -1, 1.1],
  ])('the wheel takes zoom %s with deltaY %s to %s', (zoom, deltaY, expected) => {
    expect(zoomAfterWheel(zoom, deltaY)).toBeCloseTo(expected, 9);
  });

  it('takes the border from the photo in points, else the album', () => {
    expect(borderWidthPx({ borderPt: 2 }, 1.5, 7)).toBe(3);
    expect(borderWidthPx({ borderPt: 2 }, 0, 7)).toBe(7);
    expect(borderWidthPx({}, 1.5, 7)).toBe(7);
  });

  it('keeps the corner radius within half the smaller side', () => {
    expect(cornerRadiusPx({ radiusPt: 10 }, 2, 200, 100)).toBe(20);
    expect(cornerRadiusPx({ radiusPt: 100 }, 2, 200, 100)).toBe(50);
    expect(cornerRadiusPx({}, 2, 200, 100)).toBe(0);
  });

  it('lists the active effects in the order they run', () => {
    expect(activeEffects({ grain: { amount: 0.5 }, blur: 0.2, contrast: 10, bw: { on: true } })).toEqual([
      'bw',
      'brighten',
      'contrast',
      'blur',
      'grain',
    ]);
    expect(activeEffects({ grain: { amount: 0.001 }, bw: { on: false }, blur: 0 })).toEqual([]);
    expect(blurRadiusPx({ blur: 0.001 }, 200, 100)).toBe(1);
    expect(blurRadiusPx({ blur: 0.5 }, 200, 100)).toBe(6);
  });
});

describe('the gradient mask fill', () => {
  it.each([
    ['down', { x: 0, y: 0 }, { x: 0, y: 50 }],
    [undefined, { x: 0, y: 0 }, { x: 0, y: 50 }],
    ['up', { x: 0, y: 50 }, { x: 0, y: 0 }],
    ['right', { x: 0, y: 0 }, { x: 100, y: 0 }],
    ['left', { x: 100, y: 0 }, { x: 0, y: 0 }],
  ] as const)('runs %s', (dir, from, to) => {
    const fill = gradientMaskFill({ dir, start: 0.2, end: 0.6 }, 100, 50);
    expect(fill.fillLinearGradientStartPoint).toEqual(from);
    expect(fill.fillLinearGradientEndPoint).toEqual(to);
    expect(fill.fillLinearGradientColorStops).toEqual([
      0,
      'rgba(0,0,0,1)',
      0.2,
      'rgba(0,0,0,1)',
      0.6,
      'rgba(0,0,0,0)',
      1,
      'rgba(0,0,0,0)',
    ]);
  });

  it('fades radially over half the diagonal and keeps the end after the start', () => {
    const fill = gradientMaskFill({ dir: 'radial', start: 0.9, end: 0.1 }, 60, 80);
    expect(fill.fillRadialGradientEndRadius).toBe(50);
    expect(fill.fillRadialGradientColorStops?.[4]).toBeCloseTo(0.901, 9);
  });
});
