import { beforeEach, describe, expect, it } from 'vitest';
import { setTypoLookup, typoById as albumTypoById } from '../album/typoLookup';
import type { Typo } from '../album/typoParts';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { clearElementImageCache } from '../shared/commands';
import type { ElementEntry, TypoEntry } from '../shared/records';
import { clearLibraryTemplates, libraryTemplate, registerLibraryTemplate } from '../templates';
import { setKhoEnabled } from './khoClient';
import {
  clearElementImages,
  clearPackLibraries,
  elementById,
  elementCategories,
  ensureElementImage,
  loadElementFolder,
  loadLayoutLibrary,
  loadTypoLibrary,
  registerLibraryLayouts,
  rescanKhoKind,
  toElementRecord,
  typoFontNames,
  typoById,
  typoImagesFor,
  useElements,
  useTypos,
} from './libraryItems';
import { categoriesOf, useLibrary } from './libraryStore';
import { testLayout } from './testLayouts';

const layout = (id: string, category: string) => testLayout(id, { category });

let host: MemoryHost;
const callsOf = (cmd: string) => host.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

const element = (id: string, category: string, extra: Partial<ElementEntry> = {}): ElementEntry => ({
  id,
  category,
  name: id.split('/').pop() ?? id,
  ratioWH: 2,
  path: `/el/${id}.png`,
  isPsd: false,
  thumbPath: null,
  ...extra,
});

const typo = (id: string, extra: Partial<TypoEntry> = {}): TypoEntry => ({
  id,
  category: id.split('/')[0],
  rawId: id.split('/')[1],
  ratioWH: 1.5,
  texts: [{ font: 'Lora', runs: [{ font: 'Inter' }, { font: '' }] }],
  previewPath: `/ty/${id}.preview.png`,
  decoPath: `/ty/${id}.deco.png`,
  textPath: null,
  added: null,
  parts: false,
  base: false,
  elements: [],
  slots: [],
  partPaths: {},
  sourcePath: null,
  ...extra,
});

beforeEach(() => {
  host = installMemoryHost();
  setKhoEnabled(false);
  clearLibraryTemplates();
  clearElementImages();
  clearElementImageCache();
  useLibrary.setState({ packLayouts: [], userLayouts: [], layouts: [], typos: [] });
  useElements.setState({ elements: [], userElements: [] });
  useTypos.setState({ typos: [] });
  host.handle('read_layout_json', ({ path }) =>
    path.includes('broken') ? '{not json' : JSON.stringify({ photoSlots: [{ x: 0, y: 0, w: 1, h: 1 }] }),
  );
});

describe('layouts from every source', () => {
  it('keep Mine first, then the pack, whichever arrives first', async () => {
    const mine = [layout('me/Cuoi/a', 'Cuoi')];
    useLibrary.getState().setUserLayouts(mine);
    expect(useLibrary.getState().layouts).toEqual(mine);
    host.handle('scan_layout_library', () => [layout('Pack/b', 'Pack'), layout('Pack/broken', 'Pack')]);
    await expect(loadLayoutLibrary('/lib')).resolves.toBe(2);
    expect(useLibrary.getState().layouts.map((l) => l.id)).toEqual(['me/Cuoi/a', 'Pack/b', 'Pack/broken']);
    // Registered as templates, the one that does not parse left out.
    expect(libraryTemplate('Pack/b')?.slotCount).toBe(1);
    expect(libraryTemplate('Pack/broken')).toBeUndefined();

    // The store's listing replaces the pack layouts; Mine stays in front.
    host.handle('kho_scan_layouts', () => [layout('bia/c', 'Bìa 30x30')]);
    await rescanKhoKind('layout');
    expect(useLibrary.getState().layouts.map((l) => l.id)).toEqual(['me/Cuoi/a', 'bia/c']);
    expect(libraryTemplate('bia/c')?.kind).toBe('cover');

    useLibrary.getState().removeLayout('me/Cuoi/a');
    useLibrary.getState().removeLayout('nowhere');
    expect(useLibrary.getState().layouts.map((l) => l.id)).toEqual(['bia/c']);
  });

  it('a registered layout is not read again unless the store rescans', async () => {
    const list = [layout('Pack/b', 'Pack')];
    await registerLibraryLayouts(list);
    await registerLibraryLayouts(list);
    expect(callsOf('read_layout_json')).toHaveLength(1);
    host.handle('kho_scan_layouts', () => list);
    await rescanKhoKind('layout');
    expect(callsOf('read_layout_json')).toHaveLength(2);
  });

  it('a store rescan replaces a completed template by the file as it is now; a legacy load keeps it', async () => {
    const entry = { ...layout('Cuoi/a', 'Cuoi'), bgPath: '/lib/Cuoi/a.bg.jpg' };
    await registerLibraryLayouts([entry]);
    registerLibraryTemplate({ ...libraryTemplate('Cuoi/a')!, bg: 'data:old-plate' });
    const twoSlots = { photoSlots: [0, 0.5].map((x) => ({ x, y: 0, w: 0.5, h: 1 })) };
    host.handle('read_layout_json', () => JSON.stringify(twoSlots));
    host.handle('kho_scan_layouts', () => [entry]);
    await rescanKhoKind('layout');
    // New slots, and no old plate beside them: the loader reads the new plate when it is next used.
    expect(libraryTemplate('Cuoi/a')?.slotCount).toBe(2);
    expect(libraryTemplate('Cuoi/a')).not.toHaveProperty('bg');

    host.handle('read_layout_json', () => JSON.stringify({ photoSlots: [] }));
    host.handle('scan_layout_library', () => [entry]);
    await loadLayoutLibrary('/lib');
    expect(libraryTemplate('Cuoi/a')?.slotCount).toBe(2);
  });
});

