// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setAlbumNotifier } from '../album/notices';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { testSpread } from '../album/testSpreads';
import { testRoot } from '../shared/testRoot';
import { installMemoryHost } from '../host/memory';
import { useFavorites } from './favorites';
import { LibraryPanel, type LibraryLinks } from './LibraryPanel';
import { psdEditStore } from './psdEdit';
import { useElements, useTypos, type LibraryElement } from './libraryItems';
import { setKhoEnabled } from './khoClient';
import { useLibrary } from './libraryStore';
import { dispatchDropLayout } from '../shared/dragTypes';
import type { LayoutEntry } from '../shared/layoutCommands';
import type { DesignEntry } from '../shared/records';
import { translate } from '../shared/translate';
import { clearLibraryTemplates, libraryTemplate, registerLibraryTemplate } from '../templates';
import { LIBRARY_TAB_EVENT } from '../shared/events';

// The loader completes what is registered; the tests register their layouts.
vi.mock('./templateLoader', () => ({
  ensureLibraryTemplate: async (entry: LayoutEntry) => libraryTemplate(entry.id) ?? null,
}));

const host = installMemoryHost();
const notices: string[] = [];

const layout = (name: string, category: string, slotCount = 2): LayoutEntry => ({
  id: `pack/${category}/${name}`,
  category,
  name,
  jsonPath: `/packs/layout/${category}/${name}.json`,
  thumbPath: `/packs/layout/${category}/${name}.thumb.jpg`,
  bgPath: null,
  fgPath: null,
  slotCount,
  added: null,
  ratioWH: 2,
  sourcePath: null,
});
const LAYOUTS = [
  layout('a', 'cuoi-30x30'),
  layout('b', 'cuoi-30x30', 3),
  layout('c', 'cuoi-30x30'),
  layout('d', 'bia-30x30'),
];

const design = (name: string, kind: string, thumbPath: string | null): DesignEntry => ({
  id: `Mau/${name}.kqmau`,
  category: 'Mau',
  name,
  kind,
  path: `/Mau/${name}.kqmau`,
  thumbPath,
  modified: 1,
  size: '30x30',
});
const DESIGNS = [design('Trang cưới', 'page', '/data/design-thumbs/ab-1.jpg'), design('Album Tết', 'album', null)];

const links = {
  applyAlbumTemplateFile: vi.fn(async () => true),
  applyPageTemplateFile: vi.fn(async () => true),
  newFromAlbumTemplate: vi.fn(async () => true),
  deleteDesign: vi.fn(async () => true),
  importDesignLibrary: vi.fn(async () => true),
  openSaveTemplate: vi.fn(),
} satisfies LibraryLinks;

beforeEach(() => {
  host.reset();
  notices.length = 0;
  setAlbumNotifier((text) => notices.push(text));
  vi.clearAllMocks();
  localStorage.clear();
  useFavorites.setState({ ids: [] });
  useTypos.setState({ typos: [] });
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30', spreads: [testSpread('s')] });
  useLibrary.getState().setUserLayouts([]);
  useLibrary.getState().setLayouts(LAYOUTS);
  for (const l of LAYOUTS) {
    registerLibraryTemplate({
      id: l.id,
      name: l.name,
      size: '30x30',
      ratioWH: 2,
      slots: Array.from({ length: l.slotCount }, (_, i) => ({
        x: i / l.slotCount,
        y: 0,
        w: 1 / l.slotCount,
        h: 1,
        ratioWH: 1,
      })),
      texts: [],
      slotCount: l.slotCount,
      source: 'kalemo',
      kind: 'spread',
    });
  }
});
afterEach(() => clearLibraryTemplates());

const view = testRoot();
const render = (designs: readonly DesignEntry[] = DESIGNS) =>
  view.render(<LibraryPanel designs={designs} links={links} />);
const all = (selector: string) => [...view.container.querySelectorAll<HTMLElement>(selector)];
const names = (testId: string) => all(`[data-testid="${testId}"]`).map((c) => c.title);
const cell = (title: string) => all('.kho-cell').find((c) => c.title === title)!;
const click = (el: Element) => act(async () => (el as HTMLElement).click());
const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));
const templateId = () => useAlbum.getState().spreads[0].templateId;
const title = (name: string, n: number) => translate('{name} · {n} slots', { name, n });

