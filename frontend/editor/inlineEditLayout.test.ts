import { describe, expect, it } from 'vitest';
import { inlineEditPlace, type InlineEditOpening, type LineMeasure } from './inlineEditLayout';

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
