import { describe, expect, it } from 'vitest';
import {
  bakedTextBox,
  hasBakedTexts,
  isLightTextEdit,
  isOffStage,
  textContentChanged,
  textPlateOf,
  textRunsOf,
} from './templateTexts';
import type { TemplateText } from './templateTypes';

const text: TemplateText = {
  x: 0.1,
  y: 0.1,
  w: 0.3,
  h: 0.1,
  content: 'Our Day',
  runs: [{ text: 'Our Day', sizeFrac: 0.05 }],
};

describe('template text edits', () => {
  it.each([
    [{}, text, false],
    [{ content: 'Our Day' }, text, false],
    [{ content: 'OUR DAY', caps: 'all' as const }, text, false],
    [{ content: 'OUR DAY' }, { ...text, caps: 'all' }, false],
    [{ content: 'OUR DAY' }, text, true],
    [{ content: 'OUR DAY', caps: 'none' as const }, { ...text, caps: 'all' }, true],
    [{ content: 'a\nb' }, { ...text, content: 'a\r\nb' }, false],
    [{ content: 'a\rb' }, { ...text, content: 'a\nb' }, false],
    [{ content: 'Their Day' }, text, true],
  ])('edit %j changes the content of %j: %s', (edit, t, changed) => {
    expect(textContentChanged(edit, t)).toBe(changed);
  });

  it.each([
    [{ dx: 0.1, rotDeg: 3, opacity: 0.5 }, false, false, true],
    [{ color: '#fff' }, false, false, false],
    [{ color: '#fff' }, false, true, true],
    [{ scaleX: 1.01 }, false, false, true],
    [{ scaleX: 1.5 }, false, false, false],
    [{ scaleX: 1.5 }, true, false, true],
    [{ content: 'Our Day', dy: 0.2 }, false, false, true],
    [{ content: 'Other' }, false, false, false],
    [{ font: 'Lora' }, true, true, false],
    [{ dx: undefined, sizeScale: undefined }, false, false, true],
  ])('edit %j is light (scaleFree %s, colourFree %s): %s', (edit, scaleFree, colourFree, light) => {
    expect(isLightTextEdit(edit, text, scaleFree, colourFree)).toBe(light);
  });

  it('is never light without an edit', () => {
    expect(isLightTextEdit(undefined, text)).toBe(false);
  });

  it('picks the runs to draw', () => {
    expect(textRunsOf({ runs: [{ text: 'x', sizeFrac: 0.1 }], sizeScale: 2 }, text)).toEqual([
      { text: 'x', sizeFrac: 0.2 },
    ]);
    expect(textRunsOf({ color: '#f00' }, text)).toEqual([{ text: 'Our Day', sizeFrac: 0.05, color: '#f00' }]);
    expect(textRunsOf(undefined, text)).toBe(text.runs);
    expect(textRunsOf({ content: 'Other' }, text)).toBeUndefined();
    expect(textRunsOf({ font: 'Lora' }, text)).toBeUndefined();
  });
});

describe('baked texts', () => {
  const img = { x: 0, y: 0, w: 0.1, h: 0.1 };
  it.each([
    [[], false],
    [[{ ...text, img: undefined }], false],
    [[{ ...text, img, imgSrc: 'data:' }], true],
    [[{ ...text, img }], false],
    [
      [
        { ...text, img, imgSrc: 'data:' },
        { ...text, content: '  ' },
      ],
      true,
    ],
    [
      [
        { ...text, img, imgSrc: 'data:' },
        { ...text, x: 1.2 },
      ],
      true,
    ],
    [[{ ...text, img, imgSrc: 'data:' }, text], false],
  ])('texts %j are all baked: %s', (texts, baked) => {
    expect(hasBakedTexts({ id: 't', texts })).toBe(baked);
  });

  it.each([
    [{ x: -0.5, y: 0, w: 0.5, h: 1 }, true],
    [{ x: 0, y: 1, w: 1, h: 1 }, true],
    [{ x: 0.9, y: 0.9, w: 0.5, h: 0.5 }, false],
  ])('%j lies off the stage: %s', (r, off) => {
    expect(isOffStage(r)).toBe(off);
  });

  it('takes the plate of the band, else the other one', () => {
    expect(textPlateOf({ id: 't', textFg: 'fg', textBg: 'bg' }, { ...text, band: 'fg' })).toBe('fg');
    expect(textPlateOf({ id: 't', textFg: 'fg', textBg: 'bg' }, text)).toBe('bg');
    expect(textPlateOf({ id: 't', textFg: 'fg' }, text)).toBe('fg');
    expect(textPlateOf({ id: 't', textBg: 'bg' }, { ...text, band: 'fg' })).toBe('bg');
  });

  it.each([
    [{ x: 0.1, y: 0.1, w: 0.3, h: 0.1 }, 1000, 500, { x: 94, y: 44, w: 312, h: 62 }],
    [{ x: 0, y: 0, w: 0.5, h: 0.01 }, 100, 100, { x: -3, y: -3, w: 56, h: 7 }],
  ])('covers %j on %s × %s with %j', (rect, W, H, box) => {
    const got = bakedTextBox(rect, W, H);
    for (const k of ['x', 'y', 'w', 'h'] as const) expect(got[k]).toBeCloseTo(box[k]);
  });
});