describe('the category bar', () => {
  // It shows no scrollbar, so the wheel is the only way along it.
  it.each([
    ['a vertical wheel', { deltaY: 40 }, 40],
    ['a sideways wheel', { deltaX: 30, deltaY: 2 }, 30],
  ])('scrolls sideways under %s while it overflows', async (_, delta, moved) => {
    await render();
    const bar = view.container.querySelector<HTMLElement>('.kho-cats')!;
    const wheel = () => act(async () => void bar.dispatchEvent(new WheelEvent('wheel', { bubbles: true, ...delta })));
    Object.defineProperty(bar, 'clientWidth', { configurable: true, value: 300 });
    Object.defineProperty(bar, 'scrollWidth', { configurable: true, value: 300 });
    await wheel();
    expect(bar.scrollLeft).toBe(0);
    Object.defineProperty(bar, 'scrollWidth', { configurable: true, value: 460 });
    await wheel();
    expect(bar.scrollLeft).toBe(moved);
  });
});

describe('the album tab', () => {
  it('lists the layouts of the category that suits the spread, and a click applies one', async () => {
    await render();
    expect(names('layout-cell')).toEqual([title('a', 2), title('b', 3), title('c', 2)]);
    expect(all('.kho-cat.active').map((b) => b.textContent)).toEqual(['Cuoi 30x30']);
    expect(cell(title('a', 2)).querySelector('img')!.getAttribute('src')).toBe(
      'asset://localhost/packs/layout/cuoi-30x30/a.thumb.jpg',
    );
    await click(cell(title('b', 3)));
    await settle();
    expect(templateId()).toBe('pack/cuoi-30x30/b');
    expect(cell(title('b', 3)).classList.contains('selected')).toBe(true);
  });

  it('renews the thumbnail URL of a layout after each rebuild from its PSD', async () => {
    await render();
    const src = () => cell(title('a', 2)).querySelector('img')!.getAttribute('src');
    const id = 'pack/cuoi-30x30/a';
    await act(async () => psdEditStore.getState().bump(id));
    await act(async () => psdEditStore.getState().bump('pack/cuoi-30x30/b'));
    expect(src()).toBe('asset://localhost/packs/layout/cuoi-30x30/a.thumb.jpg?v=1');
    psdEditStore.setState({ ver: {} });
  });

  it('opens on the cover category on a cover spread', async () => {
    useAlbum.setState({ spreads: [testSpread('c', { isCover: true })] });
    await render();
    expect(names('layout-cell')).toEqual([title('d', 2)]);
  });

  it('asks before deleting, deletes nothing on no, and the delete button never applies', async () => {
    await render();
    host.dialogAnswers.push(false);
    await click(cell(title('a', 2)).querySelector('.item-del')!);
    const ask = host.calls.find((c) => c.cmd === 'plugin:dialog|ask')!;
    expect([ask.args.message, ask.args.title, ask.args.kind]).toEqual([
      translate("Delete {what}? This can't be undone.", { what: 'layout "a" (cuoi-30x30)' }),
      translate('Delete resource'),
      'warning',
    ]);
    expect(host.calls.some((c) => c.cmd === 'delete_pack_item')).toBe(false);
    expect(names('layout-cell')).toHaveLength(3);

    host.dialogAnswers.push(true);
    host.handle('delete_pack_item', () => 5);
    await click(cell(title('a', 2)).querySelector('.item-del')!);
    await settle();
    expect(names('layout-cell')).toEqual([title('b', 3), title('c', 2)]);
    expect(templateId()).toBe('');
  });

  it('puts favourites first, the newest first, without applying', async () => {
    await render();
    await click(cell(title('b', 3)).querySelector('.item-fav')!);
    expect(names('layout-cell')).toEqual([title('b', 3), title('a', 2), title('c', 2)]);
    await click(cell(title('c', 2)).querySelector('.item-fav')!);
    expect(names('layout-cell')).toEqual([title('c', 2), title('b', 3), title('a', 2)]);
    expect(cell(title('c', 2)).querySelector('.item-fav')!.textContent).toBe('♥');
    expect(cell(title('a', 2)).querySelector('.item-fav')!.textContent).toBe('♡');
    expect(templateId()).toBe('');
  });

  it('applies a layout dropped on the canvas, and ignores an id no list has', async () => {
    await render();
    await act(async () => dispatchDropLayout('pack/cuoi-30x30/gone'));
    await settle();
    expect(templateId()).toBe('');
    await act(async () => dispatchDropLayout('pack/bia-30x30/d'));
    await settle();
    expect(templateId()).toBe('pack/bia-30x30/d');
  });

  it('sizes the grid from the slider and keeps the size, each cell one column wide', async () => {
    await render();
    const grid = () => view.container.querySelector<HTMLElement>('[data-testid="library-grid"]')!;
    // A width the page cannot parse is dropped, and the cell then takes its picture's own width.
    const widths = () => Array.from(grid().querySelectorAll<HTMLElement>('.kho-slot'), (slot) => slot.style.width);
    expect(grid().dataset.columns).toBe('2');
    expect(widths().length).toBeGreaterThan(1);
    expect(widths()).toEqual(widths().map(() => 'calc(50% - 3px)'));
    const larger = all('.kho-zoom-btn').find((b) => b.title === translate('Larger thumbnails'))!;
    await click(larger);
    await click(larger);
    expect(grid().dataset.columns).toBe('1');
    expect(widths()).toEqual(widths().map(() => 'calc(100% + 0px)'));
    expect(localStorage.getItem('folioforge2.lib.thumb')).toBe('6');
  });
});

