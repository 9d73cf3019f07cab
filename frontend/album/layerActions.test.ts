import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { translate } from '../shared/translate';
import { setLayerStyle } from './clipboard';
import { effectiveOrder, moveInOrder, moveKeysInOrder } from './layerKeys';
import type { Spread } from './model';
import type { AlbumStore } from './store';
import { clearFixtureTemplates } from './testCatalog';
import { layeredText, album, checked, currentSpread, elementRef, layeredSpread, loadLayeredAlbum } from './testSpreads';

const DEFAULT_ORDER = ['s0', 's1', 's2', 's3', 's4', 't0', 't1', 'aa1', 'yy1', 'ee1'];
const order = () => effectiveOrder(currentSpread(), album().size);

beforeEach(() => {
  clearFixtureTemplates();
  setLayerStyle(null);
  loadLayeredAlbum();
});

// After every action: the other spread is the same object, and the spread
// check finds nothing to mend.
function expectSound(other: Spread) {
  expect(album().spreads[1]).toBe(other);
  for (const spread of album().spreads) expect(checked(spread)).toEqual(spread);
}

describe('paint order', () => {
  it.each([
    ['forward', 's0', ['s1', 's0', 's2']],
    ['backward', 's1', ['s1', 's0', 's2']],
    ['front', 's0', ['s1', 's2', 's0']],
    ['back', 's2', ['s2', 's0', 's1']],
    ['forward', 's2', ['s0', 's1', 's2']],
    ['backward', 's0', ['s0', 's1', 's2']],
  ])('moveInOrder %s of %s', (where, key, want) => {
    expect(moveInOrder(['s0', 's1', 's2'], key, where)).toEqual(want);
  });

  it.each([
    ['forward', ['s0', 's1'], ['s2', 's0', 's1']],
    ['backward', ['s1', 's2'], ['s1', 's2', 's0']],
    // A layer at the edge stays, and the selected one against it does not pass it.
    ['backward', ['s0', 's1'], ['s0', 's1', 's2']],
    ['backward', ['s0', 's2'], ['s0', 's2', 's1']],
    ['forward', ['s0', 's1', 's2'], ['s0', 's1', 's2']],
  ])('moveKeysInOrder %s of %j', (where, keys, want) => {
    expect(moveKeysInOrder(['s0', 's1', 's2'], keys, where as 'forward' | 'backward')).toEqual(want);
  });

  it.each([
    ['ee1', 'back', ['ee1', ...DEFAULT_ORDER.slice(0, -1)]],
    ['s0', 'forward', ['s1', 's0', ...DEFAULT_ORDER.slice(2)]],
    ['t1', 'front', [...DEFAULT_ORDER.filter((k) => k !== 't1'), 't1']],
  ])('arrangeZ moves %s %s', (key, where, want) => {
    const other = album().spreads[1];
    const before = currentSpread();
    album().arrangeZ(key, where as never);
    expect(currentSpread().zOrder).toEqual(want);
    expect(currentSpread().addedTexts).toBe(before.addedTexts);
    expectSound(other);
  });

  it.each([
    ['the topmost layer forward', 'ee1', 'forward'],
    ['a key of no layer', 'ezz', 'front'],
    ['a deleted frame', 's2', 'front'],
  ])('arrangeZ of %s changes nothing', (_name, key, where) => {
    if (key === 's2') loadLayeredAlbum({ spreads: [layeredSpread('A', { deletedSlots: [2] })] });
    const before = album().spreads;
    album().arrangeZ(key, where as never);
    expect(album().spreads).toBe(before);
  });

  it('setZOrder keeps the given order, drops unknown keys and completes it', () => {
    const other = album().spreads[1];
    album().setZOrder(['ee1', 'bogus', 's3', 'ee1']);
    expect(currentSpread().zOrder).toEqual(['ee1', 's3', ...DEFAULT_ORDER.filter((k) => k !== 'ee1' && k !== 's3')]);
    expectSound(other);
  });
});

