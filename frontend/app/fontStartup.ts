// The fonts of the page's start and of an opened album.

import { useMissingItems } from '../album/missingItems';
import { albumFontNames, ensureAlbumFonts, loadSystemFonts, missingAmong } from '../library/fonts';
import { useFonts } from '../shared/fontStore';

/** Registers the open album's fonts and reports the ones no folder has. */
export async function loadAlbumFonts(): Promise<void> {
  try {
    await ensureAlbumFonts();
  } catch {
    // What could not be loaded draws in the fallback fonts.
  }
  const { index } = useFonts.getState();
  if (index.length > 0) useMissingItems.getState().setMissingFonts(missingAmong(albumFontNames(), index));
}

/** Scans the font folders into the font store. An album opened while the scan ran gets its fonts after it. */
export async function startFonts(): Promise<void> {
  const { entries, loaded } = await loadSystemFonts();
  const store = useFonts.getState();
  store.setIndex(entries);
  store.addFonts(loaded);
  await loadAlbumFonts();
}
