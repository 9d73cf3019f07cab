// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../album/catalog', () => import('../album/testCatalog'));
import { registerFixtureTemplate, clearFixtureTemplates } from '../album/testCatalog';
import { useAlbum } from '../album/store';
import { testSpread } from '../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import type { ScannedFont } from '../shared/fontCommands';
import { khoFontExact, registeredFacesOf, khoFontLoaded } from '../shared/fontFaces';
import { useFonts } from '../shared/fontStore';
import { ensureFonts, missingAmong, setKhoFontProvider } from './fonts';
import { setKhoEnabled, useKhoNotice } from './khoClient';
import {
  khoFontFile,
  khoFontProvider,
  khoFontSubstituteNote,
  loadKhoFont,
  refreshKhoFonts,
  setKhoFontCatalog,
} from './khoFonts';
import type { KhoFontCatalog } from './khoCommands';
import { DAMAGED, installFakeFontFaces } from './testFontFaces';

let host: MemoryHost;
let faces: ReturnType<typeof installFakeFontFaces>;
// Every test names its own fonts and files: the registries live as long as the page.
let run = 0;
let tag = '';

const uriOf = (file: string) => `data:font/ttf;base64,${btoa(file)}`;
const indexEntry = (family: string): ScannedFont => ({
  family,
  postscript: family.replace(/ /g, ''),
  path: `/fonts/${family}.ttf`,
  hasVietnamese: true,
});
const catalogOf = (names: Record<string, { file: string; status?: string }>, lookup = {}): KhoFontCatalog => ({
  files: Object.values(names).map((n) => ({ id: n.file })),
  names,
  lookup,
  version: '1',
});
const dataCalls = () => host.calls.filter((c) => c.cmd === 'kho_font_data').map((c) => c.args.file as string);
const deferred = <T>() => {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
};

// Store files answer their data unless `failures` names a code for them.
function serveStoreFonts(failures: Record<string, string> = {}) {
  host.handle('kho_font_data', ({ file }) => {
    if (failures[file]) throw new Error(`Error: ${failures[file]}`);
    return uriOf(file);
  });
}

beforeEach(async () => {
  run += 1;
  tag = `R${run}`;
  host = installMemoryHost();
  host.reset();
  faces = installFakeFontFaces();
  clearFixtureTemplates();
  localStorage.clear();
  useFonts.setState({ index: [], fonts: [] });
  useKhoNotice.setState({ text: null });
  setKhoEnabled(true);
  setKhoFontCatalog(null);
  // Another test file may have taken the provider's place; loading this module put it there.
  setKhoFontProvider(khoFontProvider);
});

describe('the catalogue', () => {
  it.each([
    ['the name itself', 'Great Vibes', { file: 'GreatVibes.ttf', exact: true }],
    ['a name of the same key', 'great-vibes', { file: 'GreatVibes.ttf', exact: true }],
    ['a substitute', 'Druk Wide', { file: 'Oswald.ttf', exact: false }],
    ['the lookup only, counted as the font itself', 'Lora Italic', { file: 'Lora-Italic.ttf', exact: true }],
    ['nothing', 'Nowhere Sans', null],
    ['an empty name', '', null],
  ])('finds the store file for %s', (_, name, expected) => {
    setKhoFontCatalog(
      catalogOf(
        {
          'Great Vibes': { file: 'GreatVibes.ttf', status: 'CÓ' },
          'Druk Wide': { file: 'Oswald.ttf', status: 'THIẾU' },
        },
        { loraitalic: 'Lora-Italic.ttf', notafile: 42 },
      ),
    );
    expect(khoFontFile(name)).toEqual(expected);
  });

  it('finds nothing without a catalogue, and leaves out entries of the wrong shape', () => {
    expect(khoFontFile('Great Vibes')).toBeNull();
    setKhoFontCatalog({
      files: [],
      names: { Broken: 'GreatVibes.ttf', Fine: { file: 'Fine.otf' } },
      lookup: [],
      version: '',
    });
    expect(khoFontFile('Broken')).toBeNull();
    expect(khoFontFile('Fine')).toEqual({ file: 'Fine.otf', exact: true });
  });

  it.each([
    [
      'a substitute, its extension dropped in any case',
      'Druk Wide',
      'Đang dùng font thay thế: Oswald-Bold (kho Kalemo chưa có font gốc)',
    ],
    ['a substitute found by key', 'drukwide', 'Đang dùng font thay thế: Oswald-Bold (kho Kalemo chưa có font gốc)'],
    ['an other extension kept', 'Old Face', 'Đang dùng font thay thế: OldFace.woff (kho Kalemo chưa có font gốc)'],
    ['the font itself', 'Great Vibes', null],
    ['a name the store lacks', 'Nowhere Sans', null],
  ])('notes %s', (_, name, note) => {
    setKhoFontCatalog(
      catalogOf({
        'Great Vibes': { file: 'GreatVibes.ttf' },
        'Druk Wide': { file: 'Oswald-Bold.TTF', status: 'THIẾU' },
        'Old Face': { file: 'OldFace.woff', status: 'THIẾU' },
      }),
    );
    expect(khoFontSubstituteNote(name)).toBe(note);
  });
});

