// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useProject } from '../album/project';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { setAlbumNotifier } from '../album/notices';
import { installMemoryHost } from '../host/memory';
import { clearLibraryTemplates, registerLibraryTemplate, type Template } from '../templates';
import { testPhoto, testSpread } from '../album/testSpreads';
import { testRoot } from '../shared/testRoot';
import { useFrame } from './frameStore';
import { MainScreen } from './MainScreen';
import { createMenuRunner } from './menuRunner';
import { projectMenuEffects } from './projectCommands';
import { translate } from '../shared/translate';
import { EDIT_TAB_EVENT } from '../shared/events';
import { khoErrorText, khoNotice } from '../library/khoClient';

const host = installMemoryHost();

const render = async () => {
  const run = createMenuRunner({ ...projectMenuEffects, file_new: () => useFrame.getState().open('wizard') });
  await view.render(<MainScreen runMenuCommand={run} />);
};
const buttonNamed = (text: string) =>
  [...view.container.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement;
const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));

beforeEach(() => {
  host.reset();
  host.handle('update_recent_menu', () => null);
  localStorage.clear();
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState() });
  useProject.getState().closeProject();
});
afterEach(() => {
  clearLibraryTemplates();
  useFrame.setState({ dialogs: {} });
  vi.restoreAllMocks();
});
// After the hooks above: its root is made after them and unmounted before their clean-up.
const view = testRoot();

describe('the status line', () => {
  it('counts pages as each spread has them: a one-page cover, a portrait template, a two-page spread', async () => {
    const portrait: Template = {
      id: 'pack/portrait',
      name: 'portrait',
      size: '*',
      ratioWH: 0.7,
      slots: [{ x: 0, y: 0, w: 1, h: 1, ratioWH: 0.7 }],
      texts: [],
      slotCount: 1,
      source: 'kalemo',
      kind: 'spread',
    };
    registerLibraryTemplate(portrait);
    useAlbum.setState({
      size: '30x30',
      spreads: [
        testSpread('c', { isCover: true, pages: 1 }),
        testSpread('p', { templateId: 'pack/portrait' }),
        testSpread('s'),
      ],
    });
    await render();
    expect(view.container.querySelector('[data-testid=album-status]')!.textContent).toContain(
      translate('{n} spreads ({pages} pages)', { n: 3, pages: 4 }),
    );
  });
});

describe('the empty canvas', () => {
  it('tells a failed "Open album" in the album-open words', async () => {
    host.dialogAnswers.push('/home/u/Broken.album');
    host.handle('open_project', () => {
      throw new Error('Mở lỗi: Permission denied (os error 13)');
    });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await render();
    await act(async () => buttonNamed(translate('Open album')).click());
    await settle();
    expect(alert).toHaveBeenCalledWith(
      translate("Couldn't open this album: {err}", { err: 'Mở lỗi: Permission denied (os error 13)' }),
    );
  });
});

describe('the settings dialog', () => {
  it('closes on Escape', async () => {
    useFrame.getState().open('settings');
    await render();
    expect(view.container.querySelector('.modal.settings')).not.toBeNull();
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(view.container.querySelector('.modal.settings')).toBeNull();
    expect(useFrame.getState().dialogs.settings).toBe(false);
  });

  it('opens on the resources each time, whatever was shown last', async () => {
    const activeTab = () => view.container.querySelector('.settings-tab.active')?.textContent;
    useFrame.getState().open('settings');
    await render();
    expect(activeTab()).toBe(translate('Software resources – My resources'));
    const tabs = [...view.container.querySelectorAll<HTMLButtonElement>('.settings-tab')];
    await act(async () => tabs.find((t) => t.textContent === translate('Keyboard shortcuts'))!.click());
    expect(activeTab()).toBe(translate('Keyboard shortcuts'));
    expect(view.container.querySelector<HTMLElement>('[data-testid="resource-settings"]')!.parentElement!.hidden).toBe(
      true,
    );
    await act(async () => view.container.querySelector<HTMLButtonElement>('.modal-foot .btn')!.click());
    expect(view.container.querySelector('.modal.settings')).toBeNull();
    await act(async () => useFrame.getState().open('settings'));
    expect(activeTab()).toBe(translate('Software resources – My resources'));
  });
});

describe('saving', () => {
  it('says so when there is no album to save', async () => {
    const notices: string[] = [];
    setAlbumNotifier((text) => notices.push(text));
    await projectMenuEffects.file_save();
    expect(notices).toEqual([translate('No album is open. Create or open an album first.')]);
    expect(host.calls.some((c) => c.cmd === 'save_project')).toBe(false);
  });

  it('tells a failed packaging by the error text alone', async () => {
    useProject.getState().openProject('/home/u/Trip.album', 'Trip');
    useAlbum.setState({ size: '30x30', images: [testPhoto('img_1')] });
    host.handle('list_image_files', () => []);
    host.handle('copy_files', () => {
      throw new Error('Chép lỗi: No space left on device (os error 28)');
    });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await projectMenuEffects.file_package();
    expect(alert.mock.calls).toEqual([['Chép lỗi: No space left on device (os error 28)']]);
  });
});

describe('the editor panel', () => {
  it.each([
    ['layers', 'layers'],
    ['layout', 'layout'],
    [undefined, 'layout'],
  ])('opens on the tab the editor asks for (%j → %s), un-collapsing the panel', async (detail, tab) => {
    useFrame.setState({ propsMin: true, propsTab: 'photos' });
    await render();
    await act(async () => void window.dispatchEvent(new CustomEvent(EDIT_TAB_EVENT, { detail })));
    expect(useFrame.getState().propsMin).toBe(false);
    expect(useFrame.getState().propsTab).toBe(tab);
    expect(view.container.querySelector('.props-tab.active')?.getAttribute('data-tab')).toBe(tab);
  });
});

describe("the template store's toasts", () => {
  it('shows the store notice above the download progress, and a click clears it', async () => {
    await render();
    await act(async () => {
      useAlbum.getState().setPackSync({ label: translate('Downloading templates'), done: 1, total: 3 });
      khoNotice(khoErrorText('KHO_QUOTA'));
    });
    const pack = view.container.querySelector<HTMLElement>('[data-testid="pack-toast"]');
    const notice = view.container.querySelector<HTMLElement>('[data-testid="kho-notice"]');
    expect(pack?.textContent).toBe(`${translate('Downloading templates')}… 1/3`);
    expect(notice?.textContent).toBe(
      translate("Today's template download limit is reached. It resets at midnight (Vietnam time)."),
    );
    expect([pack?.style.bottom, notice?.style.bottom]).toEqual(['12px', '84px']);
    await act(async () => notice!.click());
    expect(view.container.querySelector('[data-testid="kho-notice"]')).toBeNull();
    await act(async () => useAlbum.getState().setPackSync(null));
    expect(view.container.querySelector('[data-testid="pack-toast"]')).toBeNull();
  });
});
