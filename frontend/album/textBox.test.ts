import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTextMeasurer } from './measure';
import { testAddedText } from './testSpreads';
import { FakeMeasurer } from './testMeasurer';
import { addedTextBox, textMeasureBox } from './textBox';

// With the fake measurer every character advances half the size, a blank a quarter.
beforeEach(() => setTextMeasurer(new FakeMeasurer()));
afterEach(() => setTextMeasurer(undefined));

describe('what a text covers', () => {
  it.each([
    ['left', false, { x: 10, w: 40 + 0.1 * 20 * 3 }],
    ['center', false, { x: 10 + (100 - 46) / 2, w: 46 }],
    ['right', false, { x: 10 + 54, w: 46 }],
    ['justify', false, { x: 10, w: 100 }],
    ['left', true, { x: 10, w: 100 }],
  ])('measures %s text (wrapping %s)', (align, wrap, expected) => {
    const box = textMeasureBox(10, 5, 100, 'ab\nabcd', 'Inter', 20, 0.1, 1.2, wrap, align);
    expect(box.x).toBeCloseTo(expected.x, 9);
    expect(box.w).toBeCloseTo(expected.w, 9);
    expect(box.h).toBeCloseTo(48, 9);
  });

  it('scales the box and keeps it at least 4 pixels', () => {
    const box = textMeasureBox(0, 0, 100, 'abcd', 'Inter', 20, 0, 1, false, 'center', 2, 0.01);
    expect(box).toEqual({ x: 60, y: 0, w: 80, h: 4 });
  });

  it('falls back to the box width when nothing can be measured', () => {
    setTextMeasurer(null);
    expect(textMeasureBox(0, 0, 100, 'abcd', 'Inter', 20, 0, 1, false, 'center').w).toBe(100);
  });
});

describe('the box of an added text', () => {
  // On a 1000 × 500 stage at 0.04 of its height, a character is 10 px wide.
  const base = { content: 'abcd', sizeFrac: 0.04, boxW: 0.5, x: 0.1, y: 0.1, lineHeight: 1.2 };
  it.each([
    ['a centred line, as wide as it is', {}, { x: 100 + 230, y: 50, w: 40, h: 24 }],
    ['a left-aligned line', { align: 'left' }, { x: 100, y: 50, w: 40, h: 24 }],
    ['a line in capitals', { content: 'ab', caps: 'all' as const, align: 'right' }, { x: 580, y: 50, w: 20, h: 24 }],
    ['a stretched line', { scaleX: 2, scaleY: 0.5 }, { x: 100 + 460, y: 50, w: 80, h: 12 }],
    [
      'a wrapped text over its three lines',
      { content: 'aaaa aaaa aaaa', boxW: 0.05, wrap: true },
      { x: 100, y: 50, w: 50, h: 72 },
    ],
    ['a tiny text at its smallest size', { sizeFrac: 0.001, align: 'left' }, { x: 100, y: 50, w: 16, h: 8 * 1.2 }],
  ])('%s', (_, over, expected) => {
    const box = addedTextBox(testAddedText('a1', { ...base, ...over }), 1000, 500);
    for (const side of ['x', 'y', 'w', 'h'] as const) expect(box[side]).toBeCloseTo(expected[side], 9);
  });
});
