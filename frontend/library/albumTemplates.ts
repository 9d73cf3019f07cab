// Bringing in the store layouts the open album uses, e.g. after an automatic design picked
// them: fetched in one batch with a progress toast, then completed one after another and
// the album's template elements and fonts brought in step.
import type { Spread } from '../album/model';
import { useAlbum } from '../album/store';
import { translate } from '../shared/translate';
import { ensureAlbumFonts } from './fonts';
import { ensureKhoItems, isKhoId, khoEnabled } from './khoClient';
import { completeLayoutForDrawing } from './layoutCompletion';
import { ensureLibraryTemplate } from './templateLoader';
import { useLibrary } from './libraryStore';

/** Never rejects: what cannot be fetched has had its notice, and the album draws with what is there. */
export async function prefetchAlbumTemplates(): Promise<void> {
  if (!khoEnabled()) return;
  try {
    const ids = [...new Set(useAlbum.getState().spreads.map((s) => s.templateId ?? ''))].filter(isKhoId);
    if (ids.length === 0) return;
    const failures = await ensureKhoItems('layout', ids, { label: translate('Downloading templates') });
    const failed = new Set(failures.map((f) => f.id));
    const wanted = new Set(ids.filter((id) => !failed.has(id)));
    for (const layout of useLibrary.getState().layouts) {
      if (wanted.has(layout.id)) await ensureLibraryTemplate(layout).catch(() => undefined);
    }
    useAlbum.getState().resyncTemplateElements();
    await ensureAlbumFonts().catch(() => undefined);
  } catch {
    // Nothing more to do: the spreads keep what they have.
  }
}

/**
 * Loads, one after another, the library layouts that these spreads use, so that what is
 * done with them next (re-fitting, drawing) sees each layout's whole design; a layout
 * that cannot be had is left as it is.
 */
export async function preloadLibraryTemplates(spreads: readonly Pick<Spread, 'templateId'>[]): Promise<void> {
  const ids = new Set(spreads.map((s) => s.templateId ?? '').filter((id) => id !== ''));
  for (const id of ids) {
    const entry = useLibrary.getState().layouts.find((layout) => layout.id === id);
    if (entry) await ensureLibraryTemplate(entry).catch(() => undefined);
  }
}

/**
 * Brings in the library layouts of the album just opened, so that every view draws them
 * whole: the store's in one batch with its progress toast, then each one completed.
 */
export async function completeAlbumLayouts(): Promise<void> {
  await prefetchAlbumTemplates();
  const ids = new Set(useAlbum.getState().spreads.map((s) => s.templateId ?? ''));
  for (const id of ids) await completeLayoutForDrawing(id).catch(() => undefined);
}
