// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../album/catalog', () => import('../album/testCatalog'));
import { registerFixtureTemplate, clearFixtureTemplates } from '../album/testCatalog';
import { useAlbum } from '../album/store';
import { testSpread } from '../album/testSpreads';
import type { AddedText } from '../album/model';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import type { LoadedFont, ScannedFont } from '../shared/fontCommands';
import { registerFontAliases, registeredFacesOf, khoFontLoaded, registerKhoFont } from '../shared/fontFaces';
import { addUserFontFolder, removeUserFontFolder, useFonts, userFontFolders } from '../shared/fontStore';
import { clearLibraryTemplates, registerLibraryTemplate, type Template } from '../templates';
import {
  albumFontNames,
  ensureAlbumFonts,
  ensureFonts,
  ensureTemplateFonts,
  familyOfFont,
  isFontMissing,
  loadSystemFonts,
  missingAmong,
  neededFontNames,
  reindexFonts,
  setKhoFontProvider,
  stylesOfFamily,
  systemFontDirs,
} from './fonts';
import { findSubstitute, fontLookup, guessFontClass, substituteCandidates } from './fontSubstitutes';
import { useTypos, type LibraryTypo } from './libraryItems';
import { DAMAGED, installFakeFontFaces } from './testFontFaces';

let host: MemoryHost;
let faces: ReturnType<typeof installFakeFontFaces>;

const entry = (family: string, postscript: string, path = `/fonts/${postscript}.ttf`): ScannedFont => ({
  family,
  postscript,
  path,
  hasVietnamese: true,
});
const uriOf = (path: string) => `data:font/ttf;base64,${btoa(path)}`;
const assetOf = (path: string) => `url("asset://localhost${path}")`;
const loaded = (path: string, family: string, postscript: string): LoadedFont => ({
  family,
  postscript,
  dataUri: uriOf(path),
  hasVietnamese: true,
  file: path.split('/').pop()!,
});

// The program's font commands over an in-memory disk: folder -> entries, and files that cannot be read.
function serveFonts(folders: Record<string, ScannedFont[]>, unreadable: string[] = [], damaged: string[] = []) {
  const byPath = new Map(Object.values(folders).flatMap((list) => list.map((e) => [e.path, e] as const)));
  host.handle('plugin:path|resolve_directory', ({ directory }) => (directory === 'home' ? '/home/u' : '/home/u/.data'));
  host.handle('scan_font_folder', ({ path }) => {
    if (!folders[path]) throw new Error(`Không phải thư mục: ${path}`);
    return folders[path];
  });
  host.handle('load_fonts', ({ paths }) =>
    (paths as string[]).map((p) => {
      if (unreadable.includes(p)) throw new Error(`${p}: No such file or directory (os error 2)`);
      const e = byPath.get(p)!;
      const font = loaded(p, e.family, e.postscript);
      return damaged.includes(p) ? { ...font, dataUri: DAMAGED } : font;
    }),
  );
}
const loadCalls = () => host.calls.filter((c) => c.cmd === 'load_fonts').map((c) => c.args.paths as string[]);

const template = (id: string, fonts: string[]): Template =>
  ({
    id,
    size: '*',
    name: id,
    ratioWH: 1,
    slots: [],
    texts: fonts.map((font) => ({ x: 0, y: 0, w: 1, h: 1, font })),
    elements: [],
    slotCount: 0,
  }) as unknown as Template;

beforeEach(() => {
  host = installMemoryHost();
  host.reset();
  faces = installFakeFontFaces();
  clearLibraryTemplates();
  clearFixtureTemplates();
  localStorage.clear();
  useFonts.setState({ index: [], fonts: [] });
  setKhoFontProvider(null);
  useTypos.setState({ typos: [] });
  Object.defineProperty(navigator, 'platform', { value: 'Linux x86_64', configurable: true });
});