describe('categories', () => {
  it('are sorted for layouts and kept in first-seen order for elements', () => {
    const items = [{ category: 'b' }, { category: 'a' }, { category: 'b' }, { category: 'Ảnh' }];
    expect(categoriesOf(items)).toEqual(['a', 'Ảnh', 'b']);
    expect(elementCategories(items)).toEqual(['b', 'a', 'Ảnh']);
  });
});

describe('elements', () => {
  it('hold store and Mine apart; the prefix decides which list a lookup uses', async () => {
    host.handle('scan_element_folder', () => [element('Deco/star', 'Deco', { ratioWH: 0 })]);
    await expect(loadElementFolder('/el')).resolves.toBe(1);
    useElements.getState().setUserElements([toElementRecord(element('me/Deco/star', 'Deco'))]);
    expect(elementById('Deco/star')?.ratioWH).toBe(1);
    expect(elementById('me/Deco/star')?.ratioWH).toBe(2);
    expect(elementById('me/Deco/star')).not.toBe(elementById('Deco/star'));
    expect(elementById('Deco/star')).not.toHaveProperty('thumbPath');

    useElements.getState().setSrc('me/Deco/star', 'data:mine');
    expect(useElements.getState().elements[0].src).toBeUndefined();
    expect(elementById('me/Deco/star')?.src).toBe('data:mine');
  });

  it('a store element is fetched before its image is read, and only once it has none', async () => {
    setKhoEnabled(true);
    host.handle('kho_scan_elements', () => [element('flowers/rose', 'flowers'), element('flowers/gone', 'flowers')]);
    await rescanKhoKind('element');
    host.handle('kho_ensure', ({ ids }) => (ids[0] === 'flowers/gone' ? [{ id: ids[0], error: 'OFFLINE' }] : []));
    host.handle('read_element_image', ({ path }) => `data:${path}`);
    await ensureElementImage('flowers/rose');
    await ensureElementImage('flowers/rose');
    await ensureElementImage('flowers/gone');
    expect(elementById('flowers/rose')?.src).toBe('data:/el/flowers/rose.png');
    expect(elementById('flowers/gone')?.src).toBeUndefined();
    expect(callsOf('kho_ensure').map((a) => a.ids)).toEqual([['flowers/rose'], ['flowers/gone']]);
    expect(callsOf('read_element_image')).toHaveLength(1);
  });
});

describe('typos', () => {
  it('fill both typo stores together and reach the document through its lookup', async () => {
    host.handle('scan_typo_library', () => [typo('Cards/wed'), typo('Cards/parts', { parts: true, partPaths: {} })]);
    await expect(loadTypoLibrary('/ty')).resolves.toBe(2);
    expect(useLibrary.getState().typos.map((t) => t.id)).toEqual(['Cards/wed', 'Cards/parts']);
    const record = useTypos.getState().typos[0];
    expect(record.preview).toContain('preview.png');
    expect(record).not.toHaveProperty('textPath');
    expect(record).not.toHaveProperty('sourcePath');
    // The lookup the frame hands the document at start-up.
    setTypoLookup((id) => typoById(id) as Typo | undefined);
    expect(albumTypoById('Cards/wed')?.ratioWH).toBe(1.5);
    expect(typoFontNames()).toEqual(['Lora', 'Inter']);
  });

  it('two loads of one typo read each image once', async () => {
    host.handle('kho_scan_typos', () => [typo('Cards/wed')]);
    await rescanKhoKind('typo');
    host.handle('read_typo_deco', ({ path }) => `data:${path}`);
    await Promise.all([typoImagesFor('Cards/wed'), typoImagesFor('Cards/wed')]);
    expect(callsOf('read_typo_deco')).toHaveLength(1);
    expect(useTypos.getState().typos[0].deco).toBe('data:/ty/Cards/wed.deco.png');
  });

  it('a part load reads only the parts without an image and merges them', async () => {
    host.handle('kho_scan_typos', () => [typo('C/p', { parts: true, partPaths: { base: '/b.png', e0: '/e0.png' } })]);
    await rescanKhoKind('typo');
    useTypos.getState().setPartImgs('C/p', { base: 'data:old' });
    host.handle('read_typo_deco', ({ path }) => (path === '/e0.png' ? 'data:e0' : null));
    await typoImagesFor('C/p');
    expect(callsOf('read_typo_deco').map((a) => a.path)).toEqual(['/e0.png']);
    expect(useTypos.getState().typos[0].partImgs).toEqual({ base: 'data:old', e0: 'data:e0' });
  });
});

describe('resetting the resource library', () => {
  it('empties what came from the store or the packs and keeps Mine', async () => {
    useLibrary.getState().setUserLayouts([layout('me/a/x', 'a')]);
    useLibrary.getState().setLayouts([layout('p/y', 'p')]);
    useElements.getState().setUserElements([toElementRecord(element('me/a/e', 'a'))]);
    useElements.getState().setElements([toElementRecord(element('p/e', 'p'))]);
    host.handle('scan_typo_library', () => [typo('Cards/wed')]);
    await loadTypoLibrary('/ty');

    clearPackLibraries();
    expect(useLibrary.getState().layouts.map((l) => l.id)).toEqual(['me/a/x']);
    expect(useLibrary.getState().typos).toEqual([]);
    expect(useTypos.getState().typos).toEqual([]);
    expect(useElements.getState().elements).toEqual([]);
    expect(useElements.getState().userElements.map((e) => e.id)).toEqual(['me/a/e']);
  });
});
