import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTextMeasurer } from '../../album/measure';
import { FakeMeasurer } from '../../album/testMeasurer';
import {
  inlineEditPlace,
  keptSizeScale,
  textEditPivotX,
  type InlineEditOpening,
  type LineMeasure,
} from './inlineEditLayout';

// Every character half the font size wide, tracking added per character.
const measure: LineMeasure = (line, _font, fs, ls) => [...line].length * (fs / 2 + ls);

const opening: InlineEditOpening = {
  key: 'aa1',
  value: '',
  caps: false,
  box: { x: 100, y: 50, w: 100, h: 30 },
  fs: 20,
  color: '#000',
  align: 'center',
  scaleX: 1,
  scaleY: 1,
  rotDeg: 0,
  pivotX: 120,
  lineHeight: 1.2,
  letterSpacing: 0,
  noWrap: true,
};

describe('where the inline editor lies', () => {
  it.each([
    // [what, value, changes, left, width, height]
    ['a short line keeps the box', 'abc', {}, 100, 100, 30],
    ['a long line widens about the centre', 'abcdefghijklmn', {}, 77, 146, 30],
    ['a long line widens leftwards for right alignment', 'abcdefghijklmn', { align: 'right' }, 54, 146, 30],
    ['a long line widens rightwards for left alignment', 'abcdefghijklmn', { align: 'left' }, 100, 146, 30],
    ['three lines grow downwards', 'a\nb\nc', {}, 100, 100, 3 * 24 + 4],
    [
      'a wrapped text counts its wrapped lines, an empty line as one',
      'a'.repeat(25) + '\n',
      { noWrap: false },
      100,
      100,
      4 * 24 + 4,
    ],
  ])('%s', (_, value, changes, left, width, height) => {
    const place = inlineEditPlace({ ...opening, ...changes }, value, measure);
    expect(place.left).toBeCloseTo(left, 9);
    expect(place.width).toBeCloseTo(width, 9);
    expect(place.height).toBeCloseTo(height, 9);
    expect(place.top).toBe(50);
    expect(place.transform).toBeUndefined();
  });

  it('scales, then turns, the area about the text pivot on its top edge', () => {
    const place = inlineEditPlace({ ...opening, scaleX: 2, scaleY: 2, rotDeg: 30 }, 'abc', measure);
    expect(place.transform).toBe('rotate(30deg) scale(2, 2)');
    expect(place.transformOrigin).toBe('20px 0px');
  });

  it('leaves a scale within 0.001 of 1 and a turn within 0.01° untransformed', () => {
    const place = inlineEditPlace({ ...opening, scaleX: 1.0005, scaleY: 1.0005, rotDeg: 0.005 }, 'abc', measure);
    expect(place.transform).toBeUndefined();
  });
});

describe('where a drawn text starts', () => {
  // With the fake measurer every character advances half the size.
  beforeEach(() => setTextMeasurer(new FakeMeasurer()));
  afterEach(() => setTextMeasurer(undefined));

  it.each([
    // "abcd" at 20 is 40 wide; the tight node pads 2.4 and sits by the alignment.
    ['left', 10 + 0 - 1.2],
    ['center', 10 + 30 - 1.2],
    ['right', 10 + 60 - 1.2],
  ])('a single %s line starts where its node does', (align, expected) => {
    expect(textEditPivotX(10, 100, 'abcd', 'Inter', 20, 0, align, 1, false)).toBeCloseTo(expected, 9);
  });

  it('starts a wrapped text at its box', () => {
    expect(textEditPivotX(10, 100, 'abcd', 'Inter', 20, 0, 'center', 1, true)).toBe(10);
  });
});

describe('the size kept with an edited template text', () => {
  it.each([
    ['shown 20 % above its nominal size', 24, 20, 1, 1.2],
    ['at 1 % no scale is written', 20.2, 20, 1, undefined],
    ['relative to the scale it already has', 30, 20, 1.2, 1.5],
    ['within 2 % of the scale it already has', 24.2, 20, 1.2, undefined],
    ['without a nominal size it keeps its scale', 24, 0, 1.3, undefined],
  ])('%s', (_, shown, base, scale, kept) => {
    const got = keptSizeScale(shown, base, scale);
    if (kept === undefined) expect(got).toBeUndefined();
    else expect(got).toBeCloseTo(kept);
  });
});
