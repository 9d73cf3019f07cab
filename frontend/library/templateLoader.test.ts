import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import type { LayoutEntry } from '../shared/layoutCommands';
import { clearLibraryTemplates, libraryTemplate, registerLibraryTemplate, type Template } from '../templates';
import { setKhoEnabled } from './khoClient';
import { registerLibraryLayouts } from './libraryItems';
import { useLibrary } from './libraryStore';
import { ensureLibraryTemplate, ensureTemplateTextParts } from './templateLoader';
import { isCoverCat } from '../templates';

// Decoding images needs a real engine (maskPixels has its browser test): here a mask whose
// data names "clear" has no visible pixels.
vi.mock('./maskPixels', () => ({ maskHasVisiblePixels: async (url: string) => !url.includes('clear') }));
const fontLoads = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock('./fonts', () => ({ ensureTemplateFonts: fontLoads }));

const ERROR = Symbol('read error');
type Answer = string | null | typeof ERROR;

let host: MemoryHost;
/** Files beside the layout by name; absent names answer null. */
let siblings: Record<string, Answer>;
let json: Answer;
let plates: Record<string, Answer>;

const answer = (value: Answer | undefined) => {
  if (value === ERROR) throw new Error('EIO (os error 5)');
  return value ?? null;
};
const siblingReads = () => host.calls.filter((c) => c.cmd === 'read_layout_sibling').map((c) => c.args.name as string);
const count = (cmd: string) => host.calls.filter((c) => c.cmd === cmd).length;

const JSON_PATH = 'C:\\lib\\Bìa 30x30\\Ảnh.JSON';

const entry = (extra: Partial<LayoutEntry> = {}): LayoutEntry => ({
  id: 'Bìa 30x30/Ảnh',
  category: 'Bìa 30x30',
  name: 'Ảnh',
  jsonPath: JSON_PATH,
  thumbPath: null,
  bgPath: '/lib/Ảnh.bg.jpg',
  fgPath: '/lib/Ảnh.fg.png',
  slotCount: 3,
  added: null,
  ratioWH: null,
  sourcePath: null,
  ...extra,
});

const slot = (extra: object) => ({ x: 0, y: 0, w: 0.3, h: 1, ratioWH: 1, ...extra });
const box = { x: 0, y: 0, w: 0.1, h: 0.1 };

const LAYOUT = {
  canvas: { ratioWH: 2 },
  photoSlots: [slot({ mask: 'm-shape.png' }), slot({ mask: 'm-clear.png' }), slot({ mask: 'm-missing.png' })],
  elements: [
    { ...box, src: 'e-star.png' },
    { ...box, src: 'e-gone.png' },
    { ...box, src: 'e-busy.png' },
  ],
  texts: [
    { ...box, content: 'A', img: box },
    { ...box, content: 'B', img: box },
    { ...box, content: 'C' },
  ],
};

beforeEach(() => {
  host = installMemoryHost();
  setKhoEnabled(false);
  clearLibraryTemplates();
  fontLoads.mockClear();
  useLibrary.setState({ packLayouts: [], userLayouts: [], layouts: [], typos: [] });
  json = JSON.stringify(LAYOUT);
  plates = { '/lib/Ảnh.bg.jpg': 'data:bg', '/lib/Ảnh.fg.png': 'data:fg' };
  siblings = {
    'm-shape.png': 'data:mask-shape',
    'm-clear.png': 'data:mask-clear',
    'e-star.png': 'data:star',
    'e-busy.png': ERROR,
    'Ảnh.t0.png': 'data:t0',
    'Ảnh.text-bg.png': 'data:text-bg',
  };
  host.handle('read_layout_json', () => answer(json));
  host.handle('read_layout_bg_path', ({ path }) => answer(plates[path]));
  host.handle('read_layout_fg_path', ({ path }) => answer(plates[path]));
  host.handle('read_layout_sibling', ({ path, name }) => {
    expect(path).toBe(JSON_PATH);
    return answer(siblings[name]);
  });
  host.handle('kho_ensure', () => []);
});

