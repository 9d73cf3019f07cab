import { describe, expect, it } from 'vitest';
import { differenceBox, grownBox } from './layerThumb';

// A width × height RGBA picture of one grey, with some pixels painted.
function picture(width: number, height: number, painted: [x: number, y: number, rgb: number[]][] = []) {
  const data = new Uint8ClampedArray(width * height * 4).fill(200);
  for (const [x, y, rgb] of painted) data.set(rgb, (y * width + x) * 4);
  return data;
}

describe('the box of differing pixels', () => {
  it('bounds every pixel whose channels differ by more than 24 in sum', () => {
    const base = picture(10, 8);
    const changed = picture(10, 8, [
      [2, 3, [210, 210, 205]], // 25: differs
      [7, 1, [190, 200, 200]], // 10: the same
      [6, 6, [0, 0, 0]],
    ]);
    expect(differenceBox(base, changed, 10, 8)).toEqual({ x: 2, y: 3, w: 5, h: 4 });
  });

  it('is none when no pixel differs beyond the threshold, a sum of exactly 24 included', () => {
    expect(differenceBox(picture(4, 4), picture(4, 4, [[1, 1, [208, 208, 208]]]), 4, 4)).toBeNull();
    expect(differenceBox(picture(4, 4), picture(4, 4), 4, 4)).toBeNull();
  });

  it('ignores a change of the alpha channel alone', () => {
    const changed = picture(3, 3);
    changed[3] = 0;
    expect(differenceBox(picture(3, 3), changed, 3, 3)).toBeNull();
  });
});

describe('the grown box', () => {
  it.each([
    // 2 % of 1000 is 20 on each side.
    [{ x: 100, y: 100, w: 50, h: 10 }, 1000, 500, { x: 80, y: 80, w: 90, h: 50 }],
    // Kept inside the picture.
    [{ x: 5, y: 490, w: 990, h: 10 }, 1000, 500, { x: 0, y: 470, w: 1000, h: 30 }],
    // 2 % of 130 is 2.6, rounded to 3.
    [{ x: 10, y: 10, w: 1, h: 1 }, 60, 130, { x: 7, y: 7, w: 7, h: 7 }],
  ])('of %j in %i × %i is %j', (box, width, height, grown) => {
    expect(grownBox(box, width, height)).toEqual(grown);
  });
});