describe('substitutes', () => {
  it.each([
    ['Great Vibes Pro', 'script'],
    ['VL Druk Medium', 'condensed'],
    ['FZ Kai', 'cjkSerif'],
    ['DFYuan', 'cjkSans'],
    ['fzLanTing', 'cjkSans'],
    ['Nanum Pen', 'korean'],
    ['Gothic A1 KR', 'korean'],
    ['Open Sans', 'sans'],
    ['Display Sans', 'sans'],
    ['Bodoni 72', 'display'],
    ['Foo', 'serif'],
  ])('puts %s in the %s class', (name, cls) => {
    expect(guessFontClass(name)).toBe(cls);
  });

  it('tries a known font preferred families first, then its class, never itself', () => {
    expect(substituteCandidates('VL Druk Medium').slice(0, 4)).toEqual([
      'Anton',
      'Oswald',
      'Barlow Condensed',
      'Archivo Narrow',
    ]);
    expect(substituteCandidates('EB Garamond')).not.toContain('EB Garamond');
    expect(substituteCandidates('Antiqua Std Medium').slice(0, 3)).toEqual([
      'EB Garamond',
      'Crimson Pro',
      'Cormorant Garamond',
    ]);
    expect(substituteCandidates('---')).toEqual([]);
  });

  it('gives a name found nowhere the first indexed family of its class, once per page load', () => {
    const lookup = fontLookup([entry('Oswald', 'Oswald-Regular'), entry('Anton', 'Anton-Regular')]);
    expect(findSubstitute('VL Druk Medium', lookup)).toBe('/fonts/Anton-Regular.ttf');
    expect(findSubstitute('vl-druk medium', lookup)).toBeUndefined();
    expect(findSubstitute('Foo Unindexed', fontLookup([]))).toBeUndefined();
  });

  it('finds files by exact name first, then by font key, PostScript names before families', () => {
    const lookup = fontLookup([
      entry('Playfair Display', 'PlayfairDisplay-Regular', '/a.ttf'),
      entry('Playfair-Display', 'Other', '/b.ttf'),
    ]);
    expect(lookup('Playfair-Display')).toBe('/b.ttf');
    expect(lookup('playfair display')).toBe('/a.ttf');
    expect(lookup('PlayfairDisplay-Regular')).toBe('/a.ttf');
    expect(lookup('Missing')).toBeUndefined();
  });

  it('gives a family name the regular style of the family, wherever it is listed', () => {
    const lookup = fontLookup([
      entry('EB Garamond 12', 'EBGaramond12-Bold', '/bold.otf'),
      entry('EB Garamond 12', 'EBGaramond12-Italic', '/italic.otf'),
      entry('EB Garamond 12', 'EBGaramond12-Regular', '/regular.otf'),
      entry('Solo', 'Solo-Black', '/solo.otf'),
    ]);
    expect(lookup('EB Garamond 12')).toBe('/regular.otf');
    expect(lookup('EBGaramond12-Bold')).toBe('/bold.otf');
    expect(lookup('Solo')).toBe('/solo.otf');
  });
});

describe('registration', () => {
  // A loaded font under its family and PostScript name.
  const register = (font: LoadedFont) => registerFontAliases(font.dataUri, [font.family, font.postscript ?? '']);

  it('registers a loaded font under its family and PostScript name, skipping a face that fails', async () => {
    await register(loaded('/x.ttf', 'Reg One', 'RegOne-Bold'));
    expect(faces.families()).toEqual(['Reg One', 'RegOne-Bold']);
    await register({ ...loaded('/y.ttf', 'Reg Broken', 'RegBroken'), dataUri: DAMAGED });
    expect(faces.families()).toEqual(['Reg One', 'RegOne-Bold']);
    expect(registeredFacesOf('reg-one')).toHaveLength(1);
  });

  it('lets a store font replace local faces of its name, and local fonts never replace it', async () => {
    await register(loaded('/local.ttf', 'Great Vibes Test', 'GreatVibesTest'));
    await registerKhoFont(uriOf('/store.ttf'), [{ name: 'Great Vibes Test', exact: true }]);
    expect(faces.sourcesOf('Great Vibes Test')).toEqual([`url("${uriOf('/store.ttf')}")`]);
    expect(khoFontLoaded('great-vibes-test')).toBe(true);
    await register(loaded('/again.ttf', 'Great Vibes Test', 'GreatVibesTest'));
    expect(faces.sourcesOf('Great Vibes Test')).toEqual([`url("${uriOf('/store.ttf')}")`]);
  });
});

