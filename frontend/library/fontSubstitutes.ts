// Finding a font file for a name, and a substitute of the same style class for
// a name that no file carries.

import type { ScannedFont } from '../shared/fontCommands';
import { fontKey, substituteKey } from '../shared/fontKeys';

type FontClass = 'script' | 'serif' | 'display' | 'sans' | 'condensed' | 'cjkSerif' | 'cjkSans' | 'korean';

/** The families tried for a name of each class, in order. */
const FALLBACK_FAMILIES: Record<FontClass, readonly string[]> = {
  script: [
    'Great Vibes',
    'Pinyon Script',
    'Ms Madi',
    'Allura',
    'Segoe Script',
    'Gabriola',
    'Monotype Corsiva',
    'Snell Roundhand',
    'Apple Chancery',
  ],
  serif: [
    'EB Garamond',
    'Cormorant Garamond',
    'Playfair Display',
    'Cambria',
    'Georgia',
    'Times New Roman',
    'Baskerville',
    'Times',
  ],
  display: ['Playfair Display', 'Cormorant Garamond', 'Bodoni Moda', 'Fraunces', 'Didot', 'Georgia', 'Cambria'],
  sans: ['Be Vietnam Pro', 'Montserrat', 'Inter', 'Segoe UI', 'Arial', 'Helvetica Neue', 'Helvetica'],
  condensed: [
    'Oswald',
    'Barlow Condensed',
    'Archivo Narrow',
    'Bahnschrift',
    'Arial Narrow',
    'Impact',
    'Avenir Next Condensed',
  ],
  cjkSerif: ['Noto Serif SC', 'Source Han Serif SC', 'SimSun', 'NSimSun', 'Songti SC', 'STSong'],
  cjkSans: ['Noto Sans SC', 'Source Han Sans SC', 'Microsoft YaHei', 'DengXian', 'PingFang SC', 'Heiti SC'],
  korean: ['Nanum Myeongjo', 'NanumMyeongjoOTF', 'Noto Serif KR', 'Batang', 'AppleMyungjo', 'Malgun Gothic'],
};

interface KnownFont {
  cls: FontClass;
  prefer: readonly string[];
}

// Fonts that album templates name, by substitute key: their class and the families that stand in best.
const known = (cls: FontClass, rows: Record<string, readonly string[]>) =>
  Object.entries(rows).map(([key, prefer]): [string, KnownFont] => [key, { cls, prefer }]);