describe('completing a layout read from its file', () => {
  it('fills plates, masks, elements, text images and text plates, and registers the result', async () => {
    const template = await ensureLibraryTemplate(entry());
    expect(template).toBeDefined();
    expect(libraryTemplate('Bìa 30x30/Ảnh')).toBe(template);
    expect(template).toMatchObject({ kind: 'cover', size: '30x30', bg: 'data:bg', fg: 'data:fg', slotCount: 3 });

    // A visible mask is loaded, a transparent one removed, a missing one kept for another try.
    expect(template!.slots.map((s) => [s.mask, s.maskUrl])).toEqual([
      ['m-shape.png', 'data:mask-shape'],
      [undefined, undefined],
      ['m-missing.png', undefined],
    ]);
    expect(template!.slots[1]).not.toHaveProperty('mask');
    // The missing element file is dropped; the one whose read failed keeps its file name.
    expect(template!.elements?.map((e) => e.src)).toEqual(['data:star', 'e-busy.png']);
    // Text images by index beside the file, whose base loses ".JSON" in any case.
    expect(template!.texts.map((t) => t.imgSrc)).toEqual(['data:t0', undefined, undefined]);
    expect(template!.textBg).toBe('data:text-bg');
    expect(template).not.toHaveProperty('textFg');
    expect(fontLoads).toHaveBeenCalledWith(template);
  });

  it('reads again only what is still missing', async () => {
    await ensureLibraryTemplate(entry());
    host.calls.length = 0;
    siblings['e-busy.png'] = 'data:busy';
    siblings['m-missing.png'] = 'data:mask-late';

    const again = await ensureLibraryTemplate(entry());
    expect(count('read_layout_json')).toBe(0);
    expect(count('read_layout_bg_path') + count('read_layout_fg_path')).toBe(0);
    // The text plates came once already; the text without an image file is asked again.
    expect(siblingReads().sort()).toEqual(['e-busy.png', 'm-missing.png', 'Ảnh.t1.png'].sort());
    expect(again!.elements?.map((e) => e.src)).toEqual(['data:star', 'data:busy']);
    expect(again!.slots[2].maskUrl).toBe('data:mask-late');
    expect(libraryTemplate('Bìa 30x30/Ảnh')).toBe(again);
  });

  it('leaves the element list out when no element file is there', async () => {
    siblings['e-star.png'] = null;
    siblings['e-busy.png'] = null;
    const template = await ensureLibraryTemplate(entry());
    expect(template).not.toHaveProperty('elements');
  });

  it('keeps both text plates absent when neither is on disk, and asks again next time', async () => {
    delete siblings['Ảnh.text-bg.png'];
    const plateReads = () => siblingReads().filter((n) => n.includes('.text-'));
    const template = await ensureLibraryTemplate(entry({ bgPath: null, fgPath: null }));
    expect(template).not.toHaveProperty('textBg');
    expect(template).not.toHaveProperty('textFg');
    expect(plateReads()).toEqual(['Ảnh.text-bg.png', 'Ảnh.text-fg.png']);
    await ensureLibraryTemplate(entry({ bgPath: null, fgPath: null }));
    expect(plateReads()).toHaveLength(4);
  });
});

