import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTextMeasurer } from '../album/measure';
import { coverPatchRect, textPictureAttrs, textShapes, typoTextAttrs, type TextShapeInput } from './textShapes';
import { FakeMeasurer } from '../album/testMeasurer';

beforeEach(() => setTextMeasurer(new FakeMeasurer()));
afterEach(() => setTextMeasurer(null));

// At size 20 every character advances 10: "HHHH" is 40 wide.
const base: TextShapeInput = { x: 100, y: 50, w: 200, fs: 20, lines: 1, content: 'HHHH', color: '#000' };

describe('textShapes', () => {
  it.each([
    // align, node x: a one-line text gets a node 0.12 fs wider than itself, placed where it stands in the box.
    ['left', 100 - 1.2],
    ['center', 100 + 80 - 1.2],
    ['right', 100 + 160 - 1.2],
  ])('places a plain %s text where it stands in its box', (align, x) => {
    const laid = textShapes({ ...base, align });
    expect(laid.shapes).toHaveLength(1);
    expect(laid.shapes[0].kind).toBe('text');
    expect(laid.shapes[0].attrs.width).toBeCloseTo(42.4);
    expect(laid.origin.x).toBeCloseTo(x);
    expect(laid.plain).toBe(true);
  });

  it('sets capitals and a vertical text one character a line', () => {
    const laid = textShapes({ ...base, content: 'ab', capsAll: true, vertical: true });
    expect(laid.shapes[0].attrs.text).toBe('A\nB');
    expect(laid.lines).toBe(2);
  });

  it('draws an arc one path a line, and flat while edited inline', () => {
    const warp = { style: 'arc' as const, bend: 50 };
    const arc = textShapes({ ...base, content: 'one\ntwo', warp });
    expect(arc.shapes.map((s) => s.kind)).toEqual(['path', 'path']);
    expect(arc.arc).toBe(true);
    const flat = textShapes({ ...base, content: 'one\ntwo', warp, flat: true });
    expect(flat.shapes.map((s) => s.kind)).toEqual(['text']);
  });

  it('draws rich runs one node a piece in their own colours', () => {
    const runs = [
      { text: 'red ', color: '#f00' },
      { text: 'blue', color: '#00f' },
    ];
    const laid = textShapes({ ...base, content: 'red blue', runs, pageH: 400 });
    expect(laid.shapes.map((s) => s.attrs.fill)).toEqual(['#f00', '#00f']);
    expect(laid.plain).toBe(false);
  });

  // Each piece stands at its line's top, whatever its own size.
  it.each([
    ['one size', [{ text: 'aa ' }, { text: 'bb' }], [0, 0]],
    ['a large piece after a small one', [{ text: 'aa ' }, { text: 'BB', sizeFrac: 0.1 }], [0, 0]],
    ['a small piece after a large one', [{ text: 'AA ', sizeFrac: 0.1 }, { text: 'bb' }], [0, 0]],
    ['a second line under a large first', [{ text: 'AA\n', sizeFrac: 0.1 }, { text: 'bb' }], [0, 40 * 1.12]],
  ])('sets rich pieces at the top of their line: %s', (_, runs, tops) => {
    const laid = textShapes({ ...base, content: runs.map((r) => r.text).join(''), runs, pageH: 400 });
    expect(laid.shapes.map((s) => s.attrs.y as number)).toEqual(tops.map((t) => expect.closeTo(t, 6)));
  });

  it('makes a template text node at least as high as its box', () => {
    expect(textShapes({ ...base, bh: 100 }).shapes[0].attrs.height).toBe(100);
    expect(textShapes({ ...base, bh: 5 }).shapes[0].attrs.height).toBeCloseTo(20 * 1.12);
  });
});

describe('text pictures, patches and typo texts', () => {
  it('cuts the part of a page-sized plate under the box, in the plate’s own pixels', () => {
    const image = {} as CanvasImageSource;
    const attrs = textPictureAttrs(
      image,
      { w: 800, h: 400 },
      { x: 40, y: 20, w: 100, h: 50 },
      { x: 50, y: 30 },
      { W: 400, H: 200 },
    );
    expect(attrs.crop).toEqual({ x: 80, y: 40, width: 200, height: 100 });
    expect([attrs.x, attrs.y, attrs.width, attrs.height]).toEqual([-10, -10, 100, 50]);
    expect(
      textPictureAttrs(image, { w: 8, h: 4 }, { x: 40, y: 20, w: 100, h: 50 }, { x: 40, y: 20 }).crop,
    ).toBeUndefined();
  });

  it('grows a cover patch by 4 % of the width plus 0.12 of the size, and 11 % of the height', () => {
    expect(coverPatchRect({ x: 100, y: 50, w: 200, h: 40 }, 20)).toEqual({ x: 89.6, y: 45.6, w: 220.8, h: 48.8 });
  });

  it('sizes a typo text by its box shared among its lines, never below 6 pixels', () => {
    const text = { x: 0.1, y: 0.5, w: 0.8, h: 0.4, content: 'a\r\nb', color: '#123456' };
    const attrs = typoTextAttrs(text, 200, 100, null);
    expect(attrs.fontSize).toBeCloseTo(((0.4 * 100) / 2) * 0.86);
    expect([attrs.x, attrs.y, attrs.width, attrs.text, attrs.fill]).toEqual([20, 50, 160, 'a\nb', '#123456']);
    expect(typoTextAttrs(text, 200, 100, '#ff0000').fill).toBe('#ff0000');
    expect(typoTextAttrs({ ...text, h: 0.01 }, 200, 100, null).fontSize).toBe(6);
  });
});
