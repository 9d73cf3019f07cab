import { describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { letterboxedTemplateFor, letterboxFor, letterboxTemplate } from './letterbox';
import { isDesignedTemplate, letterboxRect } from '../templates/letterbox';
import type { TemplateGeometry } from './templateTypes';

const designed = (over: Partial<TemplateGeometry> = {}): TemplateGeometry => ({
  id: 'd1',
  ratioWH: 2,
  source: 'kalemo',
  slots: [{ x: 0, y: 0, w: 0.5, h: 1 }],
  texts: [
    {
      x: 0.1,
      y: 0.2,
      w: 0.4,
      h: 0.2,
      fontSizeFrac: 0.1,
      img: { x: 0, y: 0, w: 1, h: 1 },
      runs: [{ text: 'a', sizeFrac: 0.2 }, { text: 'b' }],
    },
  ],
  ...over,
});

describe('letterboxRect', () => {
  it.each([
    [2.0, 2.05, null],
    [2.0, 2.1, { x: 0.0238, y: 0, w: 0.9524, h: 1 }],
    [2, 1, { x: 0, y: 0.25, w: 1, h: 0.5 }],
    [0, 1, null],
    [2, -1, null],
    [2, Number.NaN, null],
  ])('fits a template of ratio %s into a spread of %s as %j', (n, t, rect) => {
    const got = letterboxRect(n, t);
    if (rect === null) return expect(got).toBeNull();
    for (const k of ['x', 'y', 'w', 'h'] as const) expect(got![k]).toBeCloseTo(rect[k], 4);
  });
});

describe('isDesignedTemplate', () => {
  it.each([
    [{ source: 'kalemo' }, true],
    [{ source: 'basic', bg: 'data:' }, true],
    [{ source: 'basic', textFg: 'data:' }, true],
    [{ source: 'basic', elements: [{ x: 0, y: 0, w: 1, h: 1 }] }, true],
    [{ source: 'basic', elements: [] }, false],
    [{ source: 'custom' }, false],
  ])('%j is designed: %s', (over, yes) => {
    expect(isDesignedTemplate({ id: 'x', ...over })).toBe(yes);
  });
});

describe('letterboxing a template', () => {
  it('maps frames, text boxes, their images and their font sizes into a vertical band', () => {
    const t = designed();
    const fitted = letterboxedTemplateFor(t, '30x30', 1)!;
    expect(fitted.slots).toEqual([{ x: 0, y: 0.25, w: 0.5, h: 0.5 }]);
    const text = fitted.texts![0];
    expect(text).toMatchObject({
      x: 0.1,
      y: 0.35,
      w: 0.4,
      h: 0.1,
      fontSizeFrac: 0.05,
      img: { x: 0, y: 0.25, w: 1, h: 0.5 },
    });
    expect(text.runs).toEqual([{ text: 'a', sizeFrac: 0.1 }, { text: 'b' }]);
    expect(t.texts![0].fontSizeFrac).toBe(0.1);
  });

  it('keeps font sizes in a horizontal band', () => {
    const fitted = letterboxTemplate(designed({ ratioWH: 1 }), letterboxRect(1, 2));
    expect(fitted.texts![0].fontSizeFrac).toBe(0.1);
    expect(fitted.slots![0]).toEqual({ x: 0.25, y: 0, w: 0.25, h: 1 });
  });

  it('never letterboxes a plain template, however different its ratio', () => {
    const plain = designed({ source: 'basic' });
    expect(letterboxFor(plain, '30x30', 1)).toBeNull();
    expect(letterboxedTemplateFor(plain, '30x30', 1)).toBe(plain);
  });

  it('gives the identical copy for the same template and rectangle', () => {
    const t = designed();
    expect(letterboxedTemplateFor(t, '30x30', 1)).toBe(letterboxedTemplateFor(t, '30x30', 1));
    expect(letterboxedTemplateFor(designed(), '30x30', 1)).not.toBe(letterboxedTemplateFor(t, '30x30', 1));
  });

  it('uses the spread of the size when no page count is given, and nothing for an unknown size', () => {
    expect(letterboxFor(designed({ ratioWH: 1 }), '30x30')).toEqual(letterboxRect(1, 2));
    expect(letterboxFor(designed(), 'nonsense', 2)).toBeNull();
    expect(letterboxedTemplateFor(undefined, '30x30')).toBeUndefined();
  });
});