const KNOWN_FONTS: ReadonlyMap<string, KnownFont> = new Map([
  ...known('script', {
    haikusscriptver06: ['Dancing Script'],
    vntheantterregular: ['Great Vibes'],
    vnantonyscript: ['Great Vibes', 'Allura'],
    edwardianscraltitctt: ['Pinyon Script', 'Great Vibes'],
    svnathena: ['Ms Madi', 'Allison'],
    astonscript: ['Great Vibes', 'Pinyon Script'],
    cursiveelegantnormal: ['Great Vibes', 'Pinyon Script'],
    kdsulee: ['Ms Madi', 'Allison'],
    nvndesirebasic: ['Pinyon Script'],
    fzclairepalmerscript: ['Great Vibes', 'Ms Madi'],
    nauticaregular: ['Pinyon Script', 'Great Vibes'],
    thjalliyatwo: ['Ms Madi', 'Mea Culpa'],
    '1ftvphotographsignature': ['Ms Madi', 'Mea Culpa'],
    kdweddingdress: ['Great Vibes'],
  }),
  ...known('serif', {
    timesroman: ['Tinos', 'Times New Roman'],
    vltimesnewromanpsmt: ['Tinos', 'Times New Roman'],
    '066cai978': [],
    '063cai978': [],
    '773cai978': [],
    antiquastdmedium: ['EB Garamond', 'Crimson Pro'],
    minionconceptromandisplay: ['Crimson Pro', 'EB Garamond'],
    minionconceptromandisplaymedium: ['Crimson Pro', 'EB Garamond'],
    hp223normal: [],
    '00209': [],
  }),
  ...known('display', {
    vldreamcottageregular: ['Playfair Display'],
    fzqeraldin: ['Playfair Display'],
    lfmigraregular: ['Fraunces'],
    kdvalery: ['Playfair Display'],
    reinaneuecapitalsextltita: ['Cormorant Garamond'],
    didotlhboldosf: ['Bodoni Moda', 'GFS Didot', 'Didot'],
    icielloveregular: ['Playfair Display SC', 'Playfair Display'],
    madebonvoyage: ['Cormorant', 'Playfair Display'],
    arponathin: ['Fraunces'],
    aramezaregular: ['Cormorant'],
    '1ftvdexurita': ['Fraunces', 'Playfair Display'],
    vldincyregular: ['Bodoni Moda', 'Playfair Display'],
    vlkimberlieregular: ['Cormorant Garamond'],
    '1ftvblushingrose': ['Playfair Display', 'Cormorant'],
    kdhuees: ['Fraunces', 'Playfair Display'],
    nvnmonestathin: ['Fraunces'],
    fzdigestiveone: [],
    aiveritasblack: [],
  }),
  ...known('sans', {
    '1ftvhumanist777': ['Source Sans 3'],
    avertastdcythin: ['Plus Jakarta Sans', 'Figtree'],
    avertastdcylight: ['Plus Jakarta Sans', 'Figtree'],
    avertastdcysemibold: ['Plus Jakarta Sans', 'Figtree'],
    avertastdcyextrabold: ['Plus Jakarta Sans', 'Figtree'],
    vlmontecatiniproampiolight: ['Josefin Sans'],
    vlmontecatiniprolargolight: ['Josefin Sans', 'Poiret One'],
    '1ftvnexaheavy': ['Montserrat'],
    nvnsofiaproextralight: ['Plus Jakarta Sans', 'Nunito Sans'],
    acuminconceptregular: ['Archivo', 'Inter'],
    vlmonumentextendedregular: ['Unbounded'],
    '1ftvmograph': ['Be Vietnam Pro'],
    segoeuivariablelightsmall: ['Selawik', 'Segoe UI'],
    futurandmedium: ['Jost', 'League Spartan'],
    vlgilroymedium: ['Be Vietnam Pro', 'Outfit'],
    '1ftvunineueregular': ['Montserrat', 'Nunito Sans'],
    airbnbcerealapplight: ['Be Vietnam Pro', 'DM Sans'],
    bentonsansregular: ['Libre Franklin', 'Public Sans'],
  }),
  ...known('condensed', {
    bahnschriftlightcondensed: ['Barlow Condensed'],
    akzidenzgroteskbqxbdcndalt: ['Archivo ExtraCondensed', 'Roboto Condensed'],
    vldrukmedium: ['Anton', 'Oswald'],
    franklingothicltbookxcmpr: ['Oswald', 'League Gothic'],
  }),
  ...known('cjkSerif', {
    nansong: [],
    jqbiaosongjt: [],
    jzhidiansong: [],
    rssong2: [],
    adobekaitistdregular: ['LXGW WenKai', 'KaiTi', 'STKaiti'],
  }),
  ...known('cjkSans', {
    alibabapuhuitib: [],
    byjossqdmfinbeijing: [],
    fzltxhk: [],
    fzdhtjwgb10: [],
    ctxiyuansj: ['Resource Han Rounded'],
    dfyuanlightgb: ['Resource Han Rounded'],
    dfyuanlighthk: ['Resource Han Rounded'],
    nanliheieurostile: ['Michroma'],
  }),
  ...known('korean', {
    nanummyeongjootf: ['Nanum Myeongjo'],
    nanummyeongjootfbold: ['NanumMyeongjoBold', 'Nanum Myeongjo'],
    nanummyeongjootfextrabold: ['NanumMyeongjoExtraBold', 'Nanum Myeongjo'],
    nanummyeongjootfyethangul: ['Nanum Myeongjo'],
  }),
]);

