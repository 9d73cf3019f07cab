import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../../album/catalog', () => import('../../../album/testCatalog'));
import type { Spread } from '../../../album/model';
import { clearFixtureTemplates, registerFixtureTemplate } from '../../../album/testCatalog';
import { layeredText, elementRef, THREE_FRAMES, typoRef, testPhoto, testSpread } from '../../../album/testSpreads';
import {
  dragTarget,
  layerOpacity,
  layerRows,
  lockOn,
  lockSummary,
  rangeKeys,
  reorderedKeys,
  rowShift,
  selectedKeys,
  sharedBlend,
  soloHidden,
  typedPercent,
  type LayerSelection,
  type RowLookups,
} from './layerRows';
import { newTextPlace } from '../../tools/layerOps';
import { spreadHasContent } from '../../pages/spreadDeletion';

const NONE: LayerSelection = { slot: null, text: null, typo: null, element: null, multi: [] };
const LOOKUPS: RowLookups = {
  typo: (id) =>
    ({
      T1: {
        category: 'Wedding',
        preview: 'data:preview',
        texts: [{ content: '  Save\n  the   date  ' }],
        partImgs: { e0: 'data:e0' },
      },
      T2: { preview: 'data:p2' },
    })[id],
  element: (id) => (id === 'E1' ? { name: 'Rose', src: 'data:lib' } : undefined),
  elementImage: (path) => (path === '/el/leaf.png' ? 'data:cached' : undefined),
};

beforeEach(() => {
  clearFixtureTemplates();
  registerFixtureTemplate(THREE_FRAMES);
});

const spreadOn = (over: Partial<Spread> = {}) =>
  testSpread('sp1', { templateId: THREE_FRAMES.id, imageIds: ['p1', '', ''], ...over });

describe('the layer rows', () => {
  it('lists every layer top first with its generated label, type and thumbnail', () => {
    const spread = spreadOn({
      textEdits: { 1: { content: '\r\nSecond line' } },
      addedTexts: [layeredText('a1', { content: 'Hello\nworld' }), layeredText('a2', { content: '   ' })],
      typos: [
        typoRef('y1'),
        typoRef('y2', { part: 't0' }),
        typoRef('y3', { part: 'e0' }),
        typoRef('y4', { typoId: 'T2' }),
      ],
      elements: [
        elementRef('e1'),
        elementRef('e2', { elementId: 'nope', srcPath: '/el/leaf.png' }),
        elementRef('e3', {
          elementId: 'shape',
          vector: { shape: 'rect', fill: '#fff', stroke: null, strokeFrac: 0, radiusFrac: 0 },
        }),
      ],
    });
    const rows = layerRows(spread, '30x30', [testPhoto('p1')], NONE, [], LOOKUPS);
    expect(rows.map((r) => [r.key, r.type, r.label, r.thumb ?? null])).toEqual([
      ['ee3', 'element', 'Hình dạng', null],
      ['ee2', 'element', 'Element', 'data:cached'],
      ['ee1', 'element', 'Rose', 'data:lib'],
      ['yy4', 'typo', 'Typo', 'data:p2'],
      ['yy3', 'element', 'Element', 'data:e0'],
      ['yy2', 'text', 'Save the date', null],
      ['yy1', 'typo', 'Typo · Wedding', 'data:preview'],
      ['aa2', 'text', 'Chữ thêm vào', null],
      ['aa1', 'text', 'Hello', null],
      // The first line of an edited content is empty: the text is numbered.
      ['t1', 'text', 'Chữ 2', null],
      ['t0', 'text', 'Title', null],
      ['s2', 'photo', 'Khung trống 3', null],
      ['s1', 'photo', 'Khung trống 2', null],
      ['s0', 'photo', 'p1.jpg', null],
    ]);
  });

  it('follows the stored paint order and leaves deleted template texts out', () => {
    const spread = spreadOn({ zOrder: ['t0', 's2', 's1', 's0'], textEdits: { 1: { deleted: true } } });
    expect(layerRows(spread, '30x30', [], NONE, [], LOOKUPS).map((r) => r.key)).toEqual(['s0', 's1', 's2', 't0']);
  });

  it('marks hidden, selected, named, tagged and missing-font rows', () => {
    const spread = spreadOn({
      addedTexts: [layeredText('a1', { font: 'Gone Sans' })],
      hidden: ['s1'],
      layerNames: { s0: 'Cover photo' },
      layerColors: { t0: '#e0564f' },
    });
    const rows = layerRows(spread, '30x30', [], { ...NONE, slot: 2, multi: ['t0'] }, ['Gone Sans', 'Lora'], LOOKUPS);
    const row = (key: string) => rows.find((r) => r.key === key)!;
    expect(row('s1').hidden).toBe(true);
    expect(row('s0').hidden).toBe(false);
    expect(rows.filter((r) => r.selected).map((r) => r.key)).toEqual(['t0', 's2']);
    expect(row('s0').name).toBe('Cover photo');
    expect(row('t0').color).toBe('#e0564f');
    // Template text 0 uses "Lora", the added text "Gone Sans"; the baked text has no font.
    expect(rows.filter((r) => r.missingFont).map((r) => r.key)).toEqual(['aa1', 't0']);
    expect(selectedKeys(rows, [])).toEqual(['t0', 's2']);
    expect(selectedKeys(rows, ['s0'])).toEqual(['s0']);
  });
});