describe('visibility, names and colour tags', () => {
  it('toggles a layer hidden and back', () => {
    const other = album().spreads[1];
    album().toggleLayerHidden('yy1');
    expect(currentSpread().hidden).toEqual(['yy1']);
    album().toggleLayerHidden('yy1');
    expect(currentSpread().hidden).toEqual([]);
    album().toggleLayerHidden('yzz');
    expect(currentSpread().hidden).toEqual([]);
    expectSound(other);
  });

  it('sets the hidden layers, each once, of this spread only', () => {
    album().setLayersHidden(['s0', 'aa1', 's0', 'agone']);
    expect(currentSpread().hidden).toEqual(['s0', 'aa1']);
    const before = album().spreads;
    album().setLayersHidden(['agone']);
    expect(album().spreads).toBe(before);
    album().setLayersHidden([]);
    expect(currentSpread().hidden).toEqual([]);
  });

  it.each([
    ['renameLayer', (s: AlbumStore) => s.renameLayer('s3', '  Hero  '), 'layerNames', { s3: 'Hero' }],
    [
      'renameLayer to blank',
      (s: AlbumStore) => (s.renameLayer('s3', 'x'), s.renameLayer('s3', '   ')),
      'layerNames',
      undefined,
    ],
    ['setLayerColor', (s: AlbumStore) => s.setLayerColor('ee1', '#ff0000'), 'layerColors', { ee1: '#ff0000' }],
    [
      'setLayerColor empty',
      (s: AlbumStore) => (s.setLayerColor('ee1', '#ff0000'), s.setLayerColor('ee1', '')),
      'layerColors',
      undefined,
    ],
  ] as const)('%s', (_name, act, field, want) => {
    const other = album().spreads[1];
    const before = currentSpread();
    act(album());
    expect(currentSpread()[field]).toEqual(want);
    expect(currentSpread().elements).toBe(before.elements);
    expectSound(other);
  });

  it('names nothing for a key of no layer', () => {
    const before = album().spreads;
    album().renameLayer('s9', 'Nine');
    album().setLayerColor('s9', '#000000');
    expect(album().spreads).toBe(before);
  });
});

describe('blend modes', () => {
  it('sets and clears modes, giving a template text an edit while the mode is set', () => {
    const other = album().spreads[1];
    album().setLayerBlend(['t0', 'ee1', 'enone'], 'multiply');
    expect(currentSpread().blend).toEqual({ t0: 'multiply', ee1: 'multiply' });
    expect(currentSpread().textEdits).toEqual({ 0: {} });
    expectSound(other);
    album().setLayerBlend(['t0', 'ee1'], null);
    expect(currentSpread().blend).toBeUndefined();
    expect(currentSpread().textEdits).toEqual({});
    expectSound(other);
  });

  it('keeps an edit that holds something when the mode is cleared', () => {
    loadLayeredAlbum({
      spreads: [layeredSpread('A', { textEdits: { 0: { color: '#ff0000' } }, blend: { t0: 'screen' } })],
    });
    album().setLayerBlend(['t0'], null);
    expect(currentSpread().textEdits).toEqual({ 0: { color: '#ff0000' } });
  });

  it('refuses a mode it does not draw', () => {
    const before = album().spreads;
    album().setLayerBlend(['ee1'], 'overlay' as never);
    album().setLayerBlend(['enone'], 'screen');
    expect(album().spreads).toBe(before);
  });
});

