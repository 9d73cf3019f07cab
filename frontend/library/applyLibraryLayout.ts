// Applying a library layout to the current spread from the panel (a click, or a
// layout dropped on the canvas). A store layout whose bare template is already
// registered shows at once and is completed afterwards; when it cannot be
// completed the early apply is taken back, but only while the album is still
// exactly what that apply made of it, so an edit made meanwhile is never undone.
import { CONTENT_FIELDS, contentOf, type AlbumContent } from '../album/albumState';
import { undoAlbum } from '../album/history';
import { albumNotice } from '../album/notices';
import { useAlbum } from '../album/store';
import type { LayoutEntry } from '../shared/layoutCommands';
import { translate } from '../shared/translate';
import { libraryTemplate } from '../templates';
import { isKhoId } from './khoClient';
import { ensureLibraryTemplate } from './templateLoader';

/** True when an album with a size and a spread is open; else tells the user to make one. */
export function needsAlbum(): boolean {
  const s = useAlbum.getState();
  if (s.size && s.spreads.length > 0) return true;
  albumNotice(translate('Create an album first.'));
  return false;
}

const sameContent = (a: AlbumContent, b: AlbumContent) => CONTENT_FIELDS.every((f) => a[f] === b[f]);

const currentTemplateId = () => {
  const s = useAlbum.getState();
  return s.spreads[s.currentIndex]?.templateId;
};

export async function applyLibraryLayout(entry: LayoutEntry): Promise<boolean> {
  if (!needsAlbum()) return false;
  if (isKhoId(entry.id) && libraryTemplate(entry.id)) {
    useAlbum.getState().applyTemplate(entry.id);
    const applied = contentOf(useAlbum.getState());
    if (await ensureLibraryTemplate(entry)) {
      useAlbum.getState().resyncTemplateElements();
      return true;
    }
    if (currentTemplateId() === entry.id && sameContent(contentOf(useAlbum.getState()), applied)) undoAlbum();
    return false;
  }
  const template = await ensureLibraryTemplate(entry);
  if (!template) return false;
  useAlbum.getState().applyTemplate(template.id);
  return true;
}