describe('solo on the eye', () => {
  const keys = ['s0', 's1', 't0', 'aa1', 'ee1'];

  it.each([
    ['hides the four others of five', 's1', [], ['s0', 't0', 'aa1', 'ee1']],
    ['shows all again when it is soloed', 's1', ['s0', 't0', 'aa1', 'ee1'], []],
    // A stale key of a removed layer does not count as one of the others.
    ['undoes a solo despite stale keys', 's1', ['s0', 't0', 'aa1', 'ee1', 's9'], []],
    [
      'hides the others when the count of hidden keys only matches',
      's1',
      ['s0', 't0', 'aa1', 's9'],
      ['s0', 't0', 'aa1', 'ee1'],
    ],
    [
      'hides the others when this one is hidden too',
      's1',
      ['s0', 's1', 't0', 'aa1', 'ee1'],
      ['s0', 't0', 'aa1', 'ee1'],
    ],
  ])('%s', (_what, key, hidden, want) => {
    expect(soloHidden(key, keys, hidden)).toEqual(want);
  });
});

describe('the lock, blend and opacity rules', () => {
  const spread = spreadOn({
    locks: { s0: { position: true }, s1: { position: true, content: true }, t0: { all: true } },
    blend: { s0: 'multiply', s1: 'multiply', t0: 'screen' },
    transforms: { 0: { zoom: 1, panX: 0, panY: 0, opacity: 0.4 } },
    typos: [typoRef('y1')],
    elements: [elementRef('e1', { opacity: 0.8 })],
  });

  it.each([
    [['s0', 's1'], 'position', true],
    [['s0', 's1'], 'content', false],
    [['t0'], 'all', true],
    [[], 'position', false],
  ] as const)('%j has the lock %s: %s', (keys, kind, on) => {
    expect(lockOn(spread, keys, kind)).toBe(on);
  });

  it('sums a layer up by its locks', () => {
    expect(lockSummary({ position: true, content: true })).toBe('vị trí + nội dung');
    expect(lockSummary({ content: true, all: true })).toBe('toàn bộ');
    expect(lockSummary(undefined)).toBe('');
  });

  it.each([
    [['s0', 's1'], 'multiply'],
    [['s0', 't0'], ''],
    [['s2'], 'normal'],
    [['s2', 's0'], ''],
    [[], 'normal'],
  ])('the blend of %j is "%s"', (keys, want) => {
    expect(sharedBlend(spread, keys)).toBe(want);
  });

  it.each([
    [['s0'], 0.4],
    [['s1'], 1],
    [['ee1'], 0.8],
    [['yy1'], null],
    [['s0', 't0'], null],
    [[], null],
  ])('the opacity of %j is %s', (keys, want) => {
    expect(layerOpacity(spread, keys)).toBe(want);
  });

  it.each([
    ['42', 42],
    ['150', 100],
    ['-3', 0],
    ['12.6', 13],
    ['abc', null],
    ['', null],
  ])('a typed opacity "%s" is %s', (text, want) => {
    expect(typedPercent(text)).toBe(want);
  });
});

