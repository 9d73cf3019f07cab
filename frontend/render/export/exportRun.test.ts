import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import type { ImageMeta } from '../../shared/records';
import { useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { BLANK_TEMPLATE } from '../../templates';
import type { ExportServices } from './exportPipeline';
import type { ExportEntry } from './exportRange';
import { runExport, type ExportUi } from './exportRun';
import { initialChoices } from './exportSettings';

let host: MemoryHost;
let stopWatching = () => {};
const published: string[] = [];

function services(over: Partial<ExportServices> = {}): ExportServices {
  return {
    khoEnabled: () => false,
    ensureKhoItems: async () => [],
    khoErrorText: (c) => c,
    ensureAlbumFonts: async () => {},
    prepareSpread: async (spread) => ({ spread, template: BLANK_TEMPLATE, hiresBg: null }),
    render: async ({ onMissing }, open) => {
      onMissing?.('/gone/a.jpg');
      open({ w: 20, h: 10, bleedPx: 0 }).take(new Uint8ClampedArray(20 * 10 * 4));
      return { w: 20, h: 10, bleedPx: 0 };
    },
    uploadRows: async () => 'upload-1',
    writeSpread: async (dir) => dir,
    writePdf: async (dir) => dir,
    discardParts: async () => null,
    askPhotos: async () => {},
    releasePhotos: () => {},
    returnPhotos: async () => 0,
    ...over,
  };
}

function ui(confirmAnswer = true): ExportUi & { said: string[] } {
  const said: string[] = [];
  return {
    said,
    alert: (t) => said.push(`alert ${t}`),
    confirm: (t) => (said.push(`confirm ${t}`), confirmAnswer),
    onStart: (n) => said.push(`start ${n}`),
    onProgress: () => {},
  };
}

const list: ExportEntry[] = [{ spread: testSpread('a', { imageIds: ['p1', 'lost'] }), label: '01' }];
const choices = { ...initialChoices('30x30', 300, '/out'), format: 'jpg' as const };

beforeEach(() => {
  host = installMemoryHost();
  host.handle('file_mtime_ms', () => 1);
  published.length = 0;
  useAlbum.setState({ size: '30x30', images: [{ id: 'p1', path: '/ph/1.jpg' } as ImageMeta], exportResult: null });
  stopWatching = useAlbum.subscribe((s, old) => {
    if (s.exportResult !== old.exportResult) published.push(`result ${JSON.stringify(s.exportResult)}`);
    if (s.exportProgress !== old.exportProgress) published.push(`progress ${JSON.stringify(s.exportProgress)}`);
  });
});

afterEach(() => stopWatching());

describe('runExport', () => {
  it.each([
    ['no folder', list, { ...choices, folder: '' }, 'alert Hãy chọn thư mục lưu trước.'],
    ['an empty list', [], choices, 'alert Khoảng spread không hợp lệ'],
    ['a range that does not parse', null, choices, 'alert Khoảng spread không hợp lệ'],
  ] as const)('stops with %s before anything is done', async (_, entries, c, said) => {
    const u = ui();
    const render = vi.fn();
    expect(await runExport(entries, c, { cancelled: false }, u, services({ render }))).toBeNull();
    expect(u.said[0]).toContain(said.split(' — ')[0]!);
    expect(render).not.toHaveBeenCalled();
    expect(published).toEqual([]);
  });

  it('asks about photos that cannot be found before anything is written; declining leaves all as it was', async () => {
    const u = ui(false);
    const writeSpread = vi.fn();
    expect(await runExport(list, choices, { cancelled: false }, u, services({ writeSpread }))).toBeNull();
    expect(u.said).toEqual([expect.stringMatching(/^confirm 1 /)]);
    expect(writeSpread).not.toHaveBeenCalled();
    expect(published).toEqual([]);
  });

  it('publishes progress, then the folder with the warning of photos the renderer could not read', async () => {
    const u = ui(true);
    const outcome = await runExport(list, choices, { cancelled: false }, u, services());
    expect(outcome?.status).toBe('done');
    expect(outcome?.result).toMatch(/^\/out\/Export_\d{4}-\d\d-\d\d$/);
    expect(outcome?.warning.split('\n')[1]).toBe('a.jpg');
    expect(published[0]).toBe('progress {"done":0,"total":1}');
    expect(published.at(-2)).toMatch(/^result \{"folder":"\/out\/Export_.*","warn":"⚠ 1 /);
    expect(published.at(-1)).toBe('progress null');
  });

  it('names the artwork the renderer could not read in the warning, after the photos', async () => {
    const render: ExportServices['render'] = async ({ onMissing, onMissingArt }, open) => {
      onMissing?.('/gone/a.jpg');
      onMissingArt?.('/packs/rose.fg.png');
      onMissingArt?.('/elements/star.png');
      open({ w: 20, h: 10, bleedPx: 0 }).take(new Uint8ClampedArray(20 * 10 * 4));
      return { w: 20, h: 10, bleedPx: 0 };
    };
    const outcome = await runExport(list, choices, { cancelled: false }, ui(true), services({ render }));
    const lines = outcome!.warning.split('\n');
    expect(lines[1]).toBe('a.jpg');
    expect(lines[2]).toMatch(/^⚠ 2 /);
    expect(lines[3]).toBe('rose.fg.png, star.png');
  });

  it('after a cancel returns to idle and publishes no result', async () => {
    const cancel = { cancelled: true };
    const outcome = await runExport(list, choices, cancel, ui(true), services());
    expect(outcome).toEqual({ status: 'idle', result: '', warning: '' });
    expect(published.filter((p) => p.startsWith('result') && p !== 'result null')).toEqual([]);
  });

  it('a failure publishes "Export failed:" with the text; a page error keeps its "Error: " form', async () => {
    const outcome = await runExport(
      list,
      choices,
      { cancelled: false },
      ui(true),
      services({
        render: async () => {
          throw new Error('Canvas too large');
        },
      }),
    );
    expect(outcome).toEqual({ status: 'error', result: 'Error: Canvas too large', warning: '' });
    expect(useAlbum.getState().exportResult).toEqual({ folder: '', warn: 'Xuất lỗi: Error: Canvas too large' });
  });
});