describe('layer style clipboard', () => {
  it('copies a template text style and lays it on an added text, clearing what the style lacks', () => {
    const other = album().spreads[1];
    album().copyLayerStyle('t0');
    expect(album().hasLayerStyle).toBe(true);
    album().pasteLayerStyle(['aa1']);
    const text = currentSpread().addedTexts[0];
    expect(text).toMatchObject({
      font: 'Lora',
      color: '#111111',
      caps: 'all',
      align: 'left',
      lineHeight: 1.12,
      content: 'Chào',
      x: 0.2,
    });
    expectSound(other);
  });

  it('lays a text style on a template text edit, every field written', () => {
    loadLayeredAlbum({
      spreads: [
        layeredSpread('A', {
          addedTexts: [layeredText('a1', { bold: true, font: '' })],
          textEdits: { 1: { dx: 0.1, italic: true } },
        }),
      ],
    });
    album().copyLayerStyle('aa1');
    album().pasteLayerStyle(['t1', 's0']);
    expect(currentSpread().textEdits[1]).toEqual({
      dx: 0.1,
      font: '',
      color: '#333333',
      tracking: 0,
      lineHeight: 1.5,
      caps: 'none',
      bold: true,
      opacity: 1,
      align: 'center',
      valign: 'top',
      scaleX: 1,
      scaleY: 1,
    });
    expect(currentSpread().transforms).toBe(album().spreads[0].transforms);
  });

  it('keeps an added text font when the style has none', () => {
    loadLayeredAlbum({
      spreads: [layeredSpread('A', { addedTexts: [layeredText('a1'), layeredText('a2', { font: 'Lora' })] })],
    });
    album().copyLayerStyle('t1');
    album().pasteLayerStyle(['aa2']);
    expect(currentSpread().addedTexts[1].font).toBe('Lora');
    expect(currentSpread().addedTexts[0]).toBe(album().spreads[0].addedTexts[0]);
  });

  it('merges a photo style into the transforms of frames, without zoom and pan', () => {
    album().copyLayerStyle('s0');
    album().pasteLayerStyle(['s1', 's3']);
    expect(currentSpread().transforms[1]).toEqual({ zoom: 1, panX: 0, panY: 0, rot: 90, blur: 2 });
    expect(currentSpread().transforms[3]).toEqual({ zoom: 1, panX: 0, panY: 0, rot: 90, blur: 2 });
    expect(currentSpread().transforms[0]).toBe(album().spreads[0].transforms[0]);
  });

  it('pastes an element opacity onto elements only', () => {
    loadLayeredAlbum({
      spreads: [layeredSpread('A', { elements: [elementRef('e1', { opacity: 0.3 }), elementRef('e2')] })],
    });
    album().copyLayerStyle('ee1');
    album().pasteLayerStyle(['ee2', 'aa1']);
    expect(currentSpread().elements!.map((e) => e.opacity)).toEqual([0.3, 0.3]);
    expect(currentSpread().addedTexts).toBe(album().spreads[0].addedTexts);
  });

  it('leaves a content-locked text as it was', () => {
    loadLayeredAlbum({
      spreads: [
        layeredSpread('A', {
          addedTexts: [layeredText('a1'), layeredText('a2')],
          locks: { aa1: { content: true } },
        }),
      ],
    });
    const locked = currentSpread().addedTexts[0];
    album().copyLayerStyle('t0');
    album().pasteLayerStyle(['aa1', 'aa2']);
    expect(currentSpread().addedTexts[0]).toEqual(locked);
    expect(currentSpread().addedTexts[1].font).toBe('Lora');
  });

  it.each([
    ['a typo', 'yy1'],
    ['a frame without a transform', 's1'],
    ['a missing text', 'agone'],
  ])('takes no style from %s', (_name, key) => {
    album().copyLayerStyle(key);
    expect(album().hasLayerStyle).toBe(false);
    const before = album().spreads;
    album().pasteLayerStyle(['aa1']);
    expect(album().spreads).toBe(before);
  });
});

describe('groups', () => {
  it('brings a far-away frame up to just below the text it is grouped with', () => {
    const other = album().spreads[1];
    album().groupLayers(['aa1', 's0', 'nope']);
    expect(currentSpread().zOrder).toEqual(['s1', 's2', 's3', 's4', 't0', 't1', 's0', 'aa1', 'yy1', 'ee1']);
    expect(currentSpread().groups).toEqual([
      { id: expect.stringMatching(/^gr_/), name: translate('Group {n}', { n: 1 }), keys: ['s0', 'aa1'] },
    ]);
    expectSound(other);
  });

  it('removes a group whose keys all go into a new one, and names the new one by count', () => {
    album().groupLayers(['s0', 's1']);
    album().groupLayers(['yy1', 'ee1']);
    const [first, second] = currentSpread().groups!;
    album().groupLayers(['s0', 's1', 'yy1']);
    const groups = currentSpread().groups!;
    expect(groups.map((g) => g.keys)).toEqual([['ee1'], ['s0', 's1', 'yy1']]);
    expect(groups[0]).toMatchObject({ id: second.id });
    expect(groups.some((g) => g.id === first.id)).toBe(false);
    expect(groups[1].name).toBe(translate('Group {n}', { n: 2 }));
  });

  it('ungroups, collapses and renames by group id', () => {
    album().groupLayers(['s0', 's1']);
    const id = currentSpread().groups![0].id;
    const zOrder = currentSpread().zOrder;
    album().setGroupCollapsed(id, true);
    album().renameGroup(id, 'Ảnh');
    expect(currentSpread().groups![0]).toMatchObject({ collapsed: true, name: 'Ảnh' });
    const before = album().spreads;
    album().setGroupCollapsed('gr_none', true);
    album().renameGroup('gr_none', 'x');
    album().ungroupLayers('gr_none');
    expect(album().spreads).toBe(before);
    album().ungroupLayers(id);
    expect(currentSpread().groups).toBeUndefined();
    expect(currentSpread().zOrder).toBe(zOrder);
  });

  it('groups nothing without a layer of the spread', () => {
    const before = album().spreads;
    album().groupLayers(['s9', 'agone']);
    expect(album().spreads).toBe(before);
  });
});