describe('store fonts', () => {
  it('serves the names no folder has once the catalogue is set, and a store substitute still counts as missing', async () => {
    const own = `Vibes ${tag}`;
    const stand = `Druk ${tag}`;
    serveStoreFonts();
    const index = [indexEntry('Lora')];
    host.handle('load_fonts', () => []);
    // Without a catalogue the store is not asked.
    await ensureFonts([own], index);
    expect(dataCalls()).toEqual([]);

    setKhoFontCatalog(
      catalogOf({ [own]: { file: `${tag}-Vibes.ttf` }, [stand]: { file: `${tag}-Oswald.ttf`, status: 'THIẾU' } }),
    );
    await ensureFonts([own, stand, 'Lora'], index);
    expect(dataCalls()).toEqual([`${tag}-Vibes.ttf`, `${tag}-Oswald.ttf`]);
    expect(faces.sourcesOf(own)).toEqual([`url("${uriOf(`${tag}-Vibes.ttf`)}")`]);
    expect(khoFontLoaded(stand)).toBe(true);
    expect(khoFontExact(own)).toBe(true);
    expect(missingAmong([own, stand], index)).toEqual([stand]);
    // Sorted by family: "Druk" before "Vibes".
    expect(useFonts.getState().fonts.map((f) => [f.family, f.file, f.postscript])).toEqual([
      [stand, `${tag}-Oswald.ttf`, undefined],
      [own, `${tag}-Vibes.ttf`, undefined],
    ]);
  });

  it('asks nothing while the store is switched off', async () => {
    setKhoFontCatalog(catalogOf({ [`Off ${tag}`]: { file: `${tag}.ttf` } }));
    setKhoEnabled(false);
    await khoFontProvider([`Off ${tag}`]);
    expect(host.calls).toEqual([]);
  });

  it('fetches a store file once for all its names, also when asked again while it loads', async () => {
    const file = `${tag}-Shared.ttf`;
    const pending = deferred<string>();
    host.handle('kho_font_data', () => pending.promise);
    const first = loadKhoFont(file, [
      { name: `A ${tag}`, exact: true },
      { name: `B ${tag}`, exact: false },
    ]);
    const second = loadKhoFont(file, [{ name: `C ${tag}`, exact: true }]);
    pending.resolve(uriOf(file));
    const [a, b] = await Promise.all([first, second]);
    expect(a).toEqual({ family: `A ${tag}`, dataUri: uriOf(file), hasVietnamese: true, file });
    expect(b).toBe(a);
    expect(dataCalls()).toEqual([file]);
    expect(registeredFacesOf(`A ${tag}`)).toHaveLength(1);
    expect(registeredFacesOf(`B ${tag}`)).toHaveLength(1);
    expect([khoFontExact(`A ${tag}`), khoFontExact(`B ${tag}`)]).toEqual([true, false]);
  });

  it('downloads at most four files at a time, a batch after the one before', async () => {
    const names = Array.from({ length: 9 }, (_, i) => `Batch${i} ${tag}`);
    setKhoFontCatalog(catalogOf(Object.fromEntries(names.map((n, i) => [n, { file: `${tag}-${i}.ttf` }]))));
    const waiting: { file: string; answer: ReturnType<typeof deferred<string>> }[] = [];
    host.handle('kho_font_data', ({ file }) => {
      const answer = deferred<string>();
      waiting.push({ file, answer });
      return answer.promise;
    });
    const done = khoFontProvider(names);
    const settle = async () => {
      for (let i = 0; i < 10; i += 1) await Promise.resolve();
    };
    const started: number[] = [];
    for (let batch = 0; batch < 3; batch += 1) {
      await settle();
      started.push(waiting.length);
      // Three of the batch finished: the next does not start before the last one.
      const open = waiting.splice(0);
      for (const w of open.slice(1)) w.answer.resolve(uriOf(w.file));
      await settle();
      expect(waiting).toEqual([]);
      open[0].answer.resolve(uriOf(open[0].file));
    }
    await done;
    expect(started).toEqual([4, 4, 1]);
    expect(dataCalls()).toEqual(names.map((_, i) => `${tag}-${i}.ttf`));
    expect(useFonts.getState().fonts).toHaveLength(9);
  });

  it.each([
    ['a daily limit', 'KHO_QUOTA', 'Hôm nay đã tải nhiều font — một số chữ dùng font thay thế đến ngày mai.', 1],
    ['a missing file', 'NOT_FOUND', null, 1],
    ['no connection, tried again on the next need', 'OFFLINE', null, 2],
  ])('a failed fetch costs only its own file: %s', async (_, code, notice, asks) => {
    const bad = `Bad ${tag}`;
    const good = `Good ${tag}`;
    setKhoFontCatalog(catalogOf({ [bad]: { file: `${tag}-bad.ttf` }, [good]: { file: `${tag}-good.ttf` } }));
    serveStoreFonts({ [`${tag}-bad.ttf`]: code });
    await khoFontProvider([bad, good]);
    expect(useKhoNotice.getState().text).toBe(notice);
    expect(khoFontLoaded(good)).toBe(true);
    expect(khoFontLoaded(bad)).toBe(false);
    expect(useFonts.getState().fonts.map((f) => f.family)).toEqual([good]);
    await khoFontProvider([bad]);
    expect(dataCalls().filter((f) => f === `${tag}-bad.ttf`)).toHaveLength(asks);
  });

  it('counts data that loads as no font as a failure of that file, not asked again', async () => {
    const name = `Damaged ${tag}`;
    setKhoFontCatalog(catalogOf({ [name]: { file: `${tag}-damaged.ttf` } }));
    host.handle('kho_font_data', () => DAMAGED);
    expect(await loadKhoFont(`${tag}-damaged.ttf`, [{ name, exact: true }])).toBeNull();
    await khoFontProvider([name]);
    expect(dataCalls()).toEqual([`${tag}-damaged.ttf`]);
    expect(khoFontLoaded(name)).toBe(false);
    expect(useFonts.getState().fonts).toEqual([]);
  });
});

