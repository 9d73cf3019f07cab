import { describe, expect, it } from 'vitest';
import { layerBlendOf, setKeysOrClear } from './layerMaps';
import { psdLayersToElements, psdPlacementBox } from './psdLayers';
import { type OutLayer } from '../shared/records';
import {
  explodeTypo,
  typoDefaultWidth,
  typoDropBox,
  typoPartAsText,
  typoPartKeys,
  typoPartRatio,
  type Typo,
} from './typoParts';

const close = (got: Record<string, number>, want: Record<string, number>) => {
  for (const [k, v] of Object.entries(want)) expect(got[k], k).toBeCloseTo(v, 3);
};

describe('layer maps', () => {
  it.each([
    ['multiply', 'multiply'],
    ['color', 'color'],
    ['overlay', undefined],
    [undefined, undefined],
  ])('draws blend %j as %j', (stored, mode) => {
    expect(layerBlendOf({ blend: stored ? { e1: stored as never } : undefined }, 'e1')).toBe(mode);
  });

  it('sets and clears keys, and drops a map left empty', () => {
    const map = { a: 'x' };
    expect(setKeysOrClear(map, ['b', 'c'], 'y')).toEqual({ a: 'x', b: 'y', c: 'y' });
    expect(setKeysOrClear(map, ['a'], '')).toBeUndefined();
    expect(setKeysOrClear(undefined, ['a'], null)).toBeUndefined();
    expect(map).toEqual({ a: 'x' });
  });
});

describe('PSD layers', () => {
  it.each([
    [2, 2.04, { x: 0, y: 0, w: 1, h: 1 }],
    [2, 1, { x: 0.25, y: 0.375, w: 0.5, h: 0.25 }],
    [0.5, 2, { x: 0.3875, y: 0.05, w: 0.225, h: 0.9 }],
    [1, 2, { x: 0.275, y: 0.05, w: 0.45, h: 0.9 }],
  ])('places a PSD of aspect %s on a stage of %s in %j', (a, s, box) => {
    close(psdPlacementBox(a, s) as never, box);
  });

  const layer = (over: Partial<OutLayer>): OutLayer => ({
    name: 'L',
    groups: [],
    x: 0,
    y: 0,
    w: 1,
    h: 1,
    ratioWH: 2,
    opacity: 1,
    png: '/out/l.png',
    ...over,
  });

  it('turns layers into elements with names, blends and groups', () => {
    let n = 0;
    const newId = (prefix: string) => `${prefix}_${++n}`;
    const out = psdLayersToElements(
      'Hoa',
      {
        w: 4000,
        h: 2000,
        layers: [
          layer({ name: 'nền', opacity: 1.0, blend: 'overlay', ratioWH: 0 }),
          layer({ name: 'lá', groups: ['B', 'A'], x: 0.5, w: 0.25, opacity: 0.5, blend: 'multiply' }),
          layer({ name: 'chữ', opacity: -0.2, ratioWH: Number.NaN }),
          layer({ name: 'hoa', groups: ['B', 'A'], opacity: 1.7 }),
        ],
      },
      1,
      newId,
    );
    expect(out.keys).toEqual(['eel_1', 'eel_2', 'eel_3', 'eel_4']);
    expect(out.elements.map((e) => [e.opacity, e.ratioWH])).toEqual([
      [1, 1],
      [0.5, 2],
      [0, 1],
      [1, 2],
    ]);
    expect(out.elements[1]).toMatchObject({ elementId: '', srcPath: '/out/l.png', x: 0.5, y: 0.375, w: 0.125 });
    expect(out.blend).toEqual({ eel_2: 'multiply' });
    expect(out.layerNames).toEqual({ eel_1: 'nền', eel_2: 'lá', eel_3: 'chữ', eel_4: 'hoa' });
    expect(out.groups).toEqual([
      { id: 'gr_5', name: 'PSD · Hoa', keys: ['eel_1', 'eel_3'] },
      { id: 'gr_6', name: 'B › A', keys: ['eel_2', 'eel_4'] },
    ]);
  });
});

