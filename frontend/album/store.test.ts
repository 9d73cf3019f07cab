// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { clearFixtureTemplates, registerFixtureTemplate } from './testCatalog';
import { DEFAULT_SETTINGS, type Spread } from './model';
import {
  gapPtToMargin,
  marginToPt,
  orderKeys,
  pagesOf,
  repairUnderPhotoOrder,
  resolveSpreadBg,
  spreadLabel,
  stageAspectOf,
  visibleImageIds,
  zKeysOf,
} from './spreads';
import { initialAlbumDocument, initialEditorState, useAlbum, type AlbumStore } from './store';
import { testSpread } from './testSpreads';

const spread = (over: Partial<Spread> = {}): Spread => testSpread('sp_x', over);

beforeEach(() => {
  localStorage.clear();
  clearFixtureTemplates();
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState() });
});

describe('defaults', () => {
  it.each([
    ['size', null],
    ['spreads', []],
    ['currentIndex', 0],
    ['bgColor', '#ffffff'],
    ['settings', DEFAULT_SETTINGS],
    ['density', 'can'],
    ['tool', 'select'],
    ['shapeKind', 'rect'],
    ['loupe', { size: 'l', zoom: 100, centered: false }],
    ['viewZoom', 1],
    ['showBleed', true],
    ['showRuler', true],
    ['multiSel', []],
    ['selectedText', null],
    ['importProgress', null],
    ['hasLayerStyle', false],
  ])('%s starts as %j', (field, value) => {
    expect(useAlbum.getState()[field as keyof AlbumStore]).toEqual(value);
  });

  it.each([
    ['{"size":"s","zoom":250}', { size: 's', zoom: 250, centered: false }],
    ['not json', { size: 'l', zoom: 100, centered: false }],
    ['{"size":"xl","zoom":"big","centered":1}', { size: 'l', zoom: 100, centered: false }],
  ])('reads the stored loupe %s as %j', (stored, loupe) => {
    localStorage.setItem('folioforge2.ui.loupe', stored);
    expect(initialEditorState().loupe).toEqual(loupe);
  });

  it('remembers loupe changes merged into the current ones', () => {
    useAlbum.getState().setLoupe({ centered: true });
    expect(useAlbum.getState().loupe).toEqual({ size: 'l', zoom: 100, centered: true });
    expect(JSON.parse(localStorage.getItem('folioforge2.ui.loupe')!)).toEqual({ size: 'l', zoom: 100, centered: true });
  });
});

describe('derived values', () => {
  it('orders stored keys that still exist, then the new ones', () => {
    expect(orderKeys(['s1', 'a9', 's0', 's1'], ['s0', 's1', 't0'])).toEqual(['s1', 's0', 't0']);
    expect(orderKeys(undefined, ['s0'])).toEqual(['s0']);
  });

  it.each([
    [8, '25x35', (8 * 2.54) / (72 * 35)],
    [200, '30x30', 0.05],
    [8, 'nonsense', 0],
    [0, '30x30', 0],
    [8, null, 0],
  ])('turns a gap of %s pt on %s into the margin %s', (pt, size, margin) => {
    expect(gapPtToMargin(pt, size)).toBeCloseTo(margin, 6);
  });

  it('turns margins back into whole points', () => {
    expect(marginToPt(gapPtToMargin(8, '25x35'), '25x35')).toBe(8);
    expect(marginToPt(0.01, null)).toBe(0);
  });

  it.each([
    [[{ isCover: true }, {}], 0, 'Bìa'],
    [[{ isCover: true }, {}], 1, 'Spread 1'],
    [[{}, {}], 0, 'Spread 1'],
  ])('labels spread %#', (spreads, index, label) => {
    expect(spreadLabel(spreads, index)).toBe(label);
  });

  it.each([
    [{}, 2, '30x30', 2],
    [{}, 0.7, '25x35', 1],
    [{ isCover: true }, 2, '30x30', 2],
    [{ isCover: true, pages: 1 as const }, 2, '30x30', 1],
    [{ isCover: true }, 2, '1080x1350px', 1],
  ])('counts the pages of %j (ratio %s) on %s as %s', (s, ratio, size, pages) => {
    expect(pagesOf(s, ratio, size)).toBe(pages);
  });

  it('puts misplaced template elements back in their bands, and only those', () => {
    const el = (id: string, underPhotos: boolean) => ({
      id,
      elementId: '',
      x: 0,
      y: 0,
      w: 0.1,
      fromTemplate: 'T',
      underPhotos,
    });
    const elements = [el('u1', true), el('u2', true), el('o1', false), el('o2', false)];
    // o1 was sent below the photos by the user; o2 sits above the texts, u2 above the photos.
    const s = spread({ templateId: 'T', elements, zOrder: ['eo1', 'eu1', 's0', 'eu2', 't0', 'eo2'] });
    expect(repairUnderPhotoOrder(s).zOrder).toEqual(['eu2', 'eo1', 'eu1', 's0', 'eo2', 't0']);
    const fine = spread({ templateId: 'T', elements, zOrder: ['eu1', 'eo1', 's0', 'eo2', 't0'] });
    expect(repairUnderPhotoOrder(fine)).toBe(fine);
  });

  it('measures the stage of a spread', () => {
    registerFixtureTemplate({ id: 'wide', ratioWH: 3 });
    expect(stageAspectOf(spread(), '25x35')).toBeCloseTo(50 / 35);
    expect(stageAspectOf(spread({ templateId: 'wide' }), null)).toBe(3);
    expect(stageAspectOf(spread(), null)).toBe(2);
  });

  it('resolves a spread background over the album colour', () => {
    expect(resolveSpreadBg(spread(), '#eee')).toEqual({
      color: '#eee',
      colorB: '#eee',
      split: false,
      opacity: 1,
      noise: 0,
    });
    expect(resolveSpreadBg(spread({ bg: { color: '#000', split: true, opacity: 0.5 } }), '#eee')).toEqual({
      color: '#000',
      colorB: '#000',
      split: true,
      opacity: 0.5,
      noise: 0,
    });
  });

  it('paints layers in the default order', () => {
    const s = spread({
      deletedSlots: [1],
      elements: [
        { id: 'u', elementId: '', x: 0, y: 0, w: 1, fromTemplate: 'T', underPhotos: true },
        { id: 'o', elementId: '', x: 0, y: 0, w: 1, fromTemplate: 'T' },
        { id: 'm', elementId: 'lib', x: 0, y: 0, w: 1 },
      ],
      addedTexts: [{ id: 'tx1' } as never],
      typos: [{ id: 'ty1' } as never],
    });
    expect(zKeysOf(s, 3, 2)).toEqual(['eu', 's0', 's2', 'eo', 't0', 't1', 'atx1', 'yty1', 'em']);
  });

  it('lists the photos of visible frames', () => {
    registerFixtureTemplate({ id: 'three', slots: [0, 1, 2].map((i) => ({ x: i / 3, y: 0, w: 1 / 3, h: 1 })) });
    const s = spread({
      templateId: 'three',
      imageIds: ['a', 'b', '', 'x'],
      deletedSlots: [1],
      hidden: ['s3'],
      slotRects: { 4: { x: 0, y: 0, w: 1, h: 1 } },
    });
    expect(visibleImageIds({ ...s, imageIds: ['a', 'b', '', 'x', 'e'] })).toEqual(['a', 'e']);
  });
});
