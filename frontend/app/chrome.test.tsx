// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { addRecent } from '../album/recents';
import { useAlbum } from '../album/store';
import { PhotoTray } from '../photos/PhotoTray';
import { installMemoryHost } from '../host/memory';
import { testRoot } from '../shared/testRoot';
import { stubResizeObserver } from './testTray';
import { AppMenu } from './AppMenu';
import { registerProgramActions } from './programActions';
import { currentKeymap, saveKeymap } from '../shared/actions/keymap';
import { setReboundKeys } from '../shared/actions/registry';
import { hubShownOnStartup, HUB_CARDS, ResourceHub } from './ResourceHub';
import { TitleBar } from './TitleBar';
import { installTooltips, keepTipInside, placeTip, type Tip } from './tooltips';
import { translate } from '../shared/translate';

const host = installMemoryHost();

const render = async (node: React.ReactNode) => {
  await view.render(node);
};
const q = (sel: string) => view.container.querySelector(sel) as HTMLElement;
const byText = (text: string) =>
  [...view.container.querySelectorAll('*')].find(
    (e) => e.childNodes.length === 1 && e.firstChild!.nodeType === Node.TEXT_NODE && e.textContent === text,
  ) as HTMLElement;
const click = async (el: Element) => {
  await act(async () => {
    el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  });
};

beforeEach(() => {
  host.reset();
  host.handle('update_recent_menu', () => null);
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});
// After the hooks above: its root is made after them and unmounted before their clean-up.
const view = testRoot();

describe('the File menu', () => {
  const openRecent = async (onMenu = vi.fn()) => {
    await render(<AppMenu onMenu={onMenu} />);
    await click(byText(translate('File')));
    // React listens for pointer entry through mouseover/mouseout pairs.
    await act(async () => {
      byText(translate('Open Recent')).dispatchEvent(
        new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body }),
      );
    });
    return onMenu;
  };

  it('lists its items and sends their ids, closing itself', async () => {
    const onMenu = vi.fn();
    // The keys it prints are those of the program's actions.
    onTestFinished(registerProgramActions(() => {}));
    await render(<AppMenu onMenu={onMenu} />);
    await click(byText(translate('File')));
    const labels = [...view.container.querySelectorAll('.cmenu-drop > .cmenu-item')].map((e) => e.textContent);
    expect(labels).toEqual([
      `${translate('New Project…')}Ctrl+N`,
      `${translate('Open Project…')}Ctrl+O`,
      `${translate('Open Recent')}›`,
      `${translate('Save')}Ctrl+S`,
      `${translate('Save as Copy…')}Ctrl+Shift+S`,
      translate('Package project (gather photos)…'),
    ]);
    // A key rebound in the shortcut editor is the key the menu prints.
    await act(async () => saveKeymap({ ...currentKeymap(), save: 'ctrl+k' }));
    onTestFinished(() => setReboundKeys({}));
    expect(byText(translate('Save')).nextSibling?.textContent).toBe('Ctrl+K');
    await click(byText(translate('Save as Copy…')));
    expect(onMenu).toHaveBeenCalledWith('file_save_as');
    expect(q('.cmenu-drop')).toBeNull();
    await click(byText(translate('Home')));
    expect(onMenu).toHaveBeenLastCalledWith('app_home');
  });

  it('closes on a click elsewhere', async () => {
    await render(<AppMenu onMenu={vi.fn()} />);
    await click(byText(translate('File')));
    await click(document.body);
    expect(q('.cmenu-drop')).toBeNull();
  });

  it('shows "(Empty)" without recent albums', async () => {
    await openRecent();
    expect(q('.cmenu-subdrop').textContent).toBe(translate('(Empty)'));
  });

  it('shows the newest 12 of 15, opens one, and removes one without closing', async () => {
    for (let i = 1; i <= 15; i++) addRecent({ path: `/a/${i}.album`, name: i === 15 ? '' : `Album ${i}` });
    const onMenu = await openRecent();
    const rows = () => [...view.container.querySelectorAll('.cmenu-recent-name')].map((e) => e.textContent);
    expect(rows()).toHaveLength(12);
    expect(rows()[0]).toBe('15.album');
    await click(view.container.querySelectorAll('.cmenu-recent-x')[1]);
    expect(rows()).toHaveLength(11);
    expect(rows()).not.toContain('Album 14');
    expect(q('.cmenu-subdrop')).not.toBeNull();
    await click(byText('Album 13'));
    expect(onMenu).toHaveBeenCalledWith('recent:/a/13.album');
  });
});

