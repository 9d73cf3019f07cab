// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTextMeasurer } from '../album/measure';
import {
  layoutNodeText,
  templateTextImageLayout,
  type ImageAlignedText,
  type NodeTextInput,
  type TextImageOptions,
} from './nodeText';
import { FakeMeasurer } from '../album/testMeasurer';

describe('layoutNodeText', () => {
  const node = (o: Partial<NodeTextInput>): NodeTextInput => ({
    natW: 100,
    w: 200,
    fs: 20,
    align: 'left',
    lines: 1,
    wrap: false,
    ...o,
  });
  it.each<[Partial<NodeTextInput>, [boolean, number, string, number, number]]>([
    // tight: width natW + 0.12 fs; a single line always centres inside the node
    [{ align: 'right' }, [true, 102.4, 'center', 98.8, 0]],
    [{ align: 'left' }, [true, 102.4, 'center', -1.2, 0]],
    [{ align: 'center' }, [true, 102.4, 'center', 48.8, 0]],
    [{ align: 'justify', lines: 2 }, [true, 102.4, 'justify', 0, 0]],
    [{ align: 'right', lines: 3 }, [true, 102.4, 'right', 97.6, 0]],
    [{ align: 'center', lines: 2 }, [true, 102.4, 'center', 48.8, 0]],
    // wrapping: exactly the box
    [{ wrap: true, align: 'right' }, [false, 200, 'right', 0, 0]],
    // no natural width: at least the box, the size and natW + fs / 2
    [{ natW: 0, align: 'right', w: 5 }, [false, 20, 'right', 0, 15]],
    [{ natW: 0, align: 'center', w: 5, fs: 4 }, [false, 5, 'center', 0, 0]],
    [{ natW: -3, align: 'center', w: 10, fs: 30 }, [false, 30, 'center', 0, 10]],
  ])('%j', (input, [tight, width, innerAlign, nodeDX, offsetX]) => {
    const got = layoutNodeText(node(input));
    expect(got.tight).toBe(tight);
    expect(got.width).toBeCloseTo(width);
    expect(got.innerAlign).toBe(innerAlign);
    expect(got.nodeDX).toBeCloseTo(nodeDX);
    expect(got.offsetX).toBeCloseTo(offsetX);
  });
});

describe('templateTextImageLayout', () => {
  let fake: FakeMeasurer;
  beforeEach(() => {
    fake = new FakeMeasurer();
    setTextMeasurer(fake);
  });
  afterEach(() => setTextMeasurer(undefined));

  const text: ImageAlignedText = {
    x: 0.1,
    y: 0.1,
    w: 0.2,
    h: 0.05,
    content: 'abc',
    img: { x: 0.12, y: 0.11, w: 0.1, h: 0.03 },
  };
  const options: TextImageOptions = {
    font: 'Lora',
    fs: 20,
    letterSpacing: 0,
    lineHeight: 1.2,
    align: 'left',
    W: 1000,
    H: 1000,
  };

  // At 20 px: baseline of line 0 at (16 - 4) / 2 + 12 = 18; "abc" advances 30
  // and its ink spans 1..29 across (171..199 right aligned, 86..114 centred),
  // 4..18 down. The image box lies at 20..120
  // across and 10..40 down inside the 200 px wide text box.
  it.each<[string, Partial<ImageAlignedText>, Partial<TextImageOptions>, [number, number]]>([
    ['left edges meet', {}, {}, [19, 14]],
    ['right edges meet', {}, { align: 'right' }, [-79, 14]],
    ['centres meet', {}, { align: 'center' }, [-30, 14]],
    ['tracking widens the ink', {}, { align: 'right', letterSpacing: 2 }, [-77, 14]],
    ['blank lines count for the baseline only', { content: 'abc\r\n\nab' }, { align: 'center' }, [-30, -10]],
    ['capitals measured', { content: 'abc' }, { caps: 'all' }, [19, 14]],
  ])('%s', (_what, t, o, [dx, dy]) => {
    const got = templateTextImageLayout({ ...text, ...t }, { ...options, ...o });
    expect(got.dx).toBeCloseTo(dx);
    expect(got.dy).toBeCloseTo(dy);
  });

  it.each<[string, Partial<ImageAlignedText>, Partial<TextImageOptions>]>([
    ['no image box', { img: undefined }, {}],
    ['rotated', { rotDeg: 5 }, {}],
    ['wrapping', { wrap: true }, {}],
    ['no size', {}, { fs: 0 }],
    ['blank content', { content: ' \n ' }, {}],
    ['an image box too far away', { img: { x: 0.9, y: 0.11, w: 0.1, h: 0.03 } }, {}],
  ])('gives no offset with %s', (_what, t, o) => {
    expect(templateTextImageLayout({ ...text, ...t }, { ...options, ...o })).toEqual({ dx: 0, dy: 0 });
  });

  it('gives no offset without a measurer or while the font is not loaded', () => {
    setTextMeasurer(null);
    expect(templateTextImageLayout(text, options)).toEqual({ dx: 0, dy: 0 });
    setTextMeasurer(fake);
    Object.defineProperty(document, 'fonts', { value: { check: () => false }, configurable: true });
    try {
      expect(templateTextImageLayout(text, options)).toEqual({ dx: 0, dy: 0 });
    } finally {
      delete (document as { fonts?: unknown }).fonts;
    }
    expect(templateTextImageLayout(text, options).dx).toBeCloseTo(19);
  });

  it('answers a repeated question from its cache', () => {
    const first = templateTextImageLayout(text, { ...options, fs: 21 });
    const measured = fake.fonts.length;
    expect(templateTextImageLayout(text, { ...options, fs: 21 })).toBe(first);
    expect(fake.fonts.length).toBe(measured);
    // another size is another question
    templateTextImageLayout(text, { ...options, fs: 22 });
    expect(fake.fonts.length).toBeGreaterThan(measured);
  });
});