describe('loading', () => {
  it('answers the system folders of Linux, then scans them and the user folders, dropping repeated paths', async () => {
    const shared = entry('Shared', 'Shared', '/usr/share/fonts/s.ttf');
    serveFonts({
      '/usr/share/fonts': [shared, entry('Sys', 'Sys', '/usr/share/fonts/sys.ttf')],
      '/home/u/.fonts': [entry('Mine', 'Mine', '/home/u/.fonts/m.ttf')],
      '/work/fonts': [shared],
    });
    expect(await systemFontDirs()).toEqual([
      '/usr/share/fonts',
      '/usr/local/share/fonts',
      '/home/u/.local/share/fonts',
      '/home/u/.fonts',
    ]);
    addUserFontFolder('/work/fonts');
    addUserFontFolder('/work/fonts');
    expect(userFontFolders()).toEqual(['/work/fonts']);
    const result = await loadSystemFonts();
    expect(result.entries.map((e) => e.family)).toEqual(['Shared', 'Sys', 'Mine']);
    expect(result.loaded).toEqual([]);
    removeUserFontFolder('/work/fonts');
    expect(userFontFolders()).toEqual([]);
  });

  it('counts the fonts of typo texts and their runs among the needed names and loads their files', async () => {
    serveFonts({ '/usr/share/fonts': [entry('Typo Serif', 'TypoSerif'), entry('Typo Run', 'TypoRun')] });
    registerLibraryTemplate(template('t-typo', ['Typo Serif']));
    const typo = {
      id: 'Cards/wed',
      texts: [{ font: 'Typo Serif', runs: [{ text: 'x', font: 'Typo Run' }, null] }, 'not a text'],
    } as unknown as LibraryTypo;
    useTypos.setState({ typos: [typo] });
    expect([...neededFontNames()].sort()).toEqual(['Typo Run', 'Typo Serif']);
    expect(missingAmong(neededFontNames(), [entry('Typo Serif', 'TypoSerif')])).toEqual(['Typo Run']);
    const result = await loadSystemFonts();
    expect(result.loaded.map((f) => f.family)).toEqual(['Typo Serif', 'Typo Run']);
    expect(faces.sourcesOf('Typo Run')).toEqual([assetOf('/fonts/TypoRun.ttf')]);
  });

  it('loads each needed file once and registers it under every name that led to it', async () => {
    serveFonts({ '/usr/share/fonts': [entry('Playfair Display', 'PlayfairDisplay-Regular')] });
    registerLibraryTemplate(template('t1', ['Playfair-Display', 'Playfair Display']));
    expect(await reindexFonts()).toBe(1);
    // Local files reach the engine by their asset address: nothing goes through load_fonts.
    expect(loadCalls()).toEqual([]);
    expect(faces.families().sort()).toEqual(['Playfair Display', 'Playfair-Display', 'PlayfairDisplay-Regular']);
    expect(new Set([...faces.added].map((f) => f.source))).toEqual(
      new Set([assetOf('/fonts/PlayfairDisplay-Regular.ttf')]),
    );
    expect(useFonts.getState().fonts.map((f) => f.family)).toEqual(['Playfair Display']);
  });

  it('reads a file the engine cannot load by its address through load_fonts, and skips one that fails both', async () => {
    serveFonts(
      {
        '/usr/share/fonts': [
          entry('Good One', 'GoodOne'),
          entry('Refused One', 'RefusedOne'),
          entry('Gone One', 'GoneOne'),
        ],
      },
      ['/fonts/GoneOne.ttf'],
    );
    faces.refuse('asset://localhost/fonts/RefusedOne.ttf');
    faces.refuse('asset://localhost/fonts/GoneOne.ttf');
    registerLibraryTemplate(template('t2', ['Good One', 'Refused One', 'Gone One']));
    const result = await loadSystemFonts();
    expect(result.entries).toHaveLength(3);
    expect(result.loaded.map((f) => [f.family, f.dataUri])).toEqual([
      ['Good One', 'asset://localhost/fonts/GoodOne.ttf'],
      ['Refused One', uriOf('/fonts/RefusedOne.ttf')],
    ]);
    expect(loadCalls()).toEqual([['/fonts/RefusedOne.ttf'], ['/fonts/GoneOne.ttf']]);
    expect(faces.sourcesOf('Refused One')).toEqual([`url("${uriOf('/fonts/RefusedOne.ttf')}")`]);
    expect(faces.sourcesOf('Gone One')).toEqual([]);
  });

  it('ensures a spread fonts, with a substitute for a name found nowhere, and asks the store for what is not local', async () => {
    const index = [entry('Oswald', 'Oswald-Regular'), entry('Lora', 'Lora-Regular')];
    serveFonts({ '/usr/share/fonts': index });
    const provider = vi.fn(async () => {});
    setKhoFontProvider(provider);
    const fonts = await ensureFonts(['Lora', 'Druk Wide Test', ''], index);
    expect(provider).toHaveBeenCalledWith(['Druk Wide Test']);
    expect(fonts.map((f) => f.family)).toEqual(['Lora', 'Oswald']);
    expect(faces.sourcesOf('Druk Wide Test')).toEqual([assetOf('/fonts/Oswald-Regular.ttf')]);
    expect(useFonts.getState().fonts).toEqual([]);
  });

  it("lays the texts out again once a template's fonts are registered, calling none missing meanwhile", async () => {
    const index = [entry('Lora', 'Lora-Regular')];
    serveFonts({ '/usr/share/fonts': index });
    useFonts.setState({ index, measured: 1, measuring: 0 });
    const seen: [number, number, string[]][] = [];
    const stop = useFonts.subscribe((s) => seen.push([s.measured, s.measuring, faces.families()]));
    await ensureTemplateFonts(template('t3', ['Lora']));
    stop();
    expect(seen.at(0)).toEqual([1, 1, []]);
    expect(seen.at(-1)).toEqual([2, 0, ['Lora', 'Lora-Regular']]);
  });

  it('does nothing, the store included, while the index is empty', async () => {
    const provider = vi.fn(async () => {});
    setKhoFontProvider(provider);
    expect(await ensureFonts(['Lora'], [])).toEqual([]);
    await ensureTemplateFonts(template('t3', ['Lora']));
    await ensureAlbumFonts();
    expect(provider).not.toHaveBeenCalled();
    expect(host.calls).toEqual([]);
  });

  it('ensures the open album fonts: edited template texts, added texts, skipping fonts already loaded', async () => {
    const index = [entry('Alpha Serif', 'AlphaSerif'), entry('Beta Sans', 'BetaSans'), entry('Gamma', 'Gamma')];
    serveFonts({ '/usr/share/fonts': index });
    registerFixtureTemplate({
      id: 'tpl',
      texts: [
        { x: 0, y: 0, w: 1, h: 1, font: 'Alpha Serif' },
        { x: 0, y: 0, w: 1, h: 1, font: 'Unused' },
      ],
    } as never);
    const added = { id: 'at_1', font: 'Beta Sans', runs: [{ text: 'x', font: 'Gamma' }] } as AddedText;
    useAlbum.setState({
      spreads: [testSpread('sp_1', { templateId: 'tpl', textEdits: { 1: { font: 'Gamma' } }, addedTexts: [added] })],
    });
    expect([...albumFontNames()].sort()).toEqual(['Alpha Serif', 'Beta Sans', 'Gamma']);
    useFonts.setState({ index, fonts: [loaded('/fonts/Gamma.ttf', 'Gamma', 'Gamma')] });
    await ensureAlbumFonts();
    expect(faces.families().sort()).toEqual(['Alpha Serif', 'AlphaSerif', 'Beta Sans', 'BetaSans']);
    expect(faces.sourcesOf('Beta Sans')).toEqual([assetOf('/fonts/BetaSans.ttf')]);
    expect(useFonts.getState().fonts.map((f) => f.family)).toEqual(['Alpha Serif', 'Beta Sans', 'Gamma']);
    expect(missingAmong(['Alpha Serif', 'Nowhere', 'Nowhere', ''], index)).toEqual(['Nowhere']);
  });
});

