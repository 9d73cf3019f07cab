// Bringing in the store layouts the open album uses, e.g. after an automatic design picked
// them: fetched in one batch with a progress toast, then completed one after another and
// the album's template elements and fonts brought in step.
import { useAlbum } from '../album/store';
import { translate } from '../shared/translate';
import { ensureAlbumFonts } from './fonts';
import { ensureKhoItems, isKhoId, khoEnabled } from './khoClient';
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
