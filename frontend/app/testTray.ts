// For the tests of the photo tray's imports: photo records, import commands held for
// the test to drive, and the album the tray works on.
import { useMissingItems } from '../album/missingItems';
import { useProject } from '../album/project';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { testSpread } from '../album/testSpreads';
import type { Channel } from '../host';
import type { MemoryHost } from '../host/memory';

export const MINE = '/home/u/Mine.album';
export const TRIP = '/home/u/Trip.album';

// The tray's grid watches its size; jsdom has no layout to watch.
export function stubResizeObserver(): void {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}

// The record the back end gives for a photo at `path`.
export const photoRecord = (path: string) => ({
  id: `id:${path}`,
  path,
  name: path.slice(path.lastIndexOf('/') + 1),
  width: 3,
  height: 2,
  ratio: 1.5,
  capturedAt: '',
  thumb: '',
  isBw: false,
});

export type Send = (message: unknown) => void;
export interface HeldImport {
  paths: string[];
  send: Send;
  finish: () => void;
}

// Each import command gets a sender for its channel, pushed to `imports`; it answers
// when the test calls `finish`.
export function holdImports(host: MemoryHost, imports: HeldImport[]): void {
  host.handle('import_files', ({ paths, onEvent }) => {
    const send: Send = (m) => host.send({ channelId: onEvent.__kfChannel } as Channel<unknown>, m);
    return new Promise((resolve) => imports.push({ paths, send, finish: () => resolve(null) }));
  });
}

// The album "Mine" open with one spread of its own, nothing marked missing and the
// page's storage empty.
export function openMine(): void {
  localStorage.clear();
  useMissingItems.getState().clear();
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '25x35',
    spreads: [testSpread('sp_mine')],
  });
  useProject.getState().openProject(MINE, 'Mine');
}
