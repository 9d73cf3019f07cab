// The library panel's tabs and categories: which categories a tab offers, which
// one is shown when the user has not chosen one that exists, the items of a
// category, and how a category reads on its button. Plain functions of the
// lists, so the panel recomputes them on every render.
import type { DesignEntry } from '../shared/records';
import { categorySize, isCoverCat, isSinglePageSize, SOCIAL_ANY } from '../templates';

export type LibraryTabId = 'album' | 'typo' | 'element' | 'design' | 'mine';

// The labels are the product's own words and stay untranslated.
export const LIBRARY_TABS: readonly { id: LibraryTabId; label: string }[] = [
  { id: 'album', label: 'ALBUM' },
  { id: 'typo', label: 'TYPO' },
  { id: 'element', label: 'ELEMENT' },
  { id: 'design', label: 'TEMPLATE' },
  { id: 'mine', label: 'CREATIVE' },
];

/** The category of an item that names none. */
const NO_CATEGORY = 'khac';
/** The template-tab category of saved templates without a size. */
export const OTHER_SIZE = 'other';
/** The sizes the template tab always offers, first. */
const DESIGN_SIZES = ['25x35', '30x30'] as const;

const compare = (a: string, b: string) => a.localeCompare(b);

export const categoryOf = (item: { category?: string | null }): string => item.category || NO_CATEGORY;

/** Each item's category once, in the locale's order. */
export function libraryCategories(items: readonly { category?: string | null }[]): string[] {
  return [...new Set(items.map(categoryOf))].sort(compare);
}

/** The typo tab leaves its own "social" category out once the layouts have social categories. */
export function typoCategories(
  typos: readonly { category?: string | null }[],
  layouts: readonly { category?: string | null }[],
): string[] {
  const all = libraryCategories(typos);
  const layoutsSocial = layouts.some((l) => categoryOf(l).toLowerCase().startsWith('social'));
  return layoutsSocial ? all.filter((c) => c.toLowerCase() !== 'social') : all;
}

// Saved templates whose kind is missing are album templates. Page templates of the
// design library are listed in the same tab, in the size category of their own.
const isAlbumTemplate = (d: Pick<DesignEntry, 'kind'>) => !d.kind || d.kind === 'album';
export const isPageTemplate = (d: Pick<DesignEntry, 'kind'>) => d.kind === 'page';
const designSizeOf = (d: Pick<DesignEntry, 'size'>): string => d.size || OTHER_SIZE;
const inTemplateTab = (d: Pick<DesignEntry, 'kind'>) => isAlbumTemplate(d) || isPageTemplate(d);

/** "25x35", "30x30", then the other sizes in the locale's order, "other" last. */
export function designCategories(designs: readonly Pick<DesignEntry, 'kind' | 'size'>[]): string[] {
  const fixed: readonly string[] = DESIGN_SIZES;
  const sizes = new Set(designs.filter(inTemplateTab).map(designSizeOf));
  const rest = [...sizes].filter((s) => !fixed.includes(s) && s !== OTHER_SIZE).sort(compare);
  return [...fixed, ...rest, ...(sizes.has(OTHER_SIZE) ? [OTHER_SIZE] : [])];
}

/** Album templates of the size first, then page templates, each in list order. */
export function designsOfCategory<T extends Pick<DesignEntry, 'kind' | 'size'>>(
  designs: readonly T[],
  cat: string,
): T[] {
  const ofSize = designs.filter((d) => designSizeOf(d) === cat);
  return [...ofSize.filter(isAlbumTemplate), ...ofSize.filter(isPageTemplate)];
}

export interface AlbumPlace {
  size: string | null;
  /** The current spread is a cover. */
  onCover: boolean;
}

/** The category to show: the chosen one while the tab has it, else one that suits the album. */
export function shownCategory(categories: readonly string[], chosen: string | null, album: AlbumPlace): string | null {
  if (chosen !== null && categories.includes(chosen)) return chosen;
  const size = album.size;
  if (size) {
    const ofSize = categories.filter((c) => categorySize(c) === size);
    const covers = ofSize.filter(isCoverCat);
    const pages = ofSize.filter((c) => !isCoverCat(c));
    const fitting = (album.onCover ? covers[0] : undefined) ?? pages[0] ?? ofSize[0];
    if (fitting !== undefined) return fitting;
    if (isSinglePageSize(size)) {
      const social = categories.find((c) => categorySize(c) === SOCIAL_ANY);
      if (social !== undefined) return social;
    }
  }
  return categories[0] ?? null;
}

/**
 * How a category reads on its button ("layout-25x35" reads "Layout 25x35"). Words are
 * what blanks separate, so a Vietnamese word keeps its capital at its start ("Đám Cưới").
 */
export function categoryWords(cat: string): string {
  return cat
    .replace(/[-_]+/g, ' ')
    .toLowerCase()
    .replace(/(^|\s)(\S)/gu, (_, gap: string, first: string) => gap + first.toUpperCase());
}

/** The ids the store should fetch next: up to 12 favourites of the tab, then the first 4 shown. */
export function likelyIds(
  tabItems: readonly { id: string }[],
  shownItems: readonly { id: string }[],
  favourites: readonly string[],
): string[] {
  const liked = new Set(favourites);
  const favs = tabItems.filter((item) => liked.has(item.id)).slice(0, 12);
  const ids = [...favs, ...shownItems.slice(0, 4)].map((item) => item.id);
  return [...new Set(ids)];
}
