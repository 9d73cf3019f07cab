// The font picker's list: which fonts it offers, in which order, under which
// filter, and the starred fonts kept in page storage. Pure but for the storage.
import type { LoadedFont, ScannedFont } from '../../shared/fontCommands';
import { sortByName } from '../../shared/nameOrder';
import { readStoredJson, readStoredText, writeStoredJson, writeStoredText } from '../../shared/pageStorage';
import { collatorOnFirstUse } from '../../shared/collator';

/** @internal Read by tests. */
export const FAV_FONTS_KEY = 'folioforge2.favFonts';
/** @internal Read by tests. */
export const FAV_FONTS_SEEDED_KEY = 'folioforge2.favFontsSeeded';

// The fonts starred on a first start, in the order starred fonts sort by.
/** @internal Read by tests. */
export const FAVOURITE_FONT_SEED: readonly string[] = [
  'Gilroy-Regular',
  'DesirableCalligraphy',
  'Gilroy-Bold',
  'Gilroy-Light',
  'MyriadPro-Regular',
  'SVN-GothamBook',
  'Montserrat-Light',
  'ArsenicaTrial-LightItalic',
  'MADESAONARA',
  'MicrosoftYaHei',
  'Montserrat-Regular',
  'SFUFutura12',
  'Griffiths-Regular',
  'Didot',
  'FONTSPRINGDEMO-TheSeasonsItalic',
  'DarkerGrotesque-SemiBold',
  'Karlotte',
  'MicrosoftYaHei-Bold',
  'Winterlady',
  'Soligant',
  'Welliams',
  'CeremoniousOne',
  'MicrosoftYaHeiLight',
  'PlayfairDisplay-Regular',
  'Erangle-Regular',
  'Gangitem-Regular',
  'MADECanvas',
  'NomarkRegular',
  'AgathoRegular',
  'EdensorFree',
  'AireBoldStd',
  'Montserrat-Bold',
  'Arcon-Regular',
  'AstonScriptBold-Bold',
  'NewYork',
  'SVN-GothamBold',
  'BigCaslon-Medium',
  'iCielGotham-Medium',
  'FranklinGothic-Heavy',
  'Montserrat-Medium',
  'TheExcitedRegular',
  'Nebraska-Italic',
  '000CCDigitalDeliveryTeddyBear',
  'CopperplateGothic-Light',
  'SFUFutura07',
  'BellMT',
  'Chemre-Regular',
  'TheCastleElizah',
  'Avenir-Roman',
  'DPDidotHTF-MMedium',
  'SVN-MillerBanner',
  'AdobeSongStd-Light',
  'AmalfiCoast',
  'HelveticaCE-Bold',
  'MADESAONARA2',
  'SVN-Gotham',
];

// The starred fonts. Once per installation the seed joins what is stored; a
// stored value that is not JSON reads as the seed and is not overwritten.
export function loadStarredFonts(): string[] {
  const raw = readStoredText(FAV_FONTS_KEY);
  let stored: unknown = [];
  if (raw !== null) {
    stored = readStoredJson(FAV_FONTS_KEY);
    if (stored === undefined) return [...FAVOURITE_FONT_SEED];
  }
  const names = Array.isArray(stored) ? stored.filter((n): n is string => typeof n === 'string') : [];
  if (readStoredText(FAV_FONTS_SEEDED_KEY) !== null) return names;
  const seeded = [...names, ...FAVOURITE_FONT_SEED.filter((n) => !names.includes(n))];
  writeStoredJson(FAV_FONTS_KEY, seeded);
  writeStoredText(FAV_FONTS_SEEDED_KEY, '1');
  return seeded;
}

export const saveStarredFonts = (names: readonly string[]) => void writeStoredJson(FAV_FONTS_KEY, names);

type FontCategory = 'hand' | 'sans' | 'serif' | 'other';
export type FontFilter = 'all' | 'hand' | 'serif' | 'sans' | 'vi';

const HAND =
  /script|brush|\bhand|calligr|signature|cursive|\bwrite|dancing|sacramento|allura|vibes|pacifico|kalam|thuphap|thu phap|viet tay|hoa my|hoamy/i;
const SANS =
  /sans|grotesq|grotesk|gothic|helvetica|arial|roboto|\binter\b|futura|avenir|montserrat|gilroy|circular|\bneue\b|verdana|tahoma|calibri|khong chan/i;
const SERIF =
  /serif|times|garamond|georgia|playfair|didot|bodoni|baskerville|caslon|minion|\broman\b|cochin|trajan|co chan|cochan/i;

/** @internal Read by tests. */
export function fontCategoryOf(name: string): FontCategory {
  const n = name.toLowerCase();
  if (HAND.test(n)) return 'hand';
  if (SANS.test(n)) return 'sans';
  if (SERIF.test(n)) return 'serif';
  return 'other';
}

export interface FontEntry {
  name: string;
  missing: boolean;
  loaded: boolean;
  // The file to load the font from, for a font that is not loaded yet.
  path?: string;
  vietnamese: boolean;
}

/** @internal Read by tests. */
export interface FontSources {
  // The album's fonts that no scanned file has, and the picker's own value when none has it.
  missing: readonly string[];
  loaded: readonly Pick<LoadedFont, 'family'>[];
  index: readonly ScannedFont[];
}

