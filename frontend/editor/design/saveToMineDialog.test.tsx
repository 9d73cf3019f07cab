// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../album/catalog', () => import('../../album/testCatalog'));
import { setAlbumNotifier } from '../../album/notices';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { elementRef, testSpread } from '../../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { useSaveToMineDialog } from '../../library/saveToMineDialogStore';
import { translate } from '../../shared/translate';
import { SaveToMineDialog } from './SaveToMineDialog';
import { testRoot } from '../../shared/testRoot';
import { LIBRARY_TAB_EVENT, SAVE_TO_MINE_EVENT } from '../../shared/events';
import { setMineServices } from '../../library/mineServices';
import { renderSpreadImage } from '../../render/spreadImage';
import { saveDesign } from './designLibrary';

// The services the frame hands Mine at start-up.
setMineServices({ saveDesign, renderSpreadImage });

vi.mock('../../render/spreadImage', () => ({
  renderSpreadImage: async () => ({ dataUrl: 'data:image/jpeg;base64,QUJD', w: 900, h: 450 }),
}));

const ROOT_KEY = 'folioforge2.userLibrary';
const view = testRoot();
const q = <T extends Element>(sel: string) => view.container.querySelector<T>(sel);
const byId = <T extends Element>(id: string) => q<T>(`[data-testid="${id}"]`);
const click = (id: string) => act(async () => byId<HTMLButtonElement>(id)!.click());
let host: MemoryHost;
let tabs: unknown[];
const written = () => host.calls.filter((c) => c.cmd === 'write_design_file').map((c) => c.args);

function type(text: string) {
  const field = byId<HTMLInputElement>('save-to-mine-name')!;
  return act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const onTab = (e: Event) => tabs.push((e as CustomEvent).detail);

beforeEach(async () => {
  host = installMemoryHost();
  host.handle('write_design_file', (args) => `${args.dir}/${args.name}.kqmau`);
  for (const cmd of ['scan_design_library', 'scan_layout_library', 'scan_element_folder']) host.handle(cmd, () => []);
  setAlbumNotifier(() => {});
  localStorage.clear();
  tabs = [];
  window.addEventListener(LIBRARY_TAB_EVENT, onTab);
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [
      testSpread('c', { isCover: true, templateId: 'x' }),
      testSpread('s1'),
      testSpread('s2', { elements: [elementRef('e1')] }),
    ],
    currentIndex: 1,
  });
  useSaveToMineDialog.setState({ open: false, quick: null });
  await view.render(<SaveToMineDialog />);
});

afterEach(() => window.removeEventListener(LIBRARY_TAB_EVENT, onTab));