describe('the title bar', () => {
  it('shows Restore once the window is maximised, by any means', async () => {
    let maximized = false;
    host.handle('plugin:window|is_maximized', () => maximized);
    await render(<TitleBar onMenu={vi.fn()} />);
    expect(view.container.querySelector(`[title="${translate('Maximize')}"]`)).not.toBeNull();
    maximized = true;
    await act(async () => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(view.container.querySelector(`[title="${translate('Restore')}"]`)).not.toBeNull();
  });

  it.each([
    ['Minimize', 'plugin:window|minimize'],
    ['Maximize', 'plugin:window|toggle_maximize'],
    ['Close', 'plugin:window|close'],
  ])('%s asks the window', async (title, op) => {
    host.handle('plugin:window|is_maximized', () => false);
    await render(<TitleBar onMenu={vi.fn()} />);
    await click(view.container.querySelector(`[title="${translate(title)}"]`)!);
    expect(host.calls.map((c) => c.cmd)).toContain(op);
  });
});

describe('tooltips', () => {
  it.each([
    [
      { left: 100, top: 400, bottom: 420, width: 40 },
      { x: 120, y: 427, up: false },
    ],
    [
      { left: 100, top: 740, bottom: 780, width: 40 },
      { x: 120, y: 733, up: true },
    ],
    [
      { left: -15, top: 100, bottom: 120, width: 40 },
      { x: 12, y: 127, up: false },
    ],
    [
      { left: 1000, top: 100, bottom: 120, width: 40 },
      { x: 1012, y: 127, up: false },
    ],
  ])('places the tip for %j at %j', (rect, at) => {
    expect(placeTip('t', rect, 1024, 800)).toEqual({ text: 't', ...at });
  });

  it('takes over titles, shows after 350 ms and hides on a key press', async () => {
    vi.useFakeTimers();
    const shown: (Tip | null)[] = [];
    const stop = installTooltips((tip) => shown.push(tip));
    const button = document.createElement('button');
    button.title = 'Save';
    const inner = document.createElement('span');
    button.append(inner);
    document.body.append(button);
    inner.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    expect(button.hasAttribute('title')).toBe(false);
    expect(button.getAttribute('data-tip')).toBe('Save');
    expect(button.getAttribute('aria-label')).toBe('Save');
    vi.advanceTimersByTime(349);
    expect(shown.filter(Boolean)).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(shown.at(-1)).toMatchObject({ text: 'Save' });
    window.dispatchEvent(new KeyboardEvent('keydown'));
    expect(shown.at(-1)).toBeNull();
    stop();
    button.remove();
  });
});

describe('a tooltip near the window edge', () => {
  it.each([
    ['in the middle', 500, 200, 500],
    ['at the right edge', 1015, 200, 1024 - 12 - 100],
    ['at the left edge', 5, 200, 12 + 100],
    ['wider than the window', 500, 1100, 512],
  ])('stays inside the window %s', (_where, x, width, centre) => {
    expect(keepTipInside(x, width, 1024)).toBe(centre);
  });
});

describe('the resource hub', () => {
  it('shows its cards, does nothing for empty links, and remembers the start-up choice', async () => {
    const onClose = vi.fn();
    await render(<ResourceHub onClose={onClose} />);
    expect([...view.container.querySelectorAll('.hub-tab')].map((t) => t.textContent)).toEqual(
      HUB_CARDS.map((c) => c.tab),
    );
    expect(q('.hub-title').textContent).toBe('Folio Forge');
    await click(byText('DỊCH VỤ'));
    expect(q('.hub-title').textContent).toBe('Dịch vụ của chúng tôi');
    await click(q('.hub-primary'));
    expect(host.calls.some((c) => c.cmd === 'plugin:opener|open_url')).toBe(false);
    await act(async () => q('input[type=checkbox]').click());
    expect(localStorage.getItem('folioforge2.hub.showOnStartup')).toBe('0');
    expect(hubShownOnStartup()).toBe(false);
    await act(async () => q('input[type=checkbox]').click());
    expect(localStorage.getItem('folioforge2.hub.showOnStartup')).toBe('1');
    await click(q('.hub'));
    expect(onClose).not.toHaveBeenCalled();
    await click(q('.hub-overlay'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('the resource hub as a modal', () => {
  it('keeps Delete and Backspace from removing the photos selected behind it', async () => {
    stubResizeObserver();
    const record = {
      id: 'img_1',
      path: '/p/a.jpg',
      name: 'a.jpg',
      width: 4,
      height: 3,
      ratio: 4 / 3,
      capturedAt: '',
      thumb: '',
      isBw: false,
    };
    useAlbum.setState({ images: [record], selectedPhotos: ['img_1'] });
    await render(
      <>
        <PhotoTray />
        <ResourceHub onClose={() => {}} />
      </>,
    );
    for (const key of ['Delete', 'Backspace']) {
      await act(async () =>
        window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })),
      );
    }
    expect(useAlbum.getState().images).toEqual([record]);
    useAlbum.setState({ images: [], selectedPhotos: [] });
  });
});
