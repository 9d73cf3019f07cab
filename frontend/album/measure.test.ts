import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cssFont, fontStack, fontStyleOf } from './fontStack';
import {
  countWrappedLines,
  fitFontSizeToWidth,
  inkFitFontSize,
  isSingleLine,
  maxLineWidth,
  maxLineWidthTracked,
  setTextMeasurer,
  verticalText,
} from './measure';
import { FakeMeasurer } from './testMeasurer';

let fake: FakeMeasurer;
beforeEach(() => {
  fake = new FakeMeasurer();
  setTextMeasurer(fake);
});
afterEach(() => setTextMeasurer(undefined));

describe('font texts', () => {
  it.each([
    ['Lora', 20, undefined, '20px "Lora", "EB Garamond", Georgia, serif'],
    ['Lora', 12.5, 'italic bold', 'italic bold 12.5px "Lora", "EB Garamond", Georgia, serif'],
    ['', 10, undefined, '10px "EB Garamond", Georgia, serif'],
    ['A "B" \\C', 10, undefined, '10px "A \\"B\\" \\\\C", "EB Garamond", Georgia, serif'],
  ])('%j at %s px (%s) is %j', (font, size, style, css) => {
    expect(cssFont(font, size, style)).toBe(css);
  });

  it('stacks the fallbacks after the family', () => {
    expect(fontStack('Dancing Script')).toBe('"Dancing Script", "EB Garamond", Georgia, serif');
  });

  it.each([
    [true, true, 'italic bold'],
    [true, false, 'bold'],
    [false, true, 'italic'],
    [false, false, undefined],
  ])('bold %s italic %s is %j', (bold, italic, style) => {
    expect(fontStyleOf(bold, italic)).toBe(style);
  });
});

describe('measuring', () => {
  it.each([
    ['', 500, 0],
    ['   ', 500, 0],
    ['abcde', 0, 0],
    ['abcde', -5, 0],
    // 5 characters measure 250 at 100 px.
    ['abcde', 500, 200],
  ])('fits %j to width %s at size %s', (text, width, size) => {
    expect(fitFontSizeToWidth(text, 'Lora', width)).toBeCloseTo(size);
  });

  it.each([
    ['abc', true],
    ['a\nb', false],
    ['a\rb', false],
    ['', true],
  ])('%j is one line: %s', (text, single) => {
    expect(isSingleLine(text)).toBe(single);
  });

  it('measures every line split at each CR and LF, without weight or slant', () => {
    expect(maxLineWidth('ab\r\ncdef', 'Lora', 10)).toBe(20);
    expect(fake.fonts).toEqual([
      '10px "Lora", "EB Garamond", Georgia, serif',
      ...Array(2).fill('10px "Lora", "EB Garamond", Georgia, serif'),
    ]);
    expect(maxLineWidth('', 'Lora', 10)).toBe(0);
    expect(maxLineWidth('abc', 'Lora', 0)).toBe(0);
  });

  it.each([
    ['abc', 2, 15 + 6],
    ['ab\ncdef', 1, 20 + 4],
    // One emoji of two UTF-16 units is one code point: tracked once.
    ['😀', 3, 5 + 3],
  ])('tracks %j by %s px per code point: %s', (text, tracking, width) => {
    expect(maxLineWidthTracked(text, 'Lora', 10, tracking)).toBe(width);
  });

  it.each([
    ['ab\ncd', 'a\nb\n\nc\nd'],
    ['ab\r\ncd', 'a\nb\n\nc\nd'],
    ['😀x', '😀\nx'],
    ['', ''],
  ])('writes %j vertically as %j', (text, vertical) => {
    expect(verticalText(text)).toBe(vertical);
  });
});

describe('countWrappedLines', () => {
  // At 10 px: "aaa" is 15 wide, "aaa bbb" 32.5.
  it.each([
    ['aaa bbb', 0, 20, 2],
    ['aaa bbb', 0, 32.5, 1],
    ['aaaaaaaaaa', 0, 20, 1],
    ['aaa bbb ccc', 0, 33, 2],
    ['aaa\nbbb ccc', 0, 20, 3],
    // Tracking adds 1 px per code point: "aaa bbb" becomes 39.5 wide.
    ['aaa bbb', 1, 35, 2],
    ['', 0, 20, 1],
  ])('%j with tracking %s in width %s gives %s lines', (text, tracking, width, lines) => {
    expect(countWrappedLines(text, 'Lora', 10, tracking, width)).toBe(lines);
  });

  it.each([
    [0, 20],
    [10, 0],
  ])('counts paragraphs at size %s and width %s', (size, width) => {
    expect(countWrappedLines('a b c\nd\r\ne', 'Lora', size, 0, width)).toBe(3);
  });
});

describe('inkFitFontSize', () => {
  // At 100 px "abc" advances 150 and its ink spans 140; "ab" 90.
  it.each([
    ['abc', 280, 0, 200],
    ['ab\nabc\n   ', 280, 0, 200],
    ['abc', 180, 0.2, 100],
    ['', 100, 0, 0],
    [' \n ', 100, 0, 0],
    ['abc', 0, 0, 0],
  ])('%j in width %s with tracking %s is %s px', (text, width, tracking, size) => {
    expect(inkFitFontSize(text, 'Lora', width, tracking)).toBeCloseTo(size);
  });
});

describe('without a measuring context', () => {
  beforeEach(() => setTextMeasurer(null));

  it('answers the neutral values', () => {
    expect(fitFontSizeToWidth('abc', 'Lora', 100)).toBe(0);
    expect(maxLineWidth('abc', 'Lora', 10)).toBe(0);
    expect(maxLineWidthTracked('abc', 'Lora', 10, 2)).toBe(0);
    expect(inkFitFontSize('abc', 'Lora', 100)).toBe(0);
    expect(countWrappedLines('a b\nc', 'Lora', 10, 0, 5)).toBe(2);
  });
});