// The first pattern found anywhere in the lower-cased name decides the class.
const CLASS_PATTERNS: readonly [RegExp, FontClass][] = [
  [/script|signature|sign|hand|brush|callig|love|wedding|vibes|autograph/, 'script'],
  [/cond|cmpr|compress|narrow|druk|oswald|impact/, 'condensed'],
  [/song|ming|kai|biao/, 'cjkSerif'],
  [/hei|yuan|^fz|^df|--gb|gbk/, 'cjkSans'],
  [/myeongjo|batang|nanum|gothic.*kr/, 'korean'],
  [/sans|grotesk|grotesque|gothic|helvetica|arial|gilroy|avenir|futura|inter|display\s*sans/, 'sans'],
  [/didot|bodoni|display/, 'display'],
];

/** @internal Read by tests. */
export function guessFontClass(name: string): FontClass {
  const lower = name.toLowerCase();
  for (const [pattern, cls] of CLASS_PATTERNS) if (pattern.test(lower)) return cls;
  return 'serif';
}

/** The families to try for a name found nowhere, best first. */
/** @internal Read by tests. */
export function substituteCandidates(name: string): string[] {
  const key = substituteKey(name);
  if (!key) return [];
  const row = KNOWN_FONTS.get(key);
  const cls = row?.cls ?? guessFontClass(name);
  const out: string[] = [];
  for (const family of [...(row?.prefer ?? []), ...FALLBACK_FAMILIES[cls]]) {
    if (substituteKey(family) !== key && !out.includes(family)) out.push(family);
  }
  return out;
}

/** A name's file: exactly as written, else by font key; undefined when no scanned font has it. */
export type FontLookup = (name: string) => string | undefined;

const EDGE = /^[\s\-_.]+/;

/** The style part of a font name within its family: "Montserrat-SemiBold" in Montserrat is "Semi Bold". */
export function styleLabel(name: string, family: string): string {
  const rest = fontKey(name).replace(fontKey(family), '').replace(EDGE, '');
  if (!rest) return 'Regular';
  const tail = name
    .slice(name.length - rest.length)
    .replace(EDGE, '')
    .replace(/([a-z])(?=[A-Z])/g, '$1 ');
  return tail || 'Regular';
}

const isRegular = (entry: ScannedFont) => styleLabel(entry.postscript || entry.family, entry.family) === 'Regular';

// Names to paths, the first path of each name winning. Every PostScript name comes before the
// families, and a family goes to its regular style when it has one: a family's files are listed
// Bold, Italic, Regular by name, and a text set in the family must not come out bold.
function firstPaths(entries: readonly ScannedFont[], nameKey: (name: string) => string): Map<string, string> {
  const map = new Map<string, string>();
  const put = (name: string, path: string) => {
    const k = nameKey(name);
    if (name && !map.has(k)) map.set(k, path);
  };
  for (const entry of entries) put(entry.postscript, entry.path);
  for (const entry of entries) if (isRegular(entry)) put(entry.family, entry.path);
  for (const entry of entries) put(entry.family, entry.path);
  return map;
}

export function keyLookup(entries: readonly ScannedFont[]): FontLookup {
  const byKey = firstPaths(entries, fontKey);
  return (name) => byKey.get(fontKey(name));
}

// Made once per index: the font picker asks for one font at a time as entries
// come into view, over an index of thousands of files.
const lookups = new WeakMap<readonly ScannedFont[], FontLookup>();

export function fontLookup(entries: readonly ScannedFont[]): FontLookup {
  let lookup = lookups.get(entries);
  if (!lookup) {
    const exact = firstPaths(entries, (name) => name);
    const byKey = keyLookup(entries);
    lookup = (name) => exact.get(name) ?? byKey(name);
    lookups.set(entries, lookup);
  }
  return lookup;
}

// Keys of names that got their substitute, for the page's lifetime: after that, their face is registered under the name itself.
const substituted = new Set<string>();

/** The path of the first candidate the lookup finds; each name gets a substitute once per page load. */
export function findSubstitute(name: string, lookup: FontLookup): string | undefined {
  const key = fontKey(name);
  if (substituted.has(key)) return undefined;
  for (const candidate of substituteCandidates(name)) {
    const path = lookup(candidate);
    if (path) {
      substituted.add(key);
      return path;
    }
  }
  return undefined;
}
