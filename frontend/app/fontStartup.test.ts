import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fontsSettled } from '../editor/nodes/fontFallback';
import { useFonts } from '../shared/fontStore';
import { loadAlbumFonts } from './fontStartup';

// The album's fonts are registered when the test says so.
let registered: () => void;
vi.mock('../library/fonts', () => ({
  ensureAlbumFonts: () => new Promise<void>((resolve) => (registered = resolve)),
  albumFontNames: () => new Set(['Lora']),
  missingAmong: () => [],
  loadSystemFonts: async () => ({ entries: [], loaded: [] }),
}));

const ENTRY = { family: 'Lora', postscript: 'Lora-Regular', path: '/f/Lora.ttf', hasVietnamese: true };

beforeEach(() => useFonts.setState({ index: [ENTRY], fonts: [], measured: 1, measuring: 0 }));
afterEach(() => useFonts.setState({ index: [], measured: 0, measuring: 0 }));

describe("an opened album's fonts", () => {
  it('are not judged while they load, though the fonts of the start have settled', async () => {
    expect(fontsSettled(useFonts.getState())).toBe(true);
    const done = loadAlbumFonts();
    expect(fontsSettled(useFonts.getState())).toBe(false);
    registered();
    await done;
    expect(fontsSettled(useFonts.getState())).toBe(true);
    expect(useFonts.getState().measured).toBe(2);
  });

  it('leave nothing on its way when no font has been scanned yet', async () => {
    useFonts.setState({ index: [], measured: 0 });
    await loadAlbumFonts();
    expect(useFonts.getState()).toMatchObject({ measured: 0, measuring: 0 });
  });
});
