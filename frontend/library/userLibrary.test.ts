// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../album/catalog', () => import('../album/testCatalog'));
vi.mock('./layerThumb', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./layerThumb')>()),
  cutDifference: vi.fn(),
}));
import { peekClipboard, setClipboardData } from '../album/clipboard';
import type { Spread } from '../album/model';
import { useAlbum } from '../album/store';
import { clearFixtureTemplates, registerFixtureTemplate } from '../album/testCatalog';
import {
  album,
  currentSpread,
  elementRef,
  layeredSpread,
  loadLayeredAlbum,
  THREE_FRAMES,
  typoRef,
  testSpread,
} from '../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import type { LayoutEntry } from '../shared/layoutCommands';
import type { DesignEntry, OutPsd } from '../shared/records';
import { translate } from '../shared/translate';
import { cutDifference } from './layerThumb';
import { useElements, type LibraryElement } from './libraryItems';
import { useLibrary } from './libraryStore';
import { setMineServices, type MinePageSave, type MineRenderOptions } from './mineServices';
import * as mine from './userLibrary';

const ROOT_KEY = 'folioforge2.userLibrary';
let host: MemoryHost;
let alerts: string[];

beforeAll(() => {
  host = installMemoryHost();
});

beforeEach(() => {
  host.reset();
  localStorage.clear();
  clearFixtureTemplates();
  setClipboardData(null);
  setMineServices(null);
  alerts = [];
  vi.stubGlobal('alert', (text: string) => alerts.push(text));
  useLibrary.setState({ userLayouts: [], packLayouts: [], layouts: [] });
  useElements.setState({ elements: [], userElements: [] });
  mine.useUserPages.setState({ items: [] });
  mine.useUserTypos.setState({ items: [] });
  vi.mocked(cutDifference).mockReset();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// Every scan answers nothing unless a test says otherwise.
function emptyScans() {
  for (const cmd of ['scan_layout_library', 'scan_design_library', 'scan_element_folder']) host.handle(cmd, () => []);
}

const calls = (cmd: string) => host.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((res) => (resolve = res));
  return { promise, resolve };
}

const layoutEntry = (id: string, category: string): LayoutEntry => ({
  id,
  category,
  name: id,
  jsonPath: `/r/${category}/${id}.json`,
  thumbPath: null,
  bgPath: null,
  fgPath: null,
  slotCount: 1,
  added: null,
  ratioWH: 1,
  sourcePath: null,
});

const designEntry = (id: string, kind: string, category = 'typo'): DesignEntry => ({
  id,
  category,
  name: id,
  kind,
  path: `/r/${category}/${id}.kqmau`,
  thumbPath: null,
  modified: 0,
  size: null,
});

const userElement = (stem: string, over: Partial<LibraryElement> = {}): LibraryElement => ({
  id: `me/element/${stem}`,
  category: 'element',
  name: stem,
  ratioWH: 1,
  path: `/r/element/${stem}.png`,
  isPsd: false,
  ...over,
});

describe('the root folder', () => {
  it('is the stored path; nothing stored or a storage that throws means none', () => {
    expect(mine.userRoot()).toBeNull();
    localStorage.setItem(ROOT_KEY, '/home/u/Mine');
    expect(mine.userRoot()).toBe('/home/u/Mine');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(mine.userRoot()).toBeNull();
  });

  it('is chosen with the folder picker, stored and loaded at once; a cancel stores nothing', async () => {
    emptyScans();
    host.dialogAnswers.push(null);
    await expect(mine.chooseUserRoot()).resolves.toBe(false);
    expect(localStorage.getItem(ROOT_KEY)).toBeNull();
    expect(calls('scan_layout_library')).toEqual([]);

    host.dialogAnswers.push('/home/u/Mine');
    await expect(mine.chooseUserRoot()).resolves.toBe(true);
    expect(localStorage.getItem(ROOT_KEY)).toBe('/home/u/Mine');
    expect(calls('scan_layout_library').map((a) => a.root)).toEqual(
      mine.LAYOUT_SUBS.map((sub) => `/home/u/Mine/${sub}`),
    );
  });
});

describe('loading Mine', () => {
  it('without a root empties every list of Mine and scans nothing', async () => {
    useLibrary.getState().setUserLayouts([layoutEntry('me/x', 'layout-25x35')]);
    useElements.getState().setUserElements([userElement('a')]);
    mine.useUserPages.getState().setItems([designEntry('p', 'page')]);
    mine.useUserTypos.getState().setItems([designEntry('t', 'typo')]);
    await mine.loadUserLibrary();
    expect(useLibrary.getState().userLayouts).toEqual([]);
    expect(useElements.getState().userElements).toEqual([]);
    expect(mine.useUserPages.getState().items).toEqual([]);
    expect(mine.useUserTypos.getState().items).toEqual([]);
    expect(host.calls).toEqual([]);
  });

  it('scans the four layout folders at once and joins them in their fixed order; a failed scan is empty', async () => {
    // "\\" is a character of a name on this machine: the folders are joined at "/".
    localStorage.setItem(ROOT_KEY, '/home/u/Mi\\ne/');
    const pending = new Map<string, ReturnType<typeof deferred<LayoutEntry[]>>>();
    host.handle('scan_layout_library', ({ root }) => {
      const d = deferred<LayoutEntry[]>();
      pending.set(root as string, d);
      return d.promise;
    });
    host.handle('read_layout_json', () => Promise.reject(new Error('gone')));
    host.handle('scan_element_folder', () => [
      {
        id: 'me/element/a',
        category: 'element',
        name: 'a',
        ratioWH: 0,
        path: '/e/a.png',
        isPsd: false,
        thumbPath: null,
      },
    ]);
    host.handle('scan_design_library', ({ root }) => {
      const sub = (root as string).split('/').pop() as string;
      if (sub === 'typo') return [designEntry('t1', 'typo'), designEntry('odd', 'page')];
      if (sub === 'layout-30x30') return Promise.reject(new Error('unreadable'));
      return [designEntry(`${sub}-p`, 'page', sub), designEntry(`${sub}-t`, 'typo', sub)];
    });
    const load = mine.loadUserLibrary();
    await vi.waitFor(() => expect(pending.size).toBe(4));
    const dir = (sub: string) => `/home/u/Mi\\ne/${sub}`;
    // Answered out of order, one failing: the list still follows the folders' order.
    pending.get(dir('cover-30x30'))!.resolve([layoutEntry('c3', 'cover-30x30')]);
    pending.get(dir('layout-30x30'))!.resolve(Promise.reject(new Error('no folder')) as never);
    pending.get(dir('cover-25x35'))!.resolve([layoutEntry('c2', 'cover-25x35')]);
    pending.get(dir('layout-25x35'))!.resolve([layoutEntry('l1', 'layout-25x35'), layoutEntry('l2', 'layout-25x35')]);
    await load;

    expect(useLibrary.getState().userLayouts.map((l) => l.id)).toEqual(['me/l1', 'me/l2', 'me/c2', 'me/c3']);
    expect(useLibrary.getState().layouts.map((l) => l.id)).toEqual(['me/l1', 'me/l2', 'me/c2', 'me/c3']);
    expect(calls('scan_element_folder')).toEqual([{ root: dir('element'), prefix: 'me/' }]);
    expect(useElements.getState().userElements).toEqual([
      { id: 'me/element/a', category: 'element', name: 'a', ratioWH: 1, path: '/e/a.png', isPsd: false },
    ]);
    expect(mine.useUserTypos.getState().items.map((d) => d.id)).toEqual(['t1']);
    expect(mine.useUserPages.getState().items.map((d) => d.id)).toEqual([
      'layout-25x35-p',
      'cover-25x35-p',
      'cover-30x30-p',
    ]);
  });

  it('runs the design scans of the four folders at once as well', async () => {
    localStorage.setItem(ROOT_KEY, '/m');
    host.handle('scan_layout_library', () => []);
    host.handle('scan_element_folder', () => []);
    const started: string[] = [];
    const gate = deferred<DesignEntry[]>();
    host.handle('scan_design_library', ({ root }) => {
      started.push(root as string);
      return root === '/m/typo' ? [] : gate.promise;
    });
    const load = mine.loadUserLibrary();
    await vi.waitFor(() => expect(started).toHaveLength(5));
    gate.resolve([]);
    await load;
    expect(started).toEqual(['/m/typo', ...mine.LAYOUT_SUBS.map((s) => `/m/${s}`)]);
  });
});

describe('picking element files', () => {
  it('copies each file under a unique name, against the current elements and the batch, keeping its extension', async () => {
    localStorage.setItem(ROOT_KEY, '/m/');
    emptyScans();
    useElements.getState().setUserElements([userElement('flower')]);
    host.handle('copy_files', () => []);
    host.dialogAnswers.push(['/in/flower.png', '/in/Flower.psd', '/in/a:b.png', '/x/flower (2).webp', '/in/ .svg']);
    await expect(mine.importUserElements()).resolves.toBe(5);
    expect(calls('plugin:dialog|open')[0]).toMatchObject({
      multiple: true,
      filters: [{ name: 'PNG / PSD', extensions: ['png', 'psd', 'psb', 'webp', 'svg'] }],
    });
    expect(calls('copy_files')).toEqual([
      {
        pairs: [
          ['/in/flower.png', '/m/element/flower (2).png'],
          ['/in/Flower.psd', '/m/element/Flower (3).psd'],
          ['/in/a:b.png', '/m/element/a_b.png'],
          ['/x/flower (2).webp', '/m/element/flower (2) (2).webp'],
          ['/in/ .svg', '/m/element/tai-nguyen.svg'],
        ],
      },
    ]);
    expect(calls('scan_element_folder')).toHaveLength(1);
  });

  it('reports the files whose copy failed by their own names, after showing what arrived', async () => {
    localStorage.setItem(ROOT_KEY, '/m');
    emptyScans();
    host.handle('copy_files', () => ['/m/element/b.png']);
    host.dialogAnswers.push(['/in/a.png', '/in/b.png']);
    await expect(mine.importUserElements()).rejects.toThrow(
      translate("Couldn't copy into Mine: {files}", { files: 'b.png' }),
    );
    expect(calls('scan_element_folder')).toHaveLength(1);
  });

  it('gives 0 without asking for files when the folder picker is cancelled, and 0 when no file is picked', async () => {
    host.dialogAnswers.push(null);
    await expect(mine.importUserElements()).resolves.toBe(0);
    expect(calls('plugin:dialog|open')).toHaveLength(1);
    localStorage.setItem(ROOT_KEY, '/m');
    host.dialogAnswers.push(null);
    await expect(mine.importUserElements()).resolves.toBe(0);
    expect(calls('copy_files')).toEqual([]);
  });
});

describe('dropping element files', () => {
  it('copies PNG files in under unique safe names and skips the others and the refused ones by their names', async () => {
    localStorage.setItem(ROOT_KEY, '/m');
    emptyScans();
    useElements.getState().setUserElements([userElement('flower'), userElement('tai-nguyen')]);
    host.handle('copy_files', ({ pairs }) =>
      (pairs as string[][]).filter(([from]) => from.includes('..')).map((p) => p[1]),
    );
    const result = await mine.importDroppedElements([
      '/d/flower.png',
      '/d/photo.jpg',
      '/e/Flower.png',
      '/d/.png',
      '/d/LOGO.PNG',
      '/d/a..b.png',
    ]);
    expect(result).toEqual({ ok: 4, skipped: ['photo.jpg', 'a..b.png'] });
    const [copied] = calls('copy_files');
    expect(copied.pairs).toEqual([
      ['/d/flower.png', '/m/element/flower (2).png'],
      ['/e/Flower.png', '/m/element/Flower (3).png'],
      ['/d/.png', '/m/element/tai-nguyen (2).png'],
      ['/d/LOGO.PNG', '/m/element/LOGO.png'],
      ['/d/a..b.png', '/m/element/a..b.png'],
    ]);
    expect(calls('scan_element_folder')).toHaveLength(1);
  });

  it('with no PNG copies nothing, offers no folder and does not reload', async () => {
    await expect(mine.importDroppedElements(['/d/photo.jpg'])).resolves.toEqual({ ok: 0, skipped: ['photo.jpg'] });
    expect(host.calls).toEqual([]);
  });
});

describe('building layouts from PSD files', () => {
  it('builds one file after another with ids of the batch time and index, collecting "<name>: <error>" lines', async () => {
    localStorage.setItem(ROOT_KEY, '/m');
    emptyScans();
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    const t = (1_700_000_000_000).toString(36);
    let running = 0;
    host.handle('import_psd_layout', async ({ psd }) => {
      expect(running).toBe(0);
      running++;
      await Promise.resolve();
      running--;
      if ((psd as string).endsWith('b.psd')) throw new Error('File PSD hỏng hoặc không đọc được');
      return 3;
    });
    host.dialogAnswers.push(['/in/Bìa cưới – Đà Lạt.psd', '/psd/a\\b.psd', '/in/%%.psb']);
    await expect(mine.importUserLayoutPsd('cover-30x30')).resolves.toEqual({
      ok: 2,
      errors: ['a\\b.psd: File PSD hỏng hoặc không đọc được'],
    });
    expect(calls('plugin:dialog|open')[0]).toMatchObject({
      multiple: true,
      filters: [{ name: 'Photoshop', extensions: ['psd', 'psb'] }],
    });
    expect(calls('import_psd_layout')).toEqual([
      { psd: '/in/Bìa cưới – Đà Lạt.psd', outDir: '/m/cover-30x30', id: `me-bia-cuoi-da-lat-${t}0` },
      { psd: '/psd/a\\b.psd', outDir: '/m/cover-30x30', id: `me-a-b-${t}1` },
      { psd: '/in/%%.psb', outDir: '/m/cover-30x30', id: `me-mau-${t}2` },
    ]);
    expect(calls('scan_layout_library')).toHaveLength(4);
  });

  it('without a root (picker cancelled) or with a folder outside the layout folders gives {ok 0, errors []}', async () => {
    host.dialogAnswers.push(null);
    await expect(mine.importUserLayoutPsd('layout-25x35')).resolves.toEqual({ ok: 0, errors: [] });
    localStorage.setItem(ROOT_KEY, '/m');
    await expect(mine.importUserLayoutPsd('../elsewhere')).resolves.toEqual({ ok: 0, errors: [] });
    expect(calls('import_psd_layout')).toEqual([]);
  });
});

describe('placing an element of Mine', () => {
  const psd: OutPsd = {
    w: 1000,
    h: 1000,
    layers: [
      { name: 'bg', groups: [], x: 0, y: 0, w: 1, h: 1, ratioWH: 1, opacity: 1, png: '/c/0.png' },
      { name: 'leaf', groups: ['B', 'A'], x: 0.5, y: 0.5, w: 0.5, h: 0.5, ratioWH: 0, opacity: 0.5, png: '/c/1.png' },
      { name: 'dot', groups: [], x: 0.1, y: 0.2, w: 0.1, h: 0.1, ratioWH: 1, opacity: 1, png: '/c/2.png' },
    ],
  };

  it('splits a PSD into its layers, placed as grouped elements and selected; a second click meanwhile does nothing', async () => {
    localStorage.setItem(ROOT_KEY, '/m');
    loadLayeredAlbum({ size: '30x30' });
    useAlbum.setState({ spreads: [testSpread('A', { pages: 1 })] });
    const gate = deferred<OutPsd>();
    host.handle('psd_extract_layers', () => gate.promise);
    const entry = userElement('Hoa', { path: '/m/element/Hoa.psd', isPsd: true });
    const first = mine.placeUserElement(entry);
    await mine.placeUserElement(entry);
    gate.resolve(psd);
    await first;
    expect(calls('psd_extract_layers')).toEqual([{ path: '/m/element/Hoa.psd', outDir: '/m/element/.layers' }]);
    const spread = currentSpread();
    const elements = spread.elements ?? [];
    expect(elements.map((e) => [e.srcPath, e.elementId, e.ratioWH, e.opacity])).toEqual([
      ['/c/0.png', '', 1, 1],
      ['/c/1.png', '', 1, 0.5],
      ['/c/2.png', '', 1, 1],
    ]);
    const keys = elements.map((e) => `e${e.id}`);
    expect(spread.groups?.map((g) => [g.name, g.keys])).toEqual([
      ['PSD · Hoa', [keys[0], keys[2]]],
      ['B › A', [keys[1]]],
    ]);
    expect(album().multiSel).toEqual(keys);
  });

  it('places nothing from a PSD without a root, and passes a failed split on', async () => {
    loadLayeredAlbum();
    const entry = userElement('Hoa', { path: '/m/element/Hoa.psd', isPsd: true });
    await mine.placeUserElement(entry);
    expect(calls('psd_extract_layers')).toEqual([]);
    localStorage.setItem(ROOT_KEY, '/m');
    host.handle('psd_extract_layers', () => Promise.reject(new Error('PSD không có layer nào đang hiện có điểm ảnh')));
    await expect(mine.placeUserElement(entry)).rejects.toThrow('PSD không có layer nào');
    // The failed split no longer counts as running.
    await expect(mine.placeUserElement(entry)).rejects.toThrow();
  });

  it('places another file at 0.4, 0.4 with the default width once its image is read', async () => {
    loadLayeredAlbum();
    const entry = userElement('star');
    useElements.getState().setUserElements([entry]);
    host.handle('read_element_image', () => 'data:image/png;base64,AA==');
    const before = currentSpread().elements?.length ?? 0;
    await mine.placeUserElement(entry);
    const placed = currentSpread().elements?.[before];
    expect(placed).toMatchObject({ elementId: 'me/element/star', x: 0.4, y: 0.4, w: 0.24 });
    expect(useElements.getState().userElements[0].src).toBe('data:image/png;base64,AA==');
  });
});

describe('deleting a file of Mine', () => {
  it.each([
    ['removed', () => 2, true, []],
    ['removed nothing', () => 0, false, [`${translate("Couldn't delete {what}.", { what: '“Logo”' })}`]],
    [
      'failed',
      () => Promise.reject(new Error('Permission denied')),
      false,
      [`${translate("Couldn't delete {what}.", { what: '“Logo”' })} Permission denied`],
    ],
  ])('asks the back end to delete that one path (%s) and reloads', async (_, answer, ok, told) => {
    localStorage.setItem(ROOT_KEY, '/m');
    emptyScans();
    host.handle('delete_pack_item', answer);
    await expect(mine.deleteUserFile('/m/element/logo.png', 'Logo')).resolves.toBe(ok);
    expect(calls('delete_pack_item')).toEqual([{ path: '/m/element/logo.png' }]);
    expect(alerts).toEqual(told);
    expect(calls('scan_element_folder')).toHaveLength(1);
  });

  it('names the file by its stem when no name is given', async () => {
    host.handle('delete_pack_item', () => 0);
    await mine.deleteUserFile('/m/typo/Wedding.kqmau');
    expect(alerts).toEqual([translate("Couldn't delete {what}.", { what: '“Wedding”' })]);
  });
});

describe('the subfolder of a page', () => {
  it.each([
    ['25x35', false, 'layout-25x35'],
    ['30x30', false, 'layout-30x30'],
    [null, false, 'layout-25x35'],
    ['30x30', true, 'cover-30x30'],
    ['1080x1080px', true, 'cover-30x30'],
    ['1080x1920px', true, 'cover-25x35'],
    ['1080x1350px', false, 'layout-25x35'],
    ['114.9x100', false, 'layout-30x30'],
    ['85.1x100', false, 'layout-30x30'],
    ['115.1x100', false, 'layout-25x35'],
    ['84.9x100', false, 'layout-25x35'],
    ['20x30', false, 'layout-25x35'],
  ])('of size %s (cover %s) is %s', (size, isCover, sub) => {
    useAlbum.setState({ size, spreads: [testSpread('A', { isCover }), testSpread('B')], currentIndex: 0 });
    expect(mine.defaultLayoutSub()).toBe(sub);
    expect(mine.defaultLayoutSub(0)).toBe(sub);
  });

  it('is of the spread at the given index, else of the current one', () => {
    useAlbum.setState({
      size: '30x30',
      spreads: [testSpread('A', { isCover: true }), testSpread('B')],
      currentIndex: 1,
    });
    expect(mine.defaultLayoutSub(0)).toBe('cover-30x30');
    expect(mine.defaultLayoutSub()).toBe('layout-30x30');
    expect(mine.defaultLayoutSub(9)).toBe('layout-30x30');
  });
});

describe('designed spreads', () => {
  it('count with a template, a frame override, an element, an added text or a typo', () => {
    const spreads: [Partial<Spread>, boolean][] = [
      [{}, false],
      [{ slotRects: {} }, false],
      [{ elements: [] }, false],
      [{ templateId: 't' }, true],
      [{ slotRects: { 0: { x: 0, y: 0, w: 1, h: 1 } } }, true],
      [{ elements: [elementRef('e')] }, true],
      [{ addedTexts: [layeredSpread('x').addedTexts[0]] }, true],
      [{ typos: [typoRef('y')] }, true],
    ];
    for (const [over, designed] of spreads) {
      useAlbum.setState({ spreads: [testSpread('A', over)] });
      expect(mine.designedPageCount(), JSON.stringify(over)).toBe(designed ? 1 : 0);
    }
    useAlbum.setState({ spreads: spreads.map(([over], i) => testSpread(`s${i}`, over)) });
    expect(mine.designedPageCount()).toBe(5);
  });
});

describe('what the save dialog offers', () => {
  it('follows the selection', () => {
    loadLayeredAlbum();
    const cases: [Record<string, unknown>, ReturnType<typeof mine.mineChoices>][] = [
      [{}, { kind: 'layout', canTypo: false, canElement: false, name: translate('Layout') }],
      [{ selectedSlot: 0 }, { kind: 'typo', canTypo: true, canElement: false, name: translate('Typo') }],
      [{ multiSel: ['ee1', 'aa1'] }, { kind: 'typo', canTypo: true, canElement: false, name: translate('Typo') }],
      [{ selectedElement: 'e1' }, { kind: 'element', canTypo: true, canElement: true, name: translate('Element') }],
    ];
    for (const [selection, expected] of cases) {
      useAlbum.setState({ selectedSlot: null, selectedElement: null, multiSel: [], ...selection });
      expect(mine.mineChoices(), JSON.stringify(selection)).toEqual(expected);
    }
    useElements.getState().setElements([userElement('Rose', { id: 'E1' })]);
    useAlbum.setState({ selectedElement: 'e1' });
    expect(mine.mineChoices().name).toBe('Rose');
    useAlbum.setState({ spreads: [layeredSpread('A', { layerNames: { ee1: 'My rose' } })] });
    expect(mine.mineChoices().name).toBe('My rose');
  });
});

describe('saving into Mine', () => {
  function services() {
    const saves: MinePageSave[] = [];
    const renders: { hidden: string[] | undefined; options: MineRenderOptions }[] = [];
    let answer: (options: MinePageSave) => Promise<string | null> = (o) => Promise.resolve(`${o.dir}/${o.name}.kqmau`);
    setMineServices({
      saveDesign: (options) => {
        saves.push(options);
        return answer(options);
      },
      renderSpreadImage: (spread, options) => {
        renders.push({ hidden: spread.hidden, options });
        return Promise.resolve({ dataUrl: `data:image/jpeg;base64,R${renders.length}` });
      },
    });
    return { saves, renders, answer: (fn: typeof answer) => (answer = fn) };
  }

  beforeEach(() => {
    localStorage.setItem(ROOT_KEY, '/m');
    emptyScans();
  });

  it('saves the current page as a layout into the given or the default subfolder and says where it went', async () => {
    const { saves } = services();
    loadLayeredAlbum({ currentIndex: 1 });
    await expect(mine.saveToMine('layout', 'Wedding')).resolves.toBe(`${translate('Mine')} › Layout 30x30`);
    await expect(mine.saveToMine('layout', 'Wedding', 'cover-25x35')).resolves.toBe(
      `${translate('Mine')} › Cover 25x35`,
    );
    // A folder that is not one of Mine's layout folders is never written to.
    await mine.saveToMine('layout', 'Wedding', '../../etc');
    expect(saves).toEqual([
      { name: 'Wedding', scope: 'page', withPhotos: false, coverIndex: 1, dir: '/m/layout-30x30' },
      { name: 'Wedding', scope: 'page', withPhotos: false, coverIndex: 1, dir: '/m/cover-25x35' },
      { name: 'Wedding', scope: 'page', withPhotos: false, coverIndex: 1, dir: '/m/layout-30x30' },
    ]);
    expect(calls('scan_design_library').length).toBeGreaterThan(0);
  });

  it('gives nothing without a spread, or when the folder picker is cancelled', async () => {
    const { saves } = services();
    localStorage.clear();
    useAlbum.setState({ spreads: [] });
    await expect(mine.saveToMine('layout', 'x')).resolves.toBeNull();
    expect(host.calls).toEqual([]);
    loadLayeredAlbum();
    host.dialogAnswers.push(null);
    await expect(mine.saveToMine('typo', 'x')).resolves.toBeNull();
    expect(saves).toEqual([]);
    expect(alerts).toEqual([]);
  });

  it('asks for layers, and for exactly one element to save an element', async () => {
    services();
    loadLayeredAlbum();
    await expect(mine.saveToMine('typo', 'x')).resolves.toBeNull();
    useAlbum.setState({ multiSel: ['ee1', 'aa1'] });
    await expect(mine.saveToMine('element', 'x')).resolves.toBeNull();
    expect(alerts).toEqual([
      translate('Select one or more layers first.'),
      translate('Select exactly one element to save it as an element.'),
    ]);
  });

  it('writes an element from its data, its extracted layer or its library file under a unique name', async () => {
    services();
    host.handle('write_user_element', ({ name }) => `/m/element/${name}`);
    host.handle('copy_files', () => []);
    useElements.getState().setUserElements([userElement('rose')]);
    useElements.getState().setElements([userElement('lib', { id: 'E1', path: '/packs/e/Lily.svg' })]);
    const withElement = (over: Parameters<typeof elementRef>[1]) =>
      loadLayeredAlbum({
        spreads: [layeredSpread('A', { elements: [elementRef('e1', over)] })],
        selectedElement: 'e1',
      });

    withElement({ src: 'data:image/png;base64,QUJD' });
    await expect(mine.saveToMine('element', 'rose')).resolves.toBe(translate('Mine › Element'));
    withElement({ elementId: '', srcPath: '/m/element/.layers/x/3.png' });
    await mine.saveToMine('element', 'a/b');
    withElement({});
    await mine.saveToMine('element', 'Lily');
    withElement({ elementId: 'missing' });
    await expect(mine.saveToMine('element', 'none')).resolves.toBeNull();

    expect(calls('write_user_element')).toEqual([{ dir: '/m/element', name: 'rose (2).png', b64: 'QUJD' }]);
    expect(calls('copy_files')).toEqual([
      { pairs: [['/m/element/.layers/x/3.png', '/m/element/a_b.png']] },
      { pairs: [['/packs/e/Lily.svg', '/m/element/Lily.svg']] },
    ]);
  });

  // The element scan takes a file only under the extension of what it holds.
  it.each([
    ['SVG data', 'data:image/svg+xml;base64,' + btoa('<svg xmlns="http://www.w3.org/2000/svg"/>'), 'svg'],
    ['plain SVG text', 'data:image/svg+xml;utf8,%3Csvg%20xmlns%3D%22http://www.w3.org/2000/svg%22/%3E', 'svg'],
    ['GIF data', 'data:image/gif;base64,' + btoa('GIF89a\x01\x00\x01\x00'), 'gif'],
    ['WebP data', 'data:image/webp;base64,' + btoa('RIFF\x1a\x00\x00\x00WEBPVP8 '), 'webp'],
    ['WebP bytes under a PNG type', 'data:image/png;base64,' + btoa('RIFF\x1a\x00\x00\x00WEBPVP8 '), 'webp'],
  ])('writes an element of %s under its own kind', async (_, src, extension) => {
    services();
    host.handle('write_user_element', ({ name }) => `/m/element/${name}`);
    loadLayeredAlbum({
      spreads: [layeredSpread('A', { elements: [elementRef('e1', { src })] })],
      selectedElement: 'e1',
    });
    await expect(mine.saveToMine('element', 'Hoa')).resolves.toBe(translate('Mine › Element'));
    const [written] = calls('write_user_element');
    expect(written.name).toBe(`Hoa.${extension}`);
    const bytes = atob(written.b64 as string);
    expect(extension === 'svg' ? bytes.trimStart().startsWith('<svg') : bytes.length > 8).toBe(true);
  });

  it('reports a failed copy of an element as an error', async () => {
    services();
    host.handle('copy_files', ({ pairs }) => [(pairs as string[][])[0][1]]);
    loadLayeredAlbum({
      spreads: [layeredSpread('A', { elements: [elementRef('e1', { elementId: '', srcPath: '/c/leaf.png' })] })],
      selectedElement: 'e1',
    });
    await expect(mine.saveToMine('element', 'Leaf')).rejects.toThrow(
      translate("Couldn't copy into Mine: {files}", { files: 'leaf.png' }),
    );
  });

  it('saves selected layers as a typo without photos, with the picture of those layers alone', async () => {
    const { renders } = services();
    host.handle('write_design_file', ({ name }) => `/m/typo/${name}.kqmau`);
    vi.mocked(cutDifference).mockResolvedValue('THUMB');
    loadLayeredAlbum({ multiSel: ['s0', 'aa1'] });
    const clipboard = { kind: 'spread', design: {}, images: [] } as never;
    setClipboardData(clipboard);

    await expect(mine.saveToMine('typo', 'Save: the date?')).resolves.toBe(translate('Mine › Typo'));
    expect(peekClipboard()).toBe(clipboard);

    const [write] = calls('write_design_file');
    expect(write).toMatchObject({ dir: '/m/typo', name: 'Save_ the date_', kind: 'typo', thumbB64: 'THUMB' });
    const design = JSON.parse(write.json as string);
    expect(design).toMatchObject({ version: 1, kind: 'typo', name: 'Save: the date?', stageAspect: 2 });
    expect(design.clip.kind).toBe('objects');
    expect(design.clip.fromSpreadId).toBeNull();
    expect(design.clip.items.map((i: { kind: string }) => i.kind)).toEqual(['slot', 'text']);
    expect(design.clip.items[0]).toEqual({ kind: 'slot', rect: design.clip.items[0].rect, imageId: '' });
    expect(design.clip.items[1].text.id).toBeUndefined();

    // Once with every layer hidden, once with only the chosen ones shown, both 1000 pixels wide.
    const all = renders[0].hidden ?? [];
    expect(all).toEqual(expect.arrayContaining(['s0', 's1', 's2', 's3', 's4', 't0', 't1', 'aa1', 'yy1', 'ee1']));
    expect(renders[1].hidden).toEqual(all.filter((k) => k !== 's0' && k !== 'aa1'));
    expect(renders.map((r) => r.options.targetW)).toEqual([1000, 1000]);
    expect(vi.mocked(cutDifference)).toHaveBeenCalledWith('data:image/jpeg;base64,R1', 'data:image/jpeg;base64,R2');
  });

  it("keeps the ratio a frame's template slot asks for, matched frame by frame", async () => {
    services();
    host.handle('write_design_file', () => '/m/typo/x.kqmau');
    vi.mocked(cutDifference).mockResolvedValue(null);
    loadLayeredAlbum({ multiSel: ['s3', 's1', 'aa1', 's0'] });
    const [s0, s1, s2] = THREE_FRAMES.slots;
    registerFixtureTemplate({ ...THREE_FRAMES, slots: [{ ...s0, ratioWH: 0.75 }, s1, { ...s2, ratioWH: 2 }] });
    await mine.saveToMine('typo', 'x');
    const items = JSON.parse(calls('write_design_file')[0].json as string).clip.items;
    expect(items.map((i: { kind: string; rect?: { ratioWH?: number } }) => [i.kind, i.rect?.ratioWH])).toEqual([
      ['slot', undefined],
      ['slot', undefined],
      ['text', undefined],
      ['slot', 0.75],
    ]);
    expect(items[3].rect).toMatchObject({ x: expect.any(Number), y: 0, w: expect.any(Number), h: 1 });
  });

  it('saves a typo without a thumbnail when its layers paint nothing or the drawing fails', async () => {
    services();
    host.handle('write_design_file', () => '/m/typo/x.kqmau');
    loadLayeredAlbum({ multiSel: ['aa1'] });
    vi.mocked(cutDifference).mockResolvedValueOnce(null).mockRejectedValueOnce(new Error('no canvas'));
    await mine.saveToMine('typo', 'x');
    await mine.saveToMine('typo', 'x');
    expect(calls('write_design_file').map((a) => a.thumbB64)).toEqual([null, null]);
  });

  it('refuses layers that give no copy', async () => {
    services();
    loadLayeredAlbum({ multiSel: ['s9'] });
    await expect(mine.saveToMine('typo', 'x')).resolves.toBeNull();
    expect(alerts).toEqual([translate("These layers can't be saved.")]);
    expect(calls('write_design_file')).toEqual([]);
  });

  it('saves every designed page under numbered names, a failed page leaving its number to the next', async () => {
    const { saves, answer } = services();
    answer((o) => (o.coverIndex === 2 ? Promise.reject(new Error('disk full')) : Promise.resolve('/ok')));
    useAlbum.setState({
      size: '30x30',
      currentIndex: 0,
      spreads: [
        testSpread('cover', { isCover: true, templateId: 'c' }),
        testSpread('blank'),
        testSpread('two', { templateId: 't' }),
        testSpread('three', { typos: [typoRef('y')] }),
      ],
    });
    const progress: [number, number][] = [];
    await expect(mine.saveAllPagesToMine('Wedding', (done, total) => progress.push([done, total]))).resolves.toBe(2);
    expect(saves.map((s) => [s.name, s.coverIndex, s.dir])).toEqual([
      ['Wedding 1', 0, '/m/cover-30x30'],
      ['Wedding 2', 2, '/m/layout-30x30'],
      ['Wedding 2', 3, '/m/layout-30x30'],
    ]);
    expect(progress).toEqual([
      [1, 3],
      [1, 3],
      [2, 3],
    ]);
  });
});

describe('inserting a saved typo', () => {
  const typoFile = (items: unknown[]) =>
    JSON.stringify({
      version: 1,
      kind: 'typo',
      name: 'T',
      stageAspect: 2,
      clip: { kind: 'objects', fromSpreadId: null, items },
    });
  const text = (content: string) => ({
    kind: 'text',
    text: { ...layeredSpread('x').addedTexts[0], id: undefined, content },
  });

  it('pastes the layers where they were saved, groups several under the typo name and keeps the clipboard', async () => {
    loadLayeredAlbum({ currentIndex: 1 });
    host.handle('read_design_file', () => typoFile([text('Save'), text('the date')]));
    const clipboard = { kind: 'spread', design: {}, images: [] } as never;
    setClipboardData(clipboard);
    await mine.insertUserTypo({ ...designEntry('t', 'typo'), name: 'Wedding' });
    const spread = currentSpread();
    expect(spread.addedTexts.map((t) => [t.content, t.x, t.y])).toEqual([
      ['Save', 0.2, 0.3],
      ['the date', 0.2, 0.3],
    ]);
    expect(spread.groups?.at(-1)?.name).toBe('Typo · Wedding');
    expect(spread.groups?.at(-1)?.keys).toEqual(spread.addedTexts.map((t) => `a${t.id}`));
    expect(peekClipboard()).toBe(clipboard);
  });

  it('leaves one pasted layer selected and ungrouped', async () => {
    loadLayeredAlbum({ currentIndex: 1 });
    host.handle('read_design_file', () => typoFile([text('Only')]));
    await mine.insertUserTypo(designEntry('t', 'typo'));
    const spread = currentSpread();
    expect(spread.groups ?? []).toEqual([]);
    expect(album().selectedText).toEqual({ kind: 'added', id: spread.addedTexts[0].id });
  });

  it.each([
    ['an unreadable file', () => Promise.reject(new Error('Không đọc được file')), 'Không đọc được file'],
    ['a page template', () => JSON.stringify({ kind: 'page-template' }), translate('This file is not a typo.')],
    ['a typo without layers', () => JSON.stringify({ kind: 'typo' }), translate('This file is not a typo.')],
  ])('tells about %s and pastes nothing', async (_, answer, told) => {
    loadLayeredAlbum({ currentIndex: 1 });
    host.handle('read_design_file', answer);
    await mine.insertUserTypo(designEntry('t', 'typo'));
    expect(alerts).toEqual([told]);
    expect(currentSpread().addedTexts).toEqual([]);
  });
});

describe('the module', () => {
  it('offers its folders in the panel order and the drop marker', () => {
    expect(mine.USER_SUBS).toEqual(['typo', 'layout-25x35', 'layout-30x30', 'cover-25x35', 'cover-30x30', 'element']);
    expect(mine.LIB_FILE_DROP).toBe('__kalemoLibDrop');
    expect(Object.keys(mine).sort()).toHaveLength(19);
  });
});