describe('the save-to-Mine dialog', () => {
  it('opens on the save event with what the selection allows, the default name and no folder', async () => {
    expect(byId('save-to-mine')).toBeNull();
    await act(async () => window.dispatchEvent(new Event(SAVE_TO_MINE_EVENT)));
    expect(q('h2')!.textContent).toBe(translate('Save to Mine'));
    expect(byId<HTMLInputElement>('save-to-mine-name')!.value).toBe(translate('Layout'));
    expect(document.activeElement).toBe(byId('save-to-mine-name'));
    const enabled = ['layout', 'typo', 'element'].map(
      (k) => !byId<HTMLButtonElement>(`save-to-mine-kind-${k}`)!.disabled,
    );
    expect(enabled).toEqual([true, false, false]);
    expect(byId('save-to-mine-sub-layout-30x30')!.className).toBe('active');
    expect(byId('save-to-mine-all')!.textContent).toBe(translate('All pages ({n})', { n: 2 }));
    expect(byId('save-to-mine-folder')!.textContent).toBe(
      translate("No library folder yet — you'll pick one when saving."),
    );
  });

  it('saves this page into the chosen folder, closes and shows that folder in the panel', async () => {
    localStorage.setItem(ROOT_KEY, '/m');
    await act(async () => useSaveToMineDialog.getState().show());
    await click('save-to-mine-sub-cover-25x35');
    await type('  Wedding  ');
    await click('save-to-mine-run');
    expect(written()).toHaveLength(1);
    expect(written()[0]).toMatchObject({ dir: '/m/cover-25x35', name: 'Wedding', kind: 'page' });
    expect(useSaveToMineDialog.getState().open).toBe(false);
    expect(tabs).toEqual([{ kind: 'mine', cat: 'cover-25x35' }]);
  });

  it('bound to a typo without a selection says so and cannot save', async () => {
    await act(async () => useSaveToMineDialog.getState().show({ kind: 'typo' }));
    expect(q('h2')!.textContent).toBe(translate('Save to {where}', { where: `${translate('Mine')} › Typo` }));
    expect(byId<HTMLInputElement>('save-to-mine-name')!.value).toBe(translate('Typo'));
    expect(byId('save-to-mine-error')!.textContent).toBe(translate('Select one or more layers first.'));
    expect(byId<HTMLButtonElement>('save-to-mine-run')!.disabled).toBe(true);
    expect(byId('save-to-mine-kind-layout')).toBeNull();
  });

  it('bound to an element selection in the full dialog saves it as an element', async () => {
    localStorage.setItem(ROOT_KEY, '/m');
    host.handle('write_user_element', ({ name }) => `/m/element/${name}`);
    useAlbum.setState({
      currentIndex: 2,
      spreads: [
        testSpread('c'),
        testSpread('s1'),
        testSpread('s2', { elements: [elementRef('e1', { src: 'data:image/png;base64,QQ==' })] }),
      ],
      selectedElement: 'e1',
    });
    await act(async () => useSaveToMineDialog.getState().show());
    expect(byId('save-to-mine-kind-element')!.className).toBe('active');
    await click('save-to-mine-run');
    const [write] = host.calls.filter((c) => c.cmd === 'write_user_element');
    expect(write.args).toEqual({ dir: '/m/element', name: `${translate('Element')}.png`, b64: 'QQ==' });
    expect(tabs).toEqual([{ kind: 'mine', cat: 'element' }]);
  });

  it('saves every designed page under "Layout" when the name is empty, counting in the button', async () => {
    localStorage.setItem(ROOT_KEY, '/m');
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    host.handle('write_design_file', async (args) => {
      if (written().length === 2) await gate;
      return `${args.dir}/${args.name}.kqmau`;
    });
    await act(async () => useSaveToMineDialog.getState().show({ kind: 'layout', sub: 'layout-30x30' }));
    expect(q('h2')!.textContent).toBe(translate('Save to {where}', { where: `${translate('Mine')} › Layout 30x30` }));
    await click('save-to-mine-all');
    await type('');
    await click('save-to-mine-run');
    await vi.waitFor(() => expect(byId('save-to-mine-run')!.textContent).toBe(translate('Saving… {p}', { p: '1/2' })));
    await act(async () => release());
    await vi.waitFor(() => expect(useSaveToMineDialog.getState().open).toBe(false));
    expect(written().map((w) => [w.dir, w.name])).toEqual([
      ['/m/cover-30x30', 'Layout 1'],
      ['/m/layout-30x30', 'Layout 2'],
    ]);
    expect(tabs).toEqual([{ kind: 'mine', cat: 'layout-30x30' }]);
  });

  it('shows a failed save in its error line and stays open', async () => {
    localStorage.setItem(ROOT_KEY, '/m');
    host.handle('write_design_file', () => Promise.reject(new Error('Lưu mẫu lỗi: disk full')));
    await act(async () => useSaveToMineDialog.getState().show());
    await click('save-to-mine-run');
    expect(byId('save-to-mine-error')!.textContent).toBe('Lưu mẫu lỗi: disk full');
    expect(useSaveToMineDialog.getState().open).toBe(true);
    expect(tabs).toEqual([]);
  });
});