describe('a long category', () => {
  it('keeps only the cells near the visible part in the page', async () => {
    const many = Array.from({ length: 400 }, (_, i) => layout(`m${i}`, 'cuoi-30x30'));
    useLibrary.getState().setLayouts(many);
    await render();
    const shownCells = names('layout-cell');
    expect(shownCells.length).toBeGreaterThan(4);
    expect(shownCells.length).toBeLessThan(100);
    expect(shownCells[0]).toBe(title('m0', 2));
    const grid = view.container.querySelector<HTMLElement>('[data-testid="library-grid"]')!;
    // The grid is as tall as all its rows, so the scroll bar covers the whole category.
    expect(parseFloat(grid.style.height)).toBeGreaterThan(100 * 40);
  });
});

describe('the other tabs', () => {
  it('tells an empty typo tab where typos come from, and a typo click that an album is needed', async () => {
    await render();
    await click(view.container.querySelector('[data-testid="library-tab-typo"]')!);
    expect(view.container.querySelector('.kho-empty')!.textContent).toBe(
      translate('No typos yet. Import a pack in ⚙ Settings.'),
    );
    await act(async () => {
      useTypos.setState({ typos: [{ id: 'pack/tet/t1', category: 'tet', ratioWH: 1, texts: [], preview: '' }] });
      useAlbum.setState({ spreads: [] });
    });
    await click(all('[data-testid="typo-cell"]')[0]);
    expect(notices).toEqual([translate('Create an album first.')]);
    expect(all('.kho-cell.selected')).toEqual([]);
  });

  it('switches to the tab and category the save-to-Mine dialog names, without hearts', async () => {
    await render();
    await act(async () =>
      window.dispatchEvent(new CustomEvent(LIBRARY_TAB_EVENT, { detail: { kind: 'mine', cat: 'cover-25x35' } })),
    );
    expect(all('.kho-kind.active').map((b) => b.textContent)).toEqual(['CREATIVE']);
    expect(all('.kho-cat.active').map((b) => b.textContent)).toEqual(['Cover 25x35']);
    expect(all('.item-fav')).toEqual([]);
  });
});