describe('names and styles', () => {
  // One rule for the canvas and the print: family or PostScript name, by font key.
  it.each([
    ['the exact family', 'Alpha Serif', false],
    ['the family in other letter case', 'alpha  serif', false],
    ['the PostScript name', 'AlphaSerif-Regular', false],
    ['a name found nowhere', 'Nowhere', true],
    ['no name', undefined, false],
  ])('%s: missing is %s', (_, name, missing) => {
    expect(isFontMissing(name, [entry('Alpha Serif', 'AlphaSerif-Regular')])).toBe(missing);
  });

  it('counts nothing missing while the index is still empty', () => {
    expect(isFontMissing('Alpha Serif', [])).toBe(false);
  });

  it('orders the styles of a family Regular first, then by label', () => {
    const index = [
      entry('Montserrat', 'Montserrat-Bold'),
      entry('Montserrat', 'Montserrat-SemiBold'),
      entry('Montserrat', 'Montserrat-Regular'),
      entry('Other', 'Other-Bold'),
    ];
    expect(stylesOfFamily('montserrat', index).map((s) => s.label)).toEqual(['Regular', 'Bold', 'Semi Bold']);
    expect(familyOfFont('Montserrat-SemiBold', index)).toBe('Montserrat');
    expect(familyOfFont('Unknown', index)).toBe('Unknown');
    expect(familyOfFont('', index)).toBe('');
  });
});