describe('selecting and reordering rows', () => {
  it('takes the range between the anchor and the row in list order', () => {
    expect(rangeKeys(['a', 'b', 'c', 'd'], 'c', 'a')).toEqual(['a', 'b', 'c']);
    expect(rangeKeys(['a', 'b'], 'x', 'a')).toBeNull();
  });

  it('finds the target from the row centres and shifts the rows in between', () => {
    const centres = [10, 30, 50, 70];
    expect(dragTarget(centres, 0, 3)).toBe(0);
    expect(dragTarget(centres, 0, 45)).toBe(2);
    expect(dragTarget(centres, 3, -100)).toBe(0);
    expect(dragTarget(centres, 0, 500)).toBe(3);
    expect([0, 1, 2, 3].map((p) => rowShift(p, 0, 2, 20))).toEqual([0, -20, -20, 0]);
    expect([0, 1, 2, 3].map((p) => rowShift(p, 3, 1, 20))).toEqual([0, 20, 20, 0]);
  });

  it('puts a row dragged past the last one at the bottom of the paint order', () => {
    const top = ['a1', 't0', 's1', 's0'];
    expect(reorderedKeys(top, top, 'a1', 3)).toEqual(['t0', 's1', 's0', 'a1']);
  });

  it('with a filter, moves a text directly above the text it was dropped on', () => {
    // Top first; the filter shows the texts only.
    const top = ['t1', 'e1', 's0', 't0', 's1'];
    expect(reorderedKeys(top, ['t1', 't0'], 't0', 0)).toEqual(['t0', 't1', 'e1', 's0', 's1']);
    expect(reorderedKeys(top, ['t1', 't0'], 't1', 1)).toEqual(['e1', 's0', 't0', 't1', 's1']);
    expect(reorderedKeys(top, ['t1'], 't1', 0)).toEqual(top);
  });
});

describe('new texts, spread content and shortcut labels', () => {
  it('stacks three new texts on the right page of a two-page spread', () => {
    const placed: { x: number; y: number }[] = [];
    for (let i = 0; i < 3; i++) placed.push(newTextPlace(2, placed));
    expect(placed).toEqual([
      { x: 0.55, y: 0.45, w: 0.4 },
      { x: 0.55, y: 0.5, w: 0.4 },
      { x: 0.55, y: 0.55, w: 0.4 },
    ]);
    expect(newTextPlace(1, [])).toEqual({ x: 0.1, y: 0.45, w: 0.8 });
    expect(
      newTextPlace(
        2,
        Array.from({ length: 12 }, () => ({ x: 0.55, y: 0.5 })),
      ).y,
    ).toBe(0.9);
  });

  it.each<[string, Partial<Spread>, boolean]>([
    ['only template elements and empty frames', { elements: [elementRef('e1', { fromTemplate: 'fx/three' })] }, false],
    ['a placed photo', { imageIds: ['p1'] }, true],
    ['a background photo', { bgImageId: 'p2' }, true],
    ['an element of its own', { elements: [elementRef('e1')] }, true],
    ['a typo', { typos: [typoRef('y1')] }, true],
  ])('a spread with %s has content: %s', (_what, over, want) => {
    expect(spreadHasContent(testSpread('s', { imageIds: ['', ''], ...over }))).toBe(want);
  });
});
