import { describe, expect, it } from 'vitest';
import { guideFraction, releaseGuide, removeGuide, rulerLabels, rulerTicks } from './rulerMath';

describe('ruler numbers', () => {
  it.each([
    [30, 100, [0, 1, 2, 3]],
    [26, 80, [0, 1, 2, 3]],
    [20, 130, [0, 2, 4, 6]],
    [13, 60, [0, 2, 4]],
    [12, 130, [0, 5, 10]],
    [12, 119, [0, 5]],
  ])('at %s px per cm over %s px read %j', (pxPerCm, length, numbers) => {
    expect(rulerLabels(length, pxPerCm).map((l) => l.cm)).toEqual(numbers);
  });

  it('stands each number on its centimetre', () => {
    expect(rulerLabels(60, 20).map((l) => l.at)).toEqual([0, 40]);
  });

  it('draws a long tick every centimetre and a short one every half', () => {
    expect(rulerTicks(50, 20)).toEqual({ major: [0, 20, 40], minor: [0, 10, 20, 30, 40, 50] });
    expect(rulerTicks(50, 0)).toEqual({ major: [], minor: [] });
  });
});

describe('ruler guides', () => {
  const guides = { v: [0.25, 0.5], h: [0.3] };
  it.each([
    ['a new guide on the stage is added', 'h', null, 0.6, { v: [0.25, 0.5], h: [0.3, 0.6] }],
    ['a new guide released over the ruler creates nothing', 'v', null, 0.002, guides],
    ['a new guide released past the far edge creates nothing', 'v', null, 0.997, guides],
    ['a moved guide takes its new place', 'v', 1, 0.7, { v: [0.25, 0.7], h: [0.3] }],
    ['a guide dragged back onto its ruler goes', 'v', 0, 0.003, { v: [0.5], h: [0.3] }],
    ['a guide at exactly the limit goes', 'h', 0, 0.004, { v: [0.25, 0.5], h: [] }],
  ] as const)('%s', (_, axis, index, at, expected) => {
    expect(releaseGuide(guides, axis, index, at)).toEqual(expected);
  });

  it('removes a guide on a right click', () => {
    expect(removeGuide(guides, 'v', 0)).toEqual({ v: [0.5], h: [0.3] });
  });

  it('measures the pointer from the stage edge inside the overlay', () => {
    expect(guideFraction(250, 10, 40, 400)).toBe(0.5);
  });
});