describe('refreshing the store fonts', () => {
  function openAlbumWithFont(font: string) {
    registerFixtureTemplate({ id: `tpl-${tag}`, texts: [{ x: 0, y: 0, w: 1, h: 1, font }] } as never);
    useAlbum.setState({ spreads: [testSpread(`sp_${tag}`, { templateId: `tpl-${tag}` })] });
    useFonts.setState({ index: [indexEntry('Lora')], fonts: [] });
    host.handle('load_fonts', () => []);
  }

  it('reads the catalogue, reads it again after a sync that changed it, and loads the album store fonts', async () => {
    const name = `Album ${tag}`;
    openAlbumWithFont(name);
    const catalogs = [null, catalogOf({ [name]: { file: `${tag}-album.ttf` } })];
    host.handle('kho_font_catalog', () => catalogs.shift());
    host.handle('kho_sync', ({ kind }) => ({ version: '2', changed: kind === 'font', count: 1 }));
    serveStoreFonts();
    await refreshKhoFonts();
    expect(host.calls.map((c) => c.cmd).filter((c) => c.startsWith('kho_'))).toEqual([
      'kho_font_catalog',
      'kho_sync',
      'kho_font_catalog',
      'kho_font_data',
    ]);
    expect(khoFontLoaded(name)).toBe(true);
  });

  it.each([
    ['keeps the catalogue read before a sync that fails', () => Promise.reject(new Error('OFFLINE')), 1],
    ['reads once when the sync changed nothing', async () => ({ version: '1', changed: false, count: 1 }), 1],
  ])('%s', async (_, sync, reads) => {
    const name = `Kept ${tag}`;
    openAlbumWithFont(name);
    host.handle('kho_font_catalog', () => catalogOf({ [name]: { file: `${tag}-kept.ttf` } }));
    host.handle('kho_sync', sync);
    serveStoreFonts();
    await refreshKhoFonts();
    expect(host.calls.filter((c) => c.cmd === 'kho_font_catalog')).toHaveLength(reads);
    expect(dataCalls()).toEqual([`${tag}-kept.ttf`]);
  });

  it('loads nothing when no catalogue can be read, nor while the store is switched off', async () => {
    const name = `None ${tag}`;
    openAlbumWithFont(name);
    host.handle('kho_font_catalog', () => {
      throw new Error('KHO_DISK: full');
    });
    host.handle('kho_sync', () => {
      throw new Error('OFFLINE');
    });
    await refreshKhoFonts();
    expect(khoFontFile(name)).toBeNull();
    expect(dataCalls()).toEqual([]);

    host.calls.length = 0;
    setKhoEnabled(false);
    await refreshKhoFonts();
    expect(host.calls).toEqual([]);
  });
});