describe('duplicates', () => {
  it('turns a template text into an added text just above it, keeping its blend mode', () => {
    loadLayeredAlbum({ spreads: [layeredSpread('A', { blend: { t0: 'screen' } })], selectedSlot: 2 });
    album().duplicateLayer('t0');
    const copy = currentSpread().addedTexts[1];
    expect(copy).toMatchObject({ content: 'Title', font: 'Lora', x: 0.1 + 0.02, y: 0.1 + 0.02 });
    expect(copy.id).toMatch(/^tx_/);
    expect(currentSpread().textEdits).toEqual({});
    expect(order().slice(5, 8)).toEqual(['t0', `a${copy.id}`, 't1']);
    expect(currentSpread().blend).toEqual({ t0: 'screen', [`a${copy.id}`]: 'screen' });
    expect(album()).toMatchObject({ selectedText: { kind: 'added', id: copy.id }, selectedSlot: null });
    expect(checked(currentSpread())).toEqual(currentSpread());
  });

  it.each([
    ['an added text', 'aa1', 'addedTexts', 'selectedText'],
    ['a typo', 'yy1', 'typos', 'selectedTypo'],
    ['an element', 'ee1', 'elements', 'selectedElement'],
  ] as const)('copies %s with a new id, offset and selected', (_name, key, list, selection) => {
    const other = album().spreads[1];
    album().duplicateLayer(key);
    const items = currentSpread()[list] as { id: string; x: number; y: number }[];
    expect(items).toHaveLength(2);
    expect(items[1].x).toBeCloseTo(items[0].x + 0.02);
    expect(items[1].y).toBeCloseTo(items[0].y + 0.02);
    expect(items[1].id).not.toBe(items[0].id);
    const selected = album()[selection];
    expect(typeof selected === 'string' ? selected : selected?.kind === 'added' && selected.id).toBe(items[1].id);
    expectSound(other);
  });

  it('makes a copy of a template element the user’s own', () => {
    loadLayeredAlbum({
      spreads: [
        layeredSpread('A', { elements: [elementRef('e1', { fromTemplate: 'fx/three' })], elementsFrom: 'fx/three' }),
      ],
    });
    album().duplicateLayer('ee1');
    expect(currentSpread().elements![1].fromTemplate).toBeUndefined();
  });

  it.each([['s0'], ['agone'], ['t5']])('copies nothing for %s', (key) => {
    const before = album().spreads;
    album().duplicateLayer(key);
    expect(album().spreads).toBe(before);
  });
});

describe('layers of another spread', () => {
  it.each([
    ['arrangeZ', (s: AlbumStore) => s.arrangeZ('yyB', 'front')],
    ['toggleLayerHidden', (s: AlbumStore) => s.toggleLayerHidden('yyB')],
    ['setLayerBlend', (s: AlbumStore) => s.setLayerBlend(['yyB'], 'color')],
    ['groupLayers', (s: AlbumStore) => s.groupLayers(['yyB'])],
    ['renameLayer', (s: AlbumStore) => s.renameLayer('yyB', 'B')],
    ['duplicateLayer', (s: AlbumStore) => s.duplicateLayer('yyB')],
    ['deleteLayerByKey', (s: AlbumStore) => s.deleteLayerByKey('yyB')],
    ['deleteLayers', (s: AlbumStore) => s.deleteLayers(['yyB'])],
  ])('%s changes nothing', (_name, act) => {
    loadLayeredAlbum({
      spreads: [
        layeredSpread('A'),
        layeredSpread('B', { typos: [{ id: 'yB', typoId: 'T', x: 0, y: 0, w: 0.1, color: null }] }),
      ],
    });
    const before = album().spreads;
    act(album());
    expect(album().spreads).toBe(before);
  });
});

