// The design library: the folder of saved album and page templates, the list
// of what it holds, saving the open album (or one page) into it and deleting
// from it.
import { errorText } from '../../shared/errorText';
import { create } from 'zustand';
import type { Spread } from '../../album/model';
import { albumAlert, albumNotice } from '../../album/notices';
import {
  ALBUM_TEMPLATE_KIND,
  assetsFolderName,
  dataUriPayload,
  keptPhotos,
  PAGE_TEMPLATE_KIND,
  sanitizeName,
  savedSpreadsOf,
  savedTemplateText,
  stripPhotos,
  usedPhotoIds,
  type SaveScope,
} from '../../album/savedTemplates';
import { useAlbum } from '../../album/store';
import { dialog } from '../../host';
import { completeLibraryLayout } from '../../library/templateLoader';
import { renderSpreadImage } from '../../render/spreadImage';
import { copyFiles, deletePackItem, scanDesignLibrary, writeDesignFile } from '../../shared/commands';
import { getDesignLibraryFolder, setDesignLibraryFolder } from '../../shared/designLibraryFolder';
import { pickFolder } from '../../shared/folderPicker';
import type { CopyPair, DesignEntry } from '../../shared/records';
import { translate } from '../../shared/translate';
import { isSinglePageSize } from '../../templates';

interface DesignListState {
  designs: DesignEntry[];
  setDesigns(list: DesignEntry[]): void;
}

export const useDesignList = create<DesignListState>()((set) => ({
  designs: [],
  setDesigns: (designs) => set({ designs }),
}));

interface SaveTemplateDialogState {
  isOpen: boolean;
  open(): void;
  close(): void;
}

export const useSaveTemplateDialog = create<SaveTemplateDialogState>()((set) => ({
  isOpen: false,
  open: () => set({ isOpen: true }),
  close: () => set({ isOpen: false }),
}));

/** Lists the designs of the library folder; answers how many. Without a folder the list stays as it was. */
export async function loadDesignLibrary(): Promise<number> {
  const folder = getDesignLibraryFolder();
  if (!folder) return 0;
  const designs = await scanDesignLibrary(folder).catch(() => [] as DesignEntry[]);
  useDesignList.getState().setDesigns(designs);
  return designs.length;
}

/** Lets the user choose the library folder; true when one was chosen. */
export async function importDesignLibrary(): Promise<boolean> {
  const folder = await pickFolder();
  if (!folder) return false;
  setDesignLibraryFolder(folder);
  await loadDesignLibrary();
  return true;
}

/** Deletes a design after asking; a deletion that fails is told and the design stays listed. */
export async function deleteDesign(entry: DesignEntry): Promise<boolean> {
  const yes = await dialog.ask(translate('Delete template “{name}”? This cannot be undone.', { name: entry.name }), {
    kind: 'warning',
  });
  if (!yes) return false;
  let failure: string | null = null;
  try {
    if ((await deletePackItem(entry.path)) === 0) failure = '';
  } catch (error) {
    failure = errorText(error);
  }
  if (failure !== null) {
    const what = `“${entry.name}”`;
    albumAlert(`${translate("Couldn't delete {what}.", { what })}${failure ? ` ${failure}` : ''}`);
  }
  await loadDesignLibrary();
  return failure === null;
}

export interface SaveDesignOptions {
  name: string;
  scope: SaveScope;
  withPhotos: boolean;
  coverIndex: number;
  /** A folder of its own (the user library); without it the design library folder. */
  dir?: string;
}

// The spread's picture at 900 pixels as base64 JPEG, or null when it cannot be drawn.
async function thumbnailOf(spread: Spread | undefined): Promise<string | null> {
  if (!spread) return null;
  await completeLibraryLayout(spread.templateId);
  const s = useAlbum.getState();
  try {
    const rendered = await renderSpreadImage(spread, {
      images: s.images,
      bgColor: s.bgColor,
      size: s.size,
      borderPt: s.settings.borderPt,
      borderColor: s.settings.borderColor,
      targetW: 900,
      singlePage: isSinglePageSize(s.size),
    });
    return dataUriPayload(rendered.dataUrl);
  } catch {
    return null;
  }
}

/** Saves the album or one page as a template; answers the written path, or null when nothing was saved. */
export async function saveDesign(options: SaveDesignOptions): Promise<string | null> {
  const start = useAlbum.getState();
  if (start.spreads.length === 0 || !start.size) return null;
  let folder = options.dir ?? getDesignLibraryFolder();
  if (!folder) {
    folder = await pickFolder();
    if (!folder) return null;
    setDesignLibraryFolder(folder);
  }
  const s = useAlbum.getState();
  const name = sanitizeName(options.name);
  const saved = savedSpreadsOf(s.spreads, options.scope, options.coverIndex, s.currentIndex);
  const thumbnail = await thumbnailOf(saved.thumb);

  let spreads = saved.spreads.map(stripPhotos);
  let images: typeof s.images = [];
  let notCopied = 0;
  if (options.withPhotos) {
    const assets = assetsFolderName(name, Date.now());
    const kept = keptPhotos(s.images, usedPhotoIds(saved.spreads), assets);
    const failed = kept.copies.length
      ? await copyFiles(kept.copies.map((c): CopyPair => [c.from, `${folder}/${assets}/${c.name}`])).catch(() =>
          kept.copies.map((c) => c.name),
        )
      : [];
    notCopied = failed.length;
    spreads = saved.spreads;
    images = kept.records;
  }
  const text = savedTemplateText({
    version: 2,
    kind: options.scope === 'page' ? PAGE_TEMPLATE_KIND : ALBUM_TEMPLATE_KIND,
    name,
    size: s.size,
    bgColor: s.bgColor,
    settings: s.settings,
    withPhotos: options.withPhotos,
    spreads,
    images,
  });
  const path = await writeDesignFile(folder, name, options.scope, text, thumbnail);
  if (notCopied > 0) albumNotice(translate("{n} photos couldn't be copied into the template.", { n: notCopied }));
  if (!options.dir) await loadDesignLibrary();
  return path;
}