describe('the template tab', () => {
  const card = (name: string) => all('[data-testid="design-card"]').find((c) => c.textContent?.includes(name))!;
  const open = async (designs?: readonly DesignEntry[]) => {
    await render(designs);
    await click(view.container.querySelector('[data-testid="library-tab-design"]')!);
  };

  it("shows each template's thumbnail, or its name without one", async () => {
    await open();
    expect(card('Trang cưới').querySelector('img')!.getAttribute('src')).toBe(
      'asset://localhost/data/design-thumbs/ab-1.jpg',
    );
    expect(card('Album Tết').querySelector('img')).toBeNull();
    expect(card('Album Tết').querySelector('.kho-ph')!.textContent).toBe('Album Tết');
  });

  it('applies a page template on a click and an album template on a double click', async () => {
    await open();
    await click(card('Trang cưới'));
    await click(card('Album Tết'));
    expect(links.applyPageTemplateFile.mock.calls).toEqual([['/Mau/Trang cưới.kqmau']]);
    expect(links.applyAlbumTemplateFile).not.toHaveBeenCalled();
    await act(async () => card('Album Tết').dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    expect(links.applyAlbumTemplateFile.mock.calls).toEqual([['/Mau/Album Tết.kqmau']]);
  });

  it('offers the actions of a selected template and deletes without applying', async () => {
    await open();
    await click(card('Album Tết'));
    const act_ = (label: string) => all('.kho-act').find((b) => b.textContent === translate(label))!;
    await click(act_('New album'));
    expect(links.newFromAlbumTemplate.mock.calls).toEqual([['/Mau/Album Tết.kqmau']]);
    await click(card('Trang cưới').querySelector('.item-del')!);
    expect(links.deleteDesign.mock.calls).toEqual([[DESIGNS[0]]]);
    expect(links.applyPageTemplateFile).not.toHaveBeenCalled();
  });

  it('opens the save dialog, which needs an album', async () => {
    await open();
    const save = () => view.container.querySelector<HTMLButtonElement>('[data-testid="save-template-open"]')!;
    await click(save());
    expect(links.openSaveTemplate).toHaveBeenCalledTimes(1);
    await act(async () => useAlbum.setState({ spreads: [] }));
    expect(save().disabled).toBe(true);
  });

  it('tells an empty size what to do', async () => {
    await open([]);
    expect(view.container.querySelector('.kho-empty-cell')!.textContent).toBe(
      translate('No album templates yet. Press “＋ Save” to keep this album as a template.'),
    );
  });
});

describe('the element tab', () => {
  const element = (id: string, extra: Partial<LibraryElement> = {}): LibraryElement => ({
    id,
    category: 'hoa',
    name: id.slice(id.lastIndexOf('/') + 1),
    ratioWH: 1,
    path: `/kho3/element/${id}.png`,
    isPsd: false,
    ...extra,
  });

  it("shows a store element without a thumbnail by its name until its file is there, and a picture's failure as its name", async () => {
    setKhoEnabled(true);
    try {
      useElements
        .getState()
        .setElements([
          element('kho/hoa/with-thumb', { thumbPath: '/kho3/element/with-thumb.thumb.png' }),
          element('kho/hoa/not-downloaded'),
          element('kho/hoa/read', { src: 'data:image/png;base64,AAAA' }),
        ]);
      await render();
      await click(view.container.querySelector('[data-testid="library-tab-element"]')!);
      const picture = (name: string) => cell(name).querySelector('img')?.getAttribute('src') ?? null;
      expect(['with-thumb', 'not-downloaded', 'read'].map(picture)).toEqual([
        'asset://localhost/kho3/element/with-thumb.thumb.png',
        null,
        'data:image/png;base64,AAAA',
      ]);
      expect(cell('not-downloaded').querySelector('.kho-ph')!.textContent).toBe('not-downloaded');
      await act(async () => void cell('with-thumb').querySelector('img')!.dispatchEvent(new Event('error')));
      expect(cell('with-thumb').querySelector('img')).toBeNull();
      expect(cell('with-thumb').querySelector('.kho-ph')!.textContent).toBe('with-thumb');
    } finally {
      setKhoEnabled(false);
      useElements.getState().setElements([]);
    }
  });
});