describe('templates the scan registered', () => {
  it.each([
    ['with plate files: the plates are read, the file is not', entry(), 1, 'data:bg'],
    ['without plate files: nothing but the assets is read', entry({ bgPath: null, fgPath: null }), 0, undefined],
  ])('%s', async (_, listed, plateReads, bg) => {
    await registerLibraryLayouts([listed]);
    host.calls.length = 0;
    const template = await ensureLibraryTemplate(listed);
    expect(count('read_layout_json')).toBe(0);
    expect(count('read_layout_bg_path')).toBe(plateReads);
    expect(template?.bg).toBe(bg);
    expect(template?.slots[0].maskUrl).toBe('data:mask-shape');
  });

  it('keeps a plate already held when its file no longer reads', async () => {
    await registerLibraryLayouts([entry()]);
    registerLibraryTemplate({ ...libraryTemplate('Bìa 30x30/Ảnh')!, fg: 'data:old-fg' });
    plates['/lib/Ảnh.fg.png'] = ERROR;
    const template = await ensureLibraryTemplate(entry());
    expect(template).toMatchObject({ bg: 'data:bg', fg: 'data:old-fg' });
  });
});

describe('failures resolve to nothing', () => {
  it.each([
    ['the layout file does not read', () => (json = ERROR)],
    ['the layout file is not JSON', () => (json = '{"photoSlots": [')],
    [
      'the store cannot fetch the item',
      () => host.handle('kho_ensure', ({ ids }) => [{ id: ids[0], error: 'OFFLINE' }]),
    ],
    [
      'the store request fails',
      () =>
        host.handle('kho_ensure', () => {
          throw new Error('KHO_UNAVAILABLE');
        }),
    ],
  ])('%s', async (_, arrange) => {
    setKhoEnabled(true);
    arrange();
    await expect(ensureLibraryTemplate(entry())).resolves.toBeUndefined();
    expect(libraryTemplate('Bìa 30x30/Ảnh')).toBeUndefined();
    expect(fontLoads).not.toHaveBeenCalled();
  });

  it('fetches a store layout before reading it', async () => {
    setKhoEnabled(true);
    await ensureLibraryTemplate(entry());
    const order = host.calls.map((c) => c.cmd);
    expect(order.indexOf('kho_ensure')).toBe(0);
    expect(host.calls[0].args).toMatchObject({ kind: 'layout', ids: ['Bìa 30x30/Ảnh'] });
    expect(order).toContain('read_layout_json');
  });

  it('asks no store for a layout of Mine', async () => {
    setKhoEnabled(true);
    await expect(ensureLibraryTemplate(entry({ id: 'me/Cuoi/a' }))).resolves.toBeDefined();
    expect(count('kho_ensure')).toBe(0);
  });
});

describe('ensureTemplateTextParts', () => {
  const bare = (texts: Template['texts']): Template => ({
    id: 'Bìa 30x30/Ảnh',
    size: '*',
    name: 'Ảnh',
    ratioWH: 2,
    slots: [],
    texts,
    slotCount: 0,
  });

  it('fills the missing text images of a library layout and registers the template', async () => {
    useLibrary.getState().setLayouts([entry()]);
    const template = await ensureTemplateTextParts(bare(LAYOUT.texts));
    expect(template.texts.map((t) => t.imgSrc)).toEqual(['data:t0', undefined, undefined]);
    expect(libraryTemplate('Bìa 30x30/Ảnh')).toBe(template);
  });

  it.each([
    ['no text lacks its image', [{ ...box, img: box, imgSrc: 'data:x' }, { ...box }], true],
    ['no library layout has the id', LAYOUT.texts, false],
    ['it has no text list at all', undefined as unknown as Template['texts'], true],
  ])('answers the same template when %s', async (_, texts, listed) => {
    if (listed) useLibrary.getState().setLayouts([entry()]);
    const given = bare(texts);
    await expect(ensureTemplateTextParts(given)).resolves.toBe(given);
    expect(count('read_layout_sibling')).toBe(0);
  });
});

describe('isCoverCat', () => {
  it.each([
    ['Bìa 30x30', true],
    ['COVER-25x35', true],
    ['bia cuoi', true],
    ['BÌA', true],
    ['Bi\u0300a 30x30', true],
    ['layout-cover', false],
    ['Cưới 30x30', false],
    ['', false],
  ])('%j → %s', (category, cover) => {
    expect(isCoverCat(category)).toBe(cover);
  });
});
