// Finding moved photos again by file name, and moving photos dropped into the
// window next to their project. A photo's id follows its path, so every move
// gives it a new id that the spreads, marks and selection are carried over to.
import { dialog } from '../host';
import type { ImageMeta } from '../shared/records';
import { useMissingItems } from '../album/missingItems';
import { useProject } from '../album/project';
import { folderOfPath, lastSegment } from '../album/projectPaths';
import { saveProjectNow } from '../album/saveChain';
import { useAlbum } from '../album/store';
import { listImageFiles, pathIds } from '../shared/photoCommands';
import { copyFiles } from '../shared/commands';
import { translate } from '../shared/translate';
import { importFiles, recordOfImageEvent, type ImportEvent } from './importRunner';

export type Importer = (paths: readonly string[], onEvent: (event: ImportEvent) => void) => Promise<void>;

const UNSAFE_NAME_CHARS = /[\\/:*?"<>|]/g;

// A missing photo's path may come from an album made on Windows, where "\\"
// separates too; the files found are this machine's, where only "/" does.
const savedNameOf = (path: string) =>
  path
    .replace(/[\\/]+$/, '')
    .split(/[\\/]/)
    .pop() ?? '';
const savedParentName = (path: string) => savedNameOf(path.replace(/[\\/][^\\/]*$/, ''));
const parentName = (path: string) => lastSegment(folderOfPath(path));
// Names compared without case, as a case-blind disk would: a copy never replaces a file.
const comparable = (path: string) => path.toLowerCase();

const safeProjectName = (name: string) => (name || 'album').replace(UNSAFE_NAME_CHARS, '_');

// The folder beside the project that holds its own copies of its photos.
export function projectPhotoFolder(projectPath: string, name: string): string {
  return `${folderOfPath(projectPath)}/${safeProjectName(name)} - ${translate('Photos folder suffix')}`;
}

// Where a project's moved photos are looked for first, in order.
/** @internal Read by tests. */
export function relinkFolders(projectPath: string, name: string): string[] {
  return [projectPhotoFolder(projectPath, name), `${folderOfPath(projectPath)}/${safeProjectName(name)}.assets`];
}

// A file name with a suffix before its extension: "a.jpg" + "_x" -> "a_x.jpg".
export function withSuffix(fileName: string, suffix: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? `${fileName.slice(0, dot)}${suffix}${fileName.slice(dot)}` : `${fileName}${suffix}`;
}

// Which listed file each missing photo is, by file name in any case; of several
// missing photos of one name, the one whose folder is named like the file's own.
/** @internal Read by tests. */
export function matchMissing(unmatched: readonly string[], files: readonly string[]): Map<string, string> {
  const byName = new Map<string, string[]>();
  for (const path of unmatched) {
    const key = savedNameOf(path).toLowerCase();
    byName.set(key, [...(byName.get(key) ?? []), path]);
  }
  const matches = new Map<string, string>();
  for (const file of files) {
    const candidates = (byName.get(lastSegment(file).toLowerCase()) ?? []).filter((p) => !matches.has(p));
    if (candidates.length === 0) continue;
    const folder = parentName(file).toLowerCase();
    const chosen = candidates.find((p) => savedParentName(p).toLowerCase() === folder) ?? candidates[0];
    matches.set(chosen, file);
  }
  return matches;
}

interface RelinkOptions {
  importer?: Importer;
  // Raises the import bar by one for each photo found.
  countProgress?: boolean;
}

// Looks for the missing photos in each folder in turn; answers how many came back.
async function relinkFromFolders(folders: readonly string[], options: RelinkOptions = {}): Promise<number> {
  const importer = options.importer ?? importFiles;
  const missing = useMissingItems.getState().missingPhotos;
  if (missing.length === 0) return 0;
  const ids = await pathIds(missing);
  const idOfPath = new Map(missing.map((path, i) => [path, ids[i]]));
  let unmatched = [...missing];
  const idMap: Record<string, string> = {};
  const found = new Set<string>();

  for (const folder of folders) {
    if (unmatched.length === 0) break;
    const files = await listImageFiles(folder).catch(() => [] as string[]);
    const matches = matchMissing(unmatched, files);
    if (matches.size === 0) continue;
    const missingOfFile = new Map([...matches].map(([missingPath, file]) => [file, missingPath]));
    const records: ImageMeta[] = [];
    await importer([...matches.values()], (event) => {
      if (event.kind !== 'image') return;
      const missingPath = missingOfFile.get(event.path);
      if (missingPath === undefined) return;
      const record = recordOfImageEvent(event);
      records.push(record);
      found.add(missingPath);
      const oldId = idOfPath.get(missingPath);
      if (oldId) idMap[oldId] = record.id;
      if (options.countProgress) {
        const progress = useAlbum.getState().importProgress;
        if (progress) useAlbum.getState().setImportProgress({ ...progress, done: progress.done + 1 });
      }
    }).catch(() => undefined);
    if (records.length > 0) useAlbum.getState().addImages(records);
    // A file that gave no record leaves its photo free to match in a later folder.
    unmatched = unmatched.filter((path) => !found.has(path));
  }

  if (found.size > 0) {
    useAlbum.getState().remapImageIds(idMap);
    const missingNow = useMissingItems.getState().missingPhotos;
    useMissingItems.getState().setMissingPhotos(missingNow.filter((path) => !found.has(path)));
  }
  return found.size;
}

// At open: the folders a packaged project keeps beside itself.
export async function autoRelinkMissing(projectPath: string | null, importer?: Importer): Promise<number> {
  if (!projectPath || useMissingItems.getState().missingPhotos.length === 0) return 0;
  const { name } = useProject.getState();
  useMissingItems.getState().setRelinking(true);
  try {
    const found = await relinkFromFolders(relinkFolders(projectPath, name), { importer });
    if (found > 0) await saveProjectNow();
    return found;
  } finally {
    useAlbum.getState().setImportProgress(null);
    useMissingItems.getState().setRelinking(false);
  }
}

// The user points at the folder that now holds the photos.
export async function relinkMissingPhotos(importer?: Importer): Promise<number> {
  const total = useMissingItems.getState().missingPhotos.length;
  if (total === 0) return 0;
  const chosen = await dialog.open({
    directory: true,
    multiple: false,
    title: translate('Choose the folder that now holds these photos'),
  });
  const folder = Array.isArray(chosen) ? chosen[0] : chosen;
  if (!folder) return 0;
  useMissingItems.getState().setRelinking(true);
  useAlbum.getState().setImportProgress({ phase: 'read', done: 0, total });
  try {
    const found = await relinkFromFolders([folder], { importer, countProgress: true });
    if (found > 0) await saveProjectNow();
    const still = total - found;
    let text = translate('Relinked {n} of {total} photos.', { n: found, total });
    if (still > 0) text += `\n${translate('{n} still not found in that folder.', { n: still })}`;
    await dialog.message(text, { title: translate('Relink photos'), kind: still > 0 ? 'warning' : 'info' });
    return found;
  } finally {
    useAlbum.getState().setImportProgress(null);
    useMissingItems.getState().setRelinking(false);
  }
}

const isStaged = (path: string) => /(^|\/)dropped-imports\//i.test(path);

// Where each staged photo goes in the project's photo folder: its own name,
// or with the end of its id when another photo of the album or a file of the folder already has that path.
// Files already in the folder count as taken too, so a copy never replaces one.
/** @internal Read by tests. */
export function adoptDestinations(
  images: readonly ImageMeta[],
  folder: string,
  inFolder: readonly string[] = [],
): { record: ImageMeta; destination: string }[] {
  const taken = new Set([
    ...images.filter((m) => !isStaged(m.path)).map((m) => comparable(m.path)),
    ...inFolder.map(comparable),
  ]);
  const pairs: { record: ImageMeta; destination: string }[] = [];
  for (const record of images) {
    if (!isStaged(record.path)) continue;
    let destination = `${folder}/${lastSegment(record.path)}`;
    if (taken.has(comparable(destination)))
      destination = `${folder}/${withSuffix(lastSegment(record.path), `_${record.id.slice(-6)}`)}`;
    taken.add(comparable(destination));
    pairs.push({ record, destination });
  }
  return pairs;
}

// Photos dropped into the window were staged in the program's own folder;
// they move next to the project so the album does not depend on it.
export async function adoptDroppedImports(
  projectPath: string | null,
  importer: Importer = importFiles,
): Promise<number> {
  if (!projectPath) return 0;
  const { name } = useProject.getState();
  const folder = projectPhotoFolder(projectPath, name);
  const images = useAlbum.getState().images;
  if (!images.some((m) => isStaged(m.path))) return 0;
  // A folder that does not exist yet holds nothing.
  const inFolder = await listImageFiles(folder).catch(() => [] as string[]);
  const pairs = adoptDestinations(useAlbum.getState().images, folder, inFolder);
  if (pairs.length === 0) return 0;
  const album = useAlbum.getState();
  album.setImportProgress({ phase: 'stage', done: 0, total: pairs.length });
  try {
    let failed: string[];
    try {
      failed = await copyFiles(pairs.map(({ record, destination }) => [record.path, destination] as [string, string]));
    } catch {
      return 0;
    }
    const failures = new Set(failed);
    const copied = pairs.filter(({ record, destination }) => !failures.has(record.path) && !failures.has(destination));
    const oldIdOf = new Map(copied.map(({ record, destination }) => [destination, record.id]));
    const idMap: Record<string, string> = {};
    const records: ImageMeta[] = [];
    let done = 0;
    await importer(
      copied.map((pair) => pair.destination),
      (event) => {
        if (event.kind !== 'image') return;
        const oldId = oldIdOf.get(event.path);
        if (oldId === undefined) return;
        const record = recordOfImageEvent(event);
        records.push(record);
        idMap[oldId] = record.id;
        done += 1;
        useAlbum.getState().setImportProgress({ phase: 'read', done, total: copied.length });
      },
    ).catch(() => undefined);
    if (records.length === 0) return 0;
    useAlbum.getState().addImages(records);
    useAlbum.getState().remapImageIds(idMap);
    await saveProjectNow();
    return records.length;
  } finally {
    useAlbum.getState().setImportProgress(null);
  }
}
