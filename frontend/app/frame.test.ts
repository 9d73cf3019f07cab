// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createMenuRunner } from './menuRunner';
import { registerActions } from '../shared/actions/registry';
import { runZoomCommand, VIEW_ACTIONS } from './viewActions';
import { dragEditorWidth, dragLibraryWidth, loadPanelPrefs, PANEL_KEYS } from './panelPrefs';
import { runStartup } from './startup';
import { useAlbum } from '../album/store';
import { useFrame, type FrameDialog } from './frameStore';

afterEach(() => localStorage.clear());

describe('start-up', () => {
  const deferred = <T>() => {
    let resolve!: (v: T) => void;
    const promise = new Promise<T>((r) => (resolve = r));
    return { promise, resolve };
  };

  it('runs libraries, the command-line lookup and the font scan in order, not waiting for the album', async () => {
    const log: string[] = [];
    const libraries = deferred<void>();
    const opening = deferred<void>();
    const storeFonts = deferred<void>();
    const done = runStartup({
      loadLibraries: () => (log.push('libraries'), libraries.promise),
      refreshStoreFonts: () => (log.push('store fonts'), storeFonts.promise),
      startupFile: async () => (log.push('startup'), '/a/Trip.album'),
      openProject: (path) => (log.push(`open ${path}`), opening.promise),
      loadSystemFonts: async () => void log.push('fonts'),
    });
    await Promise.resolve();
    expect(log).toEqual(['libraries']);
    libraries.resolve();
    await done;
    // The album is still opening and the store fonts still loading while the fonts have been scanned.
    expect(log).toEqual(['libraries', 'store fonts', 'startup', 'open /a/Trip.album', 'fonts']);
  });

  it('goes on past failing steps and reports a failed open', async () => {
    const failed = vi.fn();
    const fonts = vi.fn(async () => {});
    await runStartup({
      loadLibraries: async () => {
        throw new Error('offline');
      },
      startupFile: async () => '/x.album',
      openProject: async () => {
        throw new Error('broken');
      },
      onOpenFailed: failed,
      refreshStoreFonts: async () => {
        throw new Error('KHO_EMPTY');
      },
      loadSystemFonts: fonts,
    });
    await new Promise((r) => setTimeout(r));
    expect(fonts).toHaveBeenCalledOnce();
    expect(failed).toHaveBeenCalledWith(new Error('broken'));

    const open = vi.fn(async () => {});
    await runStartup({
      startupFile: async () => {
        throw new Error('no');
      },
      openProject: open,
    });
    await runStartup({ startupFile: async () => null, openProject: open });
    expect(open).not.toHaveBeenCalled();
  });
});

describe('menu commands', () => {
  it('runs an id once per 350 ms, undo and redo once per 80 ms', async () => {
    let t = 0;
    const ran: string[] = [];
    const effect = (id: string) => void ran.push(id);
    const run = createMenuRunner(
      { file_save: effect, app_undo: effect, recent: (p) => void ran.push(`recent ${p}`) },
      () => t,
    );
    run('file_save');
    t = 200;
    run('file_save');
    t = 351;
    run('file_save');
    for (const at of [1000, 1100, 1200, 1250]) {
      t = at;
      run('app_undo');
    }
    run('recent:/a/b.album');
    expect(run('bogus')).toBe(false);
    await new Promise((r) => setTimeout(r));
    expect(ran).toEqual(['file_save', 'file_save', 'app_undo', 'app_undo', 'app_undo', 'recent /a/b.album']);
  });

  it.each([
    ['zoom_in', 3.5, 4],
    ['zoom_in', 4, 4],
    ['zoom_out', 1.1, 1],
    ['zoom_fit', 2.5, 1],
  ])('%s from %d gives %d', (id, from, to) => {
    const unregister = registerActions(VIEW_ACTIONS);
    useAlbum.getState().setViewZoom(from);
    runZoomCommand(id);
    unregister();
    expect(useAlbum.getState().viewZoom).toBeCloseTo(to);
  });
});

describe('panel preferences', () => {
  it('reads widths from their leading digits and flags by their one meaningful value', () => {
    expect(loadPanelPrefs()).toEqual({
      leftW: 300,
      leftOpen: true,
      propsW: 240,
      propsMin: false,
      swapSides: false,
      strip: true,
    });
    localStorage.setItem(PANEL_KEYS.leftW, 'abc');
    localStorage.setItem(PANEL_KEYS.propsW, ' 250px');
    localStorage.setItem(PANEL_KEYS.leftOpen, 'no');
    localStorage.setItem(PANEL_KEYS.propsMin, '1');
    localStorage.setItem(PANEL_KEYS.strip, '0');
    expect(loadPanelPrefs()).toEqual({
      leftW: 300,
      leftOpen: true,
      propsW: 250,
      propsMin: true,
      swapSides: false,
      strip: false,
    });
    localStorage.setItem(PANEL_KEYS.leftW, '2000');
    localStorage.setItem(PANEL_KEYS.propsW, '12.7');
    expect(loadPanelPrefs()).toMatchObject({ leftW: 2000, propsW: 12 });
  });

  it('clamps splitter drags, mirrored when the sides are swapped', () => {
    expect(dragLibraryWidth(2000, 5, false)).toBe(900);
    expect(dragLibraryWidth(300, -30, true)).toBe(330);
    expect(dragLibraryWidth(230, -30, false)).toBe(220);
    expect(dragEditorWidth(240, -30, false)).toBe(270);
    expect(dragEditorWidth(240, -100, true)).toBe(200);
    expect(dragEditorWidth(440, 100, true)).toBe(460);
  });
});

describe('frame views', () => {
  it.each<[FrameDialog, boolean]>([
    ['wizard', true],
    ['settings', true],
    ['hub', true],
    ['export', true],
    ['autoDesign', true],
    ['slideShow', true],
    ['fullView', true],
    ['gridView', true],
  ])('opening %s shows it: %s', (dialog, shown) => {
    useFrame.setState({ dialogs: {} });
    useFrame.getState().open(dialog);
    expect(Boolean(useFrame.getState().dialogs[dialog])).toBe(shown);
  });
});
