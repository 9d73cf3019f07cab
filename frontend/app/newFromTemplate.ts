// A new album project made from an album template: its pages, settings and
// size, and, when the template kept them, the photos it was saved with.
import { beginAlbumSession } from '../album/albumSwitch';
import { quietly } from '../album/changes';
import { clearUndoHistory } from '../album/history';
import { useMissingItems } from '../album/missingItems';
import type { ImageMeta } from '../album/model';
import { PROJECT_FILTER, useProject } from '../album/project';
import { projectNameOf } from '../album/projectPaths';
import { addRecent } from '../album/recents';
import { saveProjectNow } from '../album/saveChain';
import {
  ALBUM_TEMPLATE_KIND,
  DESIGN_EXTENSION,
  keptPhotoPath,
  PLAIN_TEMPLATE_EXTENSION,
  stripPhotos,
  type SavedTemplate,
} from '../album/savedTemplates';
import { useAlbum } from '../album/store';
import { readTemplateFile } from '../editor/design/templateFiles';
import { dialog } from '../host';
import { pathIds } from '../shared/photoCommands';
import { translate } from '../shared/translate';
import { leaveOpenAlbum } from './leaveAlbum';
import { parkActive, registerActiveTab } from './albumTabs';

async function askTemplateFile(): Promise<string | null> {
  const chosen = await dialog.open({
    multiple: false,
    directory: false,
    filters: [{ name: 'Kalemo', extensions: [DESIGN_EXTENSION, PLAIN_TEMPLATE_EXTENSION] }],
  });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

interface KeptPhotos {
  records: ImageMeta[];
  /** Old id to new id, for the photos whose id follows from their new path. */
  renamed: Record<string, string>;
}

// The template's kept photos where they lie beside it. A photo whose path leaves the
// template's folder is not taken: the pages that show it keep a missing photo.
async function keptPhotosOf(template: SavedTemplate, file: string): Promise<KeptPhotos> {
  const found = template.images.flatMap((image) => {
    const path = keptPhotoPath(file, image.path);
    return path ? [{ ...image, path }] : [];
  });
  const ids = await pathIds(found.map((image) => image.path)).catch(() => [] as string[]);
  const renamed: Record<string, string> = {};
  const records = found.map((image, i) => {
    const id = ids[i];
    if (!id || id === image.id) return image;
    renamed[image.id] = id;
    return { ...image, id };
  });
  return { records, renamed };
}

/** Creates and saves a new album from an album template; true when one was made. */
export async function newFromAlbumTemplate(path?: string): Promise<boolean> {
  const file = path ?? (await askTemplateFile());
  if (!file) return false;
  const template = await readTemplateFile(file, ALBUM_TEMPLATE_KIND);
  if (!template) return false;
  const chosen = await dialog.save({
    title: translate('New album from template — where to save'),
    defaultPath: 'album-tu-mau.album',
    filters: [PROJECT_FILTER],
  });
  if (!chosen) return false;
  const target = chosen.endsWith('.album') ? chosen : `${chosen}.album`;
  const withPhotos = template.withPhotos && template.images.length > 0;
  const kept = withPhotos ? await keptPhotosOf(template, file) : null;
  await parkActive();
  if (!(await leaveOpenAlbum())) return false;

  beginAlbumSession();
  quietly(() =>
    useAlbum.getState().applyProject({
      size: template.size,
      bgColor: template.bgColor,
      density: 'can',
      currentIndex: 0,
      spreads: withPhotos ? template.spreads : template.spreads.map(stripPhotos),
      photoMeta: {},
      settings: template.settings,
    }),
  );
  if (kept) {
    useAlbum.getState().addImages(kept.records);
    useAlbum.getState().remapImageIds(kept.renamed);
  }
  useMissingItems.getState().clear();
  clearUndoHistory();
  const name = projectNameOf(target);
  useProject.getState().openProject(target, name);
  await saveProjectNow();
  addRecent({ path: target, name, size: template.size });
  registerActiveTab();
  return true;
}
