// A new album project made from an album template: its pages, settings and
// size, and, when the template kept them, the photos it was saved with.
import { beginAlbumSession } from '../album/albumSwitch';
import { quietly } from '../album/changes';
import { clearUndoHistory } from '../album/history';
import { useMissingItems } from '../album/missingItems';
import type { ImageMeta } from '../shared/records';
import { PROJECT_FILTER, useProject } from '../album/project';
import { projectNameOf } from '../album/projectPaths';
import { addRecent } from '../album/recents';
import { saveProjectNow } from '../album/saveChain';
import {
  ALBUM_TEMPLATE_KIND,
  DESIGN_EXTENSION,
  isSafeComponent,
  keptPhotoPath,
  PLAIN_TEMPLATE_EXTENSION,
  stripPhotos,
  type SavedTemplate,
} from '../album/savedTemplates';
import { useAlbum } from '../album/store';
import { readTemplateFile } from '../editor/design/templateFiles';
import { dialog } from '../host';
import { listImageFiles, pathIds } from '../shared/photoCommands';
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
  /** Old id to new id: each photo's id follows from its new path, missing or not. */
  renamed: Record<string, string>;
  /** The kept photos that are not there: refused paths under their file name in the template's folder. */
  missing: string[];
}

// A refused path's file name, as the template may have been saved on Windows; null when it has none.
function refusedName(path: string): string | null {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return isSafeComponent(name) ? name : null;
}

// The image files beside the template, in the folders its kept photos name.
async function presentFiles(paths: readonly string[]): Promise<Set<string>> {
  const folders = [...new Set(paths.map((path) => path.slice(0, path.lastIndexOf('/'))))];
  const lists = await Promise.all(folders.map((folder) => listImageFiles(folder).catch(() => [] as string[])));
  return new Set(lists.flat());
}

// The template's kept photos where they lie beside it. A photo whose path leaves the
// template's folder is not taken, nor one whose file was never copied there: both
// are missing photos, reported like any other, and the pages that show them keep their frames.
async function keptPhotosOf(template: SavedTemplate, file: string): Promise<KeptPhotos> {
  const resolved = template.images.map((image) => ({ image, path: keptPhotoPath(file, image.path) }));
  const present = await presentFiles(resolved.flatMap(({ path }) => (path ? [path] : [])));
  const found: ImageMeta[] = [];
  const missing: { id: string; path: string }[] = [];
  const folder = file.slice(0, file.lastIndexOf('/'));
  for (const { image, path } of resolved) {
    if (path && present.has(path)) found.push({ ...image, path });
    else {
      const name = path ? null : refusedName(image.path);
      const missingPath = path ?? (name ? `${folder}/${name}` : null);
      if (missingPath) missing.push({ id: image.id, path: missingPath });
    }
  }
  const ids = await pathIds([...found, ...missing].map((m) => m.path)).catch(() => [] as string[]);
  const renamed: Record<string, string> = {};
  const records = found.map((image, i) => {
    const id = ids[i];
    if (!id || id === image.id) return image;
    renamed[image.id] = id;
    return { ...image, id };
  });
  missing.forEach(({ id: old }, i) => {
    const id = ids[found.length + i];
    if (id && id !== old) renamed[old] = id;
  });
  return { records, renamed, missing: [...new Set(missing.map((m) => m.path))] };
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
  useMissingItems.getState().setMissingPhotos(kept?.missing ?? []);
  clearUndoHistory();
  const name = projectNameOf(target);
  useProject.getState().openProject(target, name);
  await saveProjectNow();
  addRecent({ path: target, name, size: template.size });
  registerActiveTab();
  return true;
}
