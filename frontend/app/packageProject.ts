// Packaging: every photo of the open project and the library element files
// its spreads use are copied into one folder beside it, and the album is
// pointed at the copies, so the project folder can move to another machine.
import { isElementFilePath } from '../album/elementPaths';
import type { Spread } from '../album/model';
import type { ImageMeta } from '../shared/records';
import { useMissingItems } from '../album/missingItems';
import { useProject } from '../album/project';
import { lastSegment } from '../album/projectPaths';
import { saveProjectNow } from '../album/saveChain';
import { useAlbum } from '../album/store';
import { dialog } from '../host';
import { elementById } from '../library/libraryItems';
import { importFiles, recordOfImageEvent, type ImportEvent } from '../photos/importRunner';
import { projectPhotoFolder, withSuffix } from '../photos/relink';
import { listImageFiles } from '../shared/photoCommands';
import { copyFiles, fileMtimeMs } from '../shared/commands';
import { translate } from '../shared/translate';

type Importer = (paths: readonly string[], onEvent: (event: ImportEvent) => void) => Promise<void>;

// Paths of this machine: "/" is the only separator. Names are compared without
// case, as a case-blind disk would, so a copy never replaces another file.
const fileName = (path: string) => lastSegment(path) || path;
const comparable = (path: string) => path.toLowerCase();
const ELEMENT_SUBFOLDER = 'Lop';

// The element files the spreads use: an element's own file, else its library item's.
/** @internal Read by tests. */
export function elementFilesOf(
  spreads: readonly Spread[],
  fileOfElement: (id: string) => string | undefined,
): string[] {
  const files = new Set<string>();
  for (const spread of spreads)
    for (const element of spread.elements ?? []) {
      const file = element.srcPath || (element.elementId.startsWith('me/') ? fileOfElement(element.elementId) : '');
      // Only element images are copied: an element names no other file into the project folder.
      if (file && isElementFilePath(file)) files.add(file);
    }
  return [...files];
}

// Each photo under its own name in the folder; a name given to another photo
// already, or held by another file there (not the photo itself), takes the
// end of the photo's id, and then "-2", "-3", … while that is taken too.
/** @internal Read by tests. */
export function photoDestinations(
  images: readonly ImageMeta[],
  folder: string,
  inFolder: readonly string[],
): Map<string, string> {
  const present = new Set(inFolder.map(comparable));
  const given = new Set<string>();
  const destinations = new Map<string, string>();
  for (const record of images) {
    let name = fileName(record.path);
    const free = (n: string) => {
      const target = comparable(`${folder}/${n}`);
      return !given.has(n.toLowerCase()) && (!present.has(target) || target === comparable(record.path));
    };
    if (!free(name)) {
      const suffixed = withSuffix(name, `_${record.id.slice(-6)}`);
      name = suffixed;
      for (let n = 2; !free(name); n++) name = withSuffix(suffixed, `-${n}`);
    }
    given.add(name.toLowerCase());
    destinations.set(record.id, `${folder}/${name}`);
  }
  return destinations;
}

// Each element file under its name in the subfolder, or with "-2", "-3", … until
// the name is free among the element files and on disk.
/** @internal Read by tests. */
export async function elementDestinations(
  files: readonly string[],
  folder: string,
  existsOnDisk: (path: string) => Promise<boolean>,
): Promise<Map<string, string>> {
  const sub = `${folder}/${ELEMENT_SUBFOLDER}`;
  const given = new Set<string>();
  const destinations = new Map<string, string>();
  for (const file of files) {
    const base = fileName(file);
    let name = base;
    for (let n = 2; ; n++) {
      const target = `${sub}/${name}`;
      const own = comparable(target) === comparable(file);
      if (!given.has(name.toLowerCase()) && (own || !(await existsOnDisk(target)))) break;
      name = withSuffix(base, `-${n}`);
    }
    given.add(name.toLowerCase());
    destinations.set(file, `${sub}/${name}`);
  }
  return destinations;
}

const message = (text: string, kind: 'info' | 'error') =>
  dialog.message(text, { title: translate('Package project'), kind }).catch(() => undefined);

const existsOnDisk = (path: string) =>
  fileMtimeMs(path).then(
    () => true,
    () => false,
  );

export async function packageProject(importer: Importer = importFiles): Promise<void> {
  const { path, name } = useProject.getState();
  if (!path) return;
  const album = useAlbum.getState();
  const images = album.images;
  const elementFiles = elementFilesOf(album.spreads, (id) => elementById(id)?.path);
  if (images.length === 0 && elementFiles.length === 0) {
    await message(translate('This project has no photos to package.'), 'info');
    return;
  }
  const folder = projectPhotoFolder(path, name);
  useMissingItems.getState().setRelinking(true);
  try {
    const inFolder = await listImageFiles(folder).catch(() => [] as string[]);
    const photoTo = photoDestinations(images, folder, inFolder);
    const elementTo = await elementDestinations(elementFiles, folder, existsOnDisk);
    const pairs: [string, string][] = [
      ...images.map((m) => [m.path, photoTo.get(m.id)!] as [string, string]),
      ...[...elementTo].map(([from, to]) => [from, to] as [string, string]),
    ];
    const failed = await copyFiles(pairs);
    if (failed.length > 0) {
      await message(translate("Couldn't copy {n} photos — packaging stopped.", { n: failed.length }), 'error');
      return;
    }
    const oldIdOf = new Map(images.map((m) => [comparable(photoTo.get(m.id)!), m.id]));
    const idMap: Record<string, string> = {};
    const records: ImageMeta[] = [];
    await importer([...photoTo.values()], (event) => {
      if (event.kind !== 'image') return;
      const oldId = oldIdOf.get(comparable(event.path));
      if (oldId === undefined) return;
      const record = recordOfImageEvent(event);
      records.push(record);
      idMap[oldId] = record.id;
    });
    if (records.length > 0) useAlbum.getState().addImages(records);
    useAlbum.getState().remapImageIds(idMap);
    useAlbum.getState().relinkElementFiles(Object.fromEntries(elementTo), (id) => elementById(id)?.path);
    await saveProjectNow();
    // Counted as the photos the album now points at: a copy the import could not read stays on the old file.
    const repointed = Object.keys(idMap).length;
    let text = `${translate('Packaged {n} photos next to the project.', { n: repointed })}\n${folder}`;
    // The user finds these files under other names than on their own disk.
    const renamed = pairs.filter(([from, to]) => fileName(from) !== fileName(to));
    if (renamed.length > 0) {
      const names = renamed.map(([from, to]) => `${fileName(from)} → ${fileName(to)}`).join(', ');
      text += `\n${translate('Given another name so that no file replaces another:')} ${names}`;
    }
    await message(text, 'info');
  } finally {
    useMissingItems.getState().setRelinking(false);
  }
}