describe('typo parts', () => {
  const typo: Typo = {
    id: 'ty1',
    ratioWH: 2,
    base: true,
    elements: [{ x: 0, y: 0, w: 0.5, h: 0.5 }],
    texts: [
      {
        x: 0.1,
        y: 0.1,
        w: 0.8,
        h: 0.4,
        content: 'Save\r\nthe date',
        img: { x: 0, y: 0, w: 1, h: 0.5 },
        color: '#aa0000',
      },
      { x: 0, y: 0.6, w: 1, h: 0.2, content: 'no image' },
    ],
    slots: [
      { x: 0.5, y: 0.5, w: 0.5, h: 0.5, rotDeg: 4 },
      { x: 0, y: 0.5, w: 0.5, h: 0.5, rotDeg: 0 },
    ],
  };

  it('lists and measures its parts', () => {
    expect(typoPartKeys(typo)).toEqual(['base', 'e0', 't0']);
    expect(typoPartRatio(typo, 'e0')).toBe(2);
    expect(typoPartRatio(typo, 't0')).toBe(4);
    expect(typoPartRatio(typo, 't1')).toBe(2);
    expect(typoPartRatio(typo)).toBe(2);
    expect(typoPartRatio({ id: 'x' }, 'e9')).toBe(1);
  });

  it('explodes into placed parts and slots', () => {
    const { parts, slots } = explodeTypo(typo, 0.1, 0.2, 0.4, 2);
    expect(parts.map((p) => [p.part, p.x, p.y, p.w, p.color])).toEqual([
      ['base', 0.1, 0.2, 0.4, null],
      ['e0', 0.1, 0.2, 0.2, null],
      ['t0', 0.1, 0.2, 0.4, null],
    ]);
    close(slots[0] as never, { x: 0.3, y: 0.4, w: 0.2, h: 0.2, rotDeg: 4 });
    expect(slots[1]).not.toHaveProperty('rotDeg');
  });

  it.each([
    [3, 2, 2, { x: 0.5, y: 1 / 3, w: 0.5, h: 1 / 3 }],
    [0.5, 2, 2, { x: 0.625, y: 0, w: 0.25, h: 1 }],
    [1, 1, 1, { x: 0, y: 0, w: 1, h: 1 }],
  ])('drops a social typo of ratio %s on a spread of aspect %s, %s pages, in %j', (r, s, pages, box) => {
    close(typoDropBox(r, s, pages) as never, box);
  });

  it.each([
    [1, 2, 0.32],
    [0.5, 2, 0.225],
  ])('gives a typo of ratio %s on aspect %s the width %s', (r, s, w) => {
    expect(typoDefaultWidth(r, s)).toBeCloseTo(w);
  });

  it('turns a text part into an added text of the same size and place', () => {
    const ref = { id: 'y1', typoId: 'ty1', part: 't0', x: 0.2, y: 0.3, w: 0.4, color: null, rotDeg: 5 };
    const text = typoPartAsText(ref, typo, 2)!;
    const ky = (0.4 / 1) * (2 / 2);
    expect(text.content).toBe('Save\nthe date');
    expect(text.sizeFrac).toBeCloseTo((0.4 / 2) * 0.86 * ky);
    expect(text).toMatchObject({
      color: '#aa0000',
      lineHeight: 1.12,
      caps: 'none',
      rotDeg: 5,
      align: 'center',
      valign: 'top',
    });
    close(text as never, { x: 0.2 + 0.1 * 0.4, y: 0.3 + 0.1 * ky, boxW: 0.8 * 0.4 });
    expect(typoPartAsText({ ...ref, part: 'e0' }, typo, 2)).toBeUndefined();
    expect(typoPartAsText({ ...ref, part: 'base' }, typo, 2)).toBeUndefined();
    expect(typoPartAsText({ ...ref, color: '#00ff00' }, typo, 2)!.color).toBe('#00ff00');
  });
});