describe('removal by key', () => {
  it('takes an extra frame out and renumbers the next one with its records', () => {
    loadLayeredAlbum({
      spreads: [
        layeredSpread('A', {
          slotRects: { 3: { x: 0.1, y: 0.1, w: 0.2, h: 0.3 }, 4: { x: 0.5, y: 0.5, w: 0.2, h: 0.3 } },
          transforms: { 4: { zoom: 2 } },
          zOrder: ['s4', 's3', 's0'],
          hidden: ['s4'],
          layerNames: { s4: 'Four', s3: 'Three' },
          blend: { s4: 'color' },
          layerColors: { s4: '#00ff00' },
          locks: { s4: { position: true } },
          groups: [
            { id: 'gr_1', name: 'G', keys: ['s3'] },
            { id: 'gr_2', name: 'H', keys: ['s4', 'aa1'] },
          ],
        }),
      ],
      selectedSlot: 3,
    });
    album().deleteLayerByKey('s3');
    const s = currentSpread();
    expect(s.slotRects).toEqual({ 3: { x: 0.5, y: 0.5, w: 0.2, h: 0.3 } });
    expect(s.imageIds).toEqual(['p1', 'p2', '', 'p4']);
    expect(s.transforms).toEqual({ 3: { zoom: 2 } });
    expect(s).toMatchObject({
      zOrder: ['s3', 's0'],
      hidden: ['s3'],
      layerNames: { s3: 'Four' },
      blend: { s3: 'color' },
      layerColors: { s3: '#00ff00' },
      locks: { s3: { position: true } },
      groups: [{ id: 'gr_2', name: 'H', keys: ['s3', 'aa1'] }],
    });
    expect(album().selectedSlot).toBeNull();
    expect(checked(s)).toEqual(s);
  });

  it.each([
    [
      'a template frame',
      's1',
      (s: Spread) => expect(s).toMatchObject({ deletedSlots: [1], imageIds: ['p1', '', '', 'p3', 'p4'] }),
      'selectedSlot',
    ],
    ['a template text', 't0', (s: Spread) => expect(s.textEdits).toEqual({ 0: { deleted: true } }), 'selectedText'],
    ['an added text', 'aa1', (s: Spread) => expect(s.addedTexts).toEqual([]), 'selectedText'],
    ['a typo', 'yy1', (s: Spread) => expect(s.typos).toEqual([]), 'selectedTypo'],
    ['an element', 'ee1', (s: Spread) => expect(s.elements).toEqual([]), 'selectedElement'],
  ] as const)('removes %s', (_name, key, check, cleared) => {
    loadLayeredAlbum({
      selectedSlot: 1,
      selectedText: { kind: 'added', id: 'a1' },
      selectedTypo: 'y1',
      selectedElement: 'e1',
    });
    const other = album().spreads[1];
    album().deleteLayerByKey(key);
    check(currentSpread());
    expect(album()[cleared]).toBeNull();
    expectSound(other);
  });

  it.each([['s7'], ['t9'], ['agone'], ['bogus']])('removes nothing for %s', (key) => {
    const before = album().spreads;
    album().deleteLayerByKey(key);
    album().deleteLayers([key]);
    expect(album().spreads).toBe(before);
  });

  it('keeps layers locked as a whole', () => {
    loadLayeredAlbum({
      spreads: [layeredSpread('A', { locks: { aa1: { all: true }, s4: { all: true }, s1: { all: true } } })],
    });
    const before = currentSpread();
    album().deleteLayerByKey('aa1');
    album().deleteLayerByKey('s4');
    album().deleteLayerByKey('s1');
    expect(currentSpread().addedTexts).toEqual(before.addedTexts);
    expect(currentSpread().slotRects).toEqual(before.slotRects);
    expect(currentSpread().deletedSlots ?? []).toEqual([]);
    expect(currentSpread().imageIds).toEqual(before.imageIds);
  });

  it('deletes several layers: texts first, then frames from the highest index down', () => {
    loadLayeredAlbum({ multiSel: ['s4', 's2', 't0'] });
    album().deleteLayers(['s2', 't0', 's3']);
    const s = currentSpread();
    expect(s.textEdits).toEqual({ 0: { deleted: true } });
    expect(s.slotRects).toEqual({ 3: { x: 0.5, y: 0.5, w: 0.2, h: 0.3 } });
    expect(s.imageIds).toEqual(['p1', 'p2', '', 'p4']);
    expect(s.deletedSlots).toEqual([2]);
    expect(album()).toMatchObject({ multiSel: [], selectedSlot: null, selectedText: null });
    expect(checked(s)).toEqual(s);
  });
});
