import { describe, expect, it } from 'vitest';
import { coverFlowPlacement, slideRenderOrder, slideStep, slideWheel } from './slidePlan';

describe('the order of renders', () => {
  it('renders the shown spread, then its neighbours outwards, left first', () => {
    // Spread 5 of 10 is index 4.
    expect(slideRenderOrder(4, 10, () => false)).toEqual([4, 3, 5, 2, 6]);
  });

  it('stepping on renders only what is not there yet', () => {
    const done = new Set([4, 3, 5, 2, 6]);
    expect(slideRenderOrder(5, 10, (i) => done.has(i))).toEqual([7]);
  });

  it('leaves out indices outside the album', () => {
    expect(slideRenderOrder(0, 2, () => false)).toEqual([0, 1]);
    expect(slideRenderOrder(0, 0, () => false)).toEqual([]);
  });
});

describe('stepping', () => {
  it('stops at both ends', () => {
    expect(slideStep(0, -1, 5)).toBe(0);
    expect(slideStep(4, 1, 5)).toBe(4);
    expect(slideStep(2, 1, 5)).toBe(3);
  });

  it('steps once for two notches of 30 and ignores notches for 250 ms after', () => {
    let wheel = { sum: 0, lockedUntil: 0 };
    let r = slideWheel(wheel, 30, 1000);
    expect(r.step).toBe(0);
    r = slideWheel(r.wheel, 30, 1010);
    expect(r.step).toBe(1);
    wheel = r.wheel;
    expect(slideWheel(wheel, 100, 1200).step).toBe(0);
    expect(slideWheel(wheel, -100, 1261).step).toBe(-1);
  });
});

describe('the cover flow', () => {
  it.each([
    [0, { visible: true, clickable: false, transform: 'none', opacity: 1, dimmed: false, z: 100 }],
    [
      1,
      {
        visible: true,
        clickable: true,
        opacity: 0.5,
        dimmed: true,
        z: 99,
        transform: 'translateX(52%) translateZ(-180px) rotateY(-34deg) scale(0.88)',
      },
    ],
    [
      -2,
      {
        visible: true,
        clickable: true,
        opacity: 0.5,
        dimmed: true,
        z: 98,
        transform: 'translateX(-78%) translateZ(-360px) rotateY(34deg) scale(0.76)',
      },
    ],
    [3, { visible: false, clickable: false, transform: 'none', opacity: 0, dimmed: false, z: 97 }],
  ])('offset %i', (o, placement) => {
    expect(coverFlowPlacement(o)).toEqual(placement);
  });
});
