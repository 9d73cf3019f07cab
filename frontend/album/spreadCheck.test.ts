import { describe, expect, it } from 'vitest';
import { checkSpread, isSoundPart, type SpreadPart } from './spreadCheck';
import { spreadsTheCheckMends, testSpread } from './testSpreads';

describe('records an action may store', () => {
  it.each([
    ['slotTransform', { zoom: 2, panX: -1, fit: 'contain', grain: { amount: 0.5 } }, true],
    ['slotTransform', { zoom: Number.NaN }, false],
    ['slotTransform', { fit: 'fill' }, false],
    ['slotTransform', { flipH: 'yes' }, false],
    ['slotRect', { x: 0, y: 0, w: 0.5, h: 0.5, shape: 'heart' }, true],
    ['slotRect', { x: Number.POSITIVE_INFINITY }, false],
    ['bgTransform', null, true],
    ['bgTransform', { zoom: 2, extra: 'kept' }, true],
    ['bgTransform', [1, 2], false],
    ['typo', { id: 'y', typoId: 'T', x: 0, y: 0, w: 0.3, color: null, editText: true }, true],
    ['typo', { id: 'y', typoId: 'T', x: 0, y: 0, w: 0.3 }, false],
    [
      'element',
      {
        id: 'e',
        elementId: '',
        x: 0,
        y: 0,
        w: 0.1,
        vector: { shape: 'rect', fill: null, stroke: null, strokeFrac: 0, radiusFrac: 0 },
      },
      true,
    ],
    ['element', { id: 'e', elementId: '', x: 0, y: 0, w: 0.1, vector: { shape: 'rect' } }, false],
    // An element's own file is an element image of this machine, named without detours.
    ['element', { id: 'e', elementId: '', x: 0, y: 0, w: 0.1, srcPath: '/m/element/.layers/x/3.png' }, true],
    ['element', { id: 'e', elementId: '', x: 0, y: 0, w: 0.1, srcPath: '/m/Hoa\\x.SVG' }, true],
    ['element', { id: 'e', elementId: '', x: 0, y: 0, w: 0.1, srcPath: '/home/u/.ssh/id_rsa' }, false],
    ['element', { id: 'e', elementId: '', x: 0, y: 0, w: 0.1, srcPath: '/m/element/../../etc/a.png' }, false],
    ['element', { id: 'e', elementId: '', x: 0, y: 0, w: 0.1, srcPath: 'element/a.png' }, false],
    ['element', { id: 'e', elementId: '', x: 0, y: 0, w: 0.1, srcPath: '/m//a.png' }, false],
    ['textEdit', { runs: [{ text: 'a', bold: true }], warp: null }, true],
    ['textEdit', { runs: [{ bold: true }] }, false],
    ['run', { text: '', color: 1 }, false],
  ] as [SpreadPart, unknown, boolean][])('%s %j: %s', (kind, value, sound) => {
    expect(isSoundPart(kind, value)).toBe(sound);
  });

  it('refuses records and pasted spreads nested deeper than a record may be', () => {
    let deep: unknown = 1;
    for (let i = 0; i < 100_000; i++) deep = { a: deep };
    expect(isSoundPart('bgTransform', deep)).toBe(false);
    expect(checkSpread({ id: 'clip', bgTransform: deep })).toBeNull();
    expect(checkSpread({ id: 'clip', bgTransform: { a: { b: [1, Number.NaN] } } })?.bgTransform).toEqual({
      a: { b: [1] },
    });
  });

  it('drops an element file that is no element image, keeping the element', () => {
    const element = { id: 'e', elementId: 'pack/rose', x: 0.5, y: 0.5, w: 0.1, srcPath: '/etc/shadow' };
    const checked = checkSpread({ id: 's', elements: [element] });
    expect(checked?.elements).toEqual([{ id: 'e', elementId: 'pack/rose', x: 0.5, y: 0.5, w: 0.1 }]);
  });

  it('names the spreads the check of files would mend', () => {
    const spreads = [
      testSpread('fine', { transforms: { 0: { zoom: 2 } } }),
      testSpread('broken', { transforms: { 0: { zoom: Number.NaN } } }),
      testSpread('lost', { typos: [{ id: 'y' } as never] }),
    ];
    expect(spreadsTheCheckMends(spreads)).toEqual(['broken', 'lost']);
  });
});
