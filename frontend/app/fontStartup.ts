// The fonts of the page's start and of an opened album.

import { useMissingItems } from '../album/missingItems';
import { albumFontNames, ensureAlbumFonts, loadSystemFonts, missingAmong, reindexFonts } from '../library/fonts';
import { loadFontsForMeasuring } from '../render/fonts';
import { useFonts } from '../shared/fontStore';

/** Registers the open album's fonts, waits until they measure, and reports the ones no folder has. */
export async function loadAlbumFonts(): Promise<void> {
  const fonts = useFonts.getState();
  // Before the scan has listed the fonts nothing can be registered; its end comes back here.
  if (fonts.index.length === 0) return;
  // No family is called missing while the album's faces are on their way.
  fonts.beginMeasuring();
  try {
    await ensureAlbumFonts();
  } catch {
    // What could not be loaded draws in the fallback fonts.
  }
  const names = albumFontNames();
  try {
    useMissingItems.getState().setMissingFonts(missingAmong(names, useFonts.getState().index));
    await loadFontsForMeasuring([...names]);
  } finally {
    // Texts laid out with a fallback while the faces were on their way are laid out again.
    useFonts.getState().markMeasured();
  }
}

/** Scans the font folders into the font store. An album opened while the scan ran gets its fonts after it. */
export async function startFonts(): Promise<void> {
  const { entries, loaded } = await loadSystemFonts();
  const store = useFonts.getState();
  store.setIndex(entries);
  store.addFonts(loaded);
  await loadAlbumFonts();
}

/**
 * Scans the font folders again (the user installed fonts or added a folder) and
 * gives the open album the families found now, laying its texts out again in
 * them; answers how many fonts the index holds. An empty index (the scan failed)
 * leaves the album's fonts and its missing list as they were.
 */
export async function rescanFonts(): Promise<number> {
  const count = await reindexFonts();
  await loadAlbumFonts();
  return count;
}
