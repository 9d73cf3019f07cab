// @vitest-environment jsdom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { useLibrary } from '../../library/libraryStore';
import { testLayout } from '../../library/testLayouts';
import { translate } from '../../shared/translate';
import { clearLibraryTemplates, setPreferredSource } from '../../templates';
import { LayoutDock } from './LayoutDock';
import { dockLibraryLayouts } from '../rules/layoutDockList';
import { testRoot } from '../../shared/testRoot';

const view = testRoot();
let host: MemoryHost;

const layout = (id: string, slotCount: number, thumbPath: string | null = null) =>
  testLayout(id, { slotCount, thumbPath });

const LAYOUTS = [
  layout('Cuoi 30x30/a', 2, '/lib/a.thumb.jpg'),
  layout('Cuoi 25x35/b', 2),
  layout('Bìa 30x30/c', 2),
  layout('Cuoi/d', 3),
  layout('Cuoi/e', 2),
];
const TWO_SLOTS = JSON.stringify({ photoSlots: [0, 0.5].map((x) => ({ x, y: 0, w: 0.5, h: 1 })) });

const thumbs = () => [...view.container.querySelectorAll<HTMLButtonElement>('.dock-thumb')];
const libraryThumb = (id: string) => view.container.querySelector<HTMLButtonElement>(`[data-layout="${id}"]`)!;
const tab = (label: string) =>
  [...view.container.querySelectorAll<HTMLButtonElement>('.segments button')].find((b) =>
    b.textContent!.startsWith(label),
  );
const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

beforeEach(() => {
  host = installMemoryHost();
  host.handle('read_layout_json', () => TWO_SLOTS);
  host.handle('read_layout_sibling', () => null);
  clearLibraryTemplates();
  setPreferredSource('all');
  useLibrary.setState({ packLayouts: [], userLayouts: [], layouts: [], typos: [] });
  useLibrary.getState().setLayouts(LAYOUTS);
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [testSpread('a', { templateId: 'sm/30x30/12' })],
  });
});

describe('the library layouts of the dock', () => {
  it.each([
    ['a two-slot page', testSpread('p', { templateId: 'sm/30x30/12' }), ['Cuoi 30x30/a', 'Cuoi/e']],
    ['a cover', testSpread('c', { templateId: 'sm/30x30/12', isCover: true }), ['Bìa 30x30/c']],
    ['an empty page', testSpread('e'), ['Cuoi 30x30/a', 'Cuoi/d', 'Cuoi/e']],
  ])('for %s: covers for covers, sizes that fit, the wanted slot count', (_, spread, ids) => {
    expect(dockLibraryLayouts(LAYOUTS, '30x30', spread).map((l) => l.id)).toEqual(ids);
  });

  it('are counted in All, and have their own tab titled with the pack, size and groups', async () => {
    await view.render(<LayoutDock onClose={() => {}} />);
    const builtIns = thumbs().filter((t) => t.dataset.template).length;
    expect(tab(translate('All'))!.textContent).toBe(`${translate('All')} (${builtIns + 2})`);
    const kalemo = tab('Kalemo')!;
    expect(kalemo.textContent).toBe('Kalemo (2)');
    expect(kalemo.title).toBe(
      [
        translate('Kalemo layout pack'),
        translate('size {size}', { size: '30x30' }),
        translate('groups: {list}', { list: 'Cuoi, Cuoi 30x30' }),
      ].join(' · '),
    );
    // After the built-in layouts in All; alone in their tab.
    expect(
      thumbs()
        .slice(-2)
        .map((t) => t.dataset.layout),
    ).toEqual(['Cuoi 30x30/a', 'Cuoi/e']);
    await act(async () => kalemo.click());
    expect(thumbs().map((t) => t.dataset.layout)).toEqual(['Cuoi 30x30/a', 'Cuoi/e']);
    expect(libraryThumb('Cuoi 30x30/a').querySelector('img')?.getAttribute('loading')).toBe('lazy');
    expect(libraryThumb('Cuoi/e').title).toBe('e · Cuoi');
  });

  it('are read on hover and previewed, and applied on click', async () => {
    await view.render(<LayoutDock onClose={() => {}} />);
    const thumb = libraryThumb('Cuoi/e');
    await act(async () => thumb.dispatchEvent(new MouseEvent('pointerover', { bubbles: true })));
    await vi.waitFor(() => expect(useAlbum.getState().previewTemplateId).toBe('Cuoi/e'));
    await settle();
    expect(libraryThumb('Cuoi/e').title).toBe(`e · Cuoi · ${translate('{n} slots', { n: 2 })}`);
    await act(async () => thumb.click());
    await vi.waitFor(() => expect(useAlbum.getState().spreads[0].templateId).toBe('Cuoi/e'));
    await settle();
    expect(libraryThumb('Cuoi/e').className).toContain('active');
  });

  it('are not previewed once the pointer left before the layout was read, nor when it does not read', async () => {
    let answer: ((text: string) => void) | undefined;
    host.handle('read_layout_json', () => new Promise<string>((resolve) => (answer = resolve)));
    await view.render(<LayoutDock onClose={() => {}} />);
    const thumb = libraryThumb('Cuoi/e');
    await act(async () => thumb.dispatchEvent(new MouseEvent('pointerover', { bubbles: true })));
    expect(libraryThumb('Cuoi/e').className).toContain('busy');
    await act(async () => thumb.dispatchEvent(new MouseEvent('pointerout', { bubbles: true })));
    await vi.waitFor(() => expect(answer).toBeDefined());
    await act(async () => answer!(TWO_SLOTS));
    await settle();
    expect(useAlbum.getState().previewTemplateId).toBeNull();
    expect(libraryThumb('Cuoi/e').className).not.toContain('busy');

    host.handle('read_layout_json', () => '{broken');
    const other = libraryThumb('Cuoi 30x30/a');
    await act(async () => other.click());
    await vi.waitFor(() => expect(other.className).not.toContain('busy'));
    await settle();
    expect(useAlbum.getState().spreads[0].templateId).toBe('sm/30x30/12');
  });
});