// The offered fonts, each name once, in the order they are met before sorting.
// Indexed loops: the index holds thousands of fonts and this runs as the list opens.
/** @internal Read by tests. */
export function fontEntries({ missing, loaded, index }: FontSources): FontEntry[] {
  const vietnamese = new Set<string>();
  for (let i = 0; i < index.length; i++) if (index[i].hasVietnamese) vietnamese.add(index[i].family);
  const seen = new Set<string>();
  const out: FontEntry[] = [];
  const add = (e: FontEntry) => {
    if (!e.name || seen.has(e.name)) return;
    seen.add(e.name);
    out.push(e);
  };
  for (const name of missing) add({ name, missing: true, loaded: false, vietnamese: false });
  for (const f of loaded) add({ name: f.family, missing: false, loaded: true, vietnamese: vietnamese.has(f.family) });
  for (let i = 0; i < index.length; i++) {
    const f = index[i];
    if (!f.family || seen.has(f.family)) continue;
    seen.add(f.family);
    out.push({ name: f.family, missing: false, loaded: false, path: f.path, vietnamese: vietnamese.has(f.family) });
  }
  return out;
}

const collator = collatorOnFirstUse();

// Starred fonts first, by their place in the seed; then missing fonts; then by name.
// Each group is sorted on its own: the index holds thousands of names.
/** @internal Read by tests. */
export function sortFontEntries(entries: readonly FontEntry[], starred: ReadonlySet<string>): FontEntry[] {
  const seedPlace = new Map(FAVOURITE_FONT_SEED.map((n, i) => [n, i]));
  const rank = (e: FontEntry) => seedPlace.get(e.name) ?? FAVOURITE_FONT_SEED.length;
  const top: FontEntry[] = [];
  const missing: FontEntry[] = [];
  const rest: FontEntry[] = [];
  for (const e of entries) (starred.has(e.name) ? top : e.missing ? missing : rest).push(e);
  const byName = (a: FontEntry, b: FontEntry) => collator().compare(a.name, b.name);
  const byStar = (a: FontEntry, b: FontEntry) =>
    rank(a) - rank(b) || (a.missing !== b.missing ? (a.missing ? -1 : 1) : byName(a, b));
  const name = (e: FontEntry) => e.name;
  return [...top.sort(byStar), ...sortByName(missing, name, collator()), ...sortByName(rest, name, collator())];
}

// The sorted offer, kept while the fonts it lists stay the same: the list
// opens again and again over an index of thousands of fonts, and fonts load
// while it is open. A font that loads keeps its entry and its place (the
// rows read the loaded fonts from the store); only a family new to the list,
// or one gone from it, sorts it again.
let lastOffer: {
  index: readonly ScannedFont[];
  missing: string;
  starred: string;
  list: FontEntry[];
  // Made on the first load after the list: the list's names, and the families listed only because they were loaded.
  names?: ReadonlySet<string>;
  loadedOnly?: readonly string[];
} | null = null;

function keepsFamilies(offer: NonNullable<typeof lastOffer>, loaded: readonly Pick<LoadedFont, 'family'>[]): boolean {
  if (!offer.names) {
    offer.names = new Set(offer.list.map((e) => e.name));
    const fromIndex = new Set(offer.index.map((f) => f.family));
    offer.loadedOnly = offer.list.filter((e) => e.loaded && !fromIndex.has(e.name)).map((e) => e.name);
  }
  const families = new Set(loaded.map((f) => f.family));
  return (
    loaded.every((f) => !f.family || offer.names!.has(f.family)) && offer.loadedOnly!.every((n) => families.has(n))
  );
}

export function offeredFonts(
  index: readonly ScannedFont[],
  loaded: readonly Pick<LoadedFont, 'family'>[],
  missing: readonly string[],
  starred: readonly string[],
): FontEntry[] {
  const missingKey = missing.join('\n');
  const starredKey = starred.join('\n');
  const last = lastOffer;
  if (last && last.index === index && last.missing === missingKey && last.starred === starredKey) {
    if (keepsFamilies(last, loaded)) return last.list;
  }
  const list = sortFontEntries(fontEntries({ missing, loaded, index }), new Set(starred));
  lastOffer = { index, missing: missingKey, starred: starredKey, list };
  return list;
}

export interface FontQuery {
  starredOnly: boolean;
  filter: FontFilter;
  query: string;
}

export function filterFontEntries(
  entries: readonly FontEntry[],
  starred: ReadonlySet<string>,
  { starredOnly, filter, query }: FontQuery,
): FontEntry[] {
  const q = query.toLowerCase();
  return entries.filter(
    (e) =>
      (!starredOnly || starred.has(e.name)) &&
      (filter === 'all' || (filter === 'vi' ? e.vietnamese : fontCategoryOf(e.name) === filter)) &&
      (!q || e.name.toLowerCase().includes(q)),
  );
}

// The list mounts only the rows near its view, each of one height, so opening
// it over thousands of fonts costs a screenful of rows.
export const FONT_ROW_PX = 26;
// The list's height at most (textControls.css), taken before the list has a size.
const FONT_LIST_PX = 320;
// Rows mounted beyond each edge of the view, so that Tab and the arrow keys
// always find the next row before the list has scrolled.
const FONT_OVERSCAN = 6;

export interface RowWindow {
  first: number;
  // One past the last mounted row.
  end: number;
}

// The rows to mount for a list scrolled to `scrollTop` and `viewPx` high.
export function rowWindow(scrollTop: number, viewPx: number, total: number, overscan = FONT_OVERSCAN): RowWindow {
  const top = Math.max(0, Math.floor(scrollTop / FONT_ROW_PX));
  const shown = Math.ceil((viewPx > 0 ? viewPx : FONT_LIST_PX) / FONT_ROW_PX) + 1;
  const first = Math.max(0, Math.min(top, total) - overscan);
  return { first, end: Math.min(total, top + shown + overscan) };
}
