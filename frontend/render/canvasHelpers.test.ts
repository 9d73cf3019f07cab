import { describe, expect, it } from 'vitest';
import { heroSlotIndex } from './heroSlot';
import { fillNoise, noiseAlpha } from './noise';

const frame = (w: number, h: number) => ({ x: 0, y: 0, w, h });

describe('heroSlotIndex', () => {
  it.each([
    ['no frames', [], -1],
    ['a single full-height frame', [frame(0.5, 1)], 0],
    ['a single frame not full height', [frame(0.5, 0.99)], -1],
    ['two equal full-height frames', [frame(0.5, 1), frame(0.5, 1)], -1],
    ['areas 0.5 (full height) and 0.3', [frame(0.5, 1), frame(0.3, 1)], 0],
    ['the hero later in the list', [frame(0.3, 0.5), frame(0.2, 0.5), frame(0.5, 1)], 2],
    ['a lead just below 1.35', [frame(0.5, 1), frame(0.371, 1)], -1],
    ['a second frame after a smaller third', [frame(0.6, 1), frame(0.1, 1), frame(0.44, 1)], 0],
    ['a lead lost to the third frame', [frame(0.6, 1), frame(0.1, 1), frame(0.5, 1)], -1],
    ['negative sizes count as nothing', [frame(-1, -1), frame(0.4, 1)], 1],
    ['a missing frame counts as nothing', [null, frame(1, 1)], 1],
    ['only missing frames', [null, null], -1],
    ['a large frame that starts below the top', [{ x: 0, y: 0.1, w: 0.6, h: 0.9 }, frame(0.2, 0.2)], -1],
  ] as const)('%s', (_, frames, index) => {
    expect(heroSlotIndex(frames)).toBe(index);
  });
});

describe('noise', () => {
  it('fills opaque grey levels from 0 to 254', () => {
    const data = new Uint8ClampedArray(3 * 4);
    const values = [0, 0.5, 0.99999];
    fillNoise(data, () => values.shift()!);
    expect([...data]).toEqual([0, 0, 0, 255, 127, 127, 127, 255, 254, 254, 254, 255]);
  });

  it.each([
    [0.4, 0.2],
    [3, 0.5],
    [-1, 0],
  ])('noise %s is drawn at opacity %s', (noise, alpha) => {
    expect(noiseAlpha(noise)).toBeCloseTo(alpha, 10);
  });
});
