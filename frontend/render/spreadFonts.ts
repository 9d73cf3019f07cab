// The fonts a spread's texts need, loaded before the spread is measured and
// drawn. Each name is looked up once in each font index: a name the index
// cannot serve is not retried on every rendering, but a new scan (fonts
// installed, a folder added) may serve it.
import type { Spread } from '../album/model';
import { addTextFonts, ensureFonts, missingAmong } from '../library/fonts';
import { useFonts } from '../shared/fontStore';
import type { Template } from '../templates';
import { quoteFamily } from '../album/fontStack';

const tried = new Set<string>();
let triedIn: readonly unknown[] | null = null;

/** Template texts, their edits and added texts. */
/** @internal Read by tests. */
export function spreadFontNames(template: Pick<Template, 'texts'>, spread: Pick<Spread, 'textEdits' | 'addedTexts'>) {
  const names = new Set<string>();
  for (const text of template.texts ?? []) addTextFonts(names, text);
  for (const edit of Object.values(spread.textEdits ?? {})) addTextFonts(names, edit);
  for (const added of spread.addedTexts ?? []) addTextFonts(names, added);
  return names;
}

/**
 * Loads the fonts of the spread's texts and waits until the document has them.
 * Never rejects: a font that cannot be loaded is drawn with the fallbacks. The
 * answer names the fonts that the font index does not have (empty while there
 * is no index), so a caller can tell the user which texts will not print as designed.
 */
export async function ensureSpreadFonts(
  template: Pick<Template, 'texts'>,
  spread: Pick<Spread, 'textEdits' | 'addedTexts'>,
): Promise<string[]> {
  const names = [...spreadFontNames(template, spread)];
  if (names.length === 0) return [];
  const { index, addFonts } = useFonts.getState();
  if (index !== triedIn) {
    tried.clear();
    triedIn = index;
  }
  const fresh = names.filter((name) => !tried.has(name));
  if (fresh.length > 0) {
    fresh.forEach((name) => tried.add(name));
    if (index.length > 0) {
      try {
        const loaded = await ensureFonts(fresh, index);
        if (loaded.length > 0) addFonts(loaded);
      } catch {
        // Left to the fallbacks; the names stay tried.
      }
    }
  }
  const fonts = typeof document === 'undefined' ? undefined : document.fonts;
  if (fonts) {
    await Promise.all(names.map((name) => fonts.load(`24px ${quoteFamily(name)}`).catch(() => [])));
  }
  const latest = useFonts.getState().index;
  return latest.length > 0 ? missingAmong(names, latest) : [];
}

/** For tests: forget which names were tried. @internal */
export function forgetTriedFonts(): void {
  tried.clear();
}
