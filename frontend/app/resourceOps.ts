// What the settings dialog's resource tab does, gathered in one place so that
// the tab can be shown with other operations (its tests give their own). An
// operation that is absent has no control in the tab: nothing is offered that
// the program cannot do.
import { useAlbum } from '../album/store';
import { importDesignLibrary } from '../editor/design/designLibrary';
import { dialog } from '../host';
import { khoErrorText } from '../library/khoClient';
import {
  pickLayoutLibrary,
  pickLegacyElementFolder,
  pickTypoLibrary,
  resetResourceLibrary,
  syncAllKho,
} from '../library/startupLibraries';
import { chooseUserRoot, userRoot } from '../library/userLibrary';
import { packReleaseUrl, syncPack } from '../shared/commands';
import { addUserFontFolder, removeUserFontFolder, userFontFolders } from '../shared/fontStore';
import { getDesignLibraryFolder } from '../shared/designLibraryFolder';
import { pickFolder } from '../shared/folderPicker';
import { getElementFolder, getLayoutLibraryFolder, getTypoLibraryFolder } from '../shared/legacyLibraryFolders';
import { rescanFonts } from './fontStartup';
import { downloadPack, type PackDownloadResult, type PackKind, type PackProgress } from './packDownload';

export interface ResourceOps {
  /** The release link of a kind's published pack, or null when it has none. */
  releaseUrl(kind: PackKind): Promise<string | null>;
  /** Brings the kind's pack folder in step with the pack at the link and loads it. */
  downloadPack?(releaseUrl: string, kind: PackKind, progress: PackProgress): Promise<PackDownloadResult>;
  /** Asks for a legacy folder of the kind and loads it; false when dismissed. */
  pickPack?: Record<PackKind, () => Promise<boolean>>;
  /** The remembered folder of a kind, or null. */
  packFolder(kind: PackKind): string | null;
  /** Forgets the three pack folders and empties their stores; files stay. */
  resetResourceLibrary?(): void | Promise<void>;
  /** Refreshes every kind of the online store. */
  syncAllKho?(): Promise<{ changed: boolean; count: number }>;
  khoErrorText?(code: string): string;
  pickFolder(): Promise<string | null>;
  fontFolders(): string[];
  addFontFolder(path: string): void;
  removeFontFolder(path: string): void;
  reindexFonts(): Promise<number>;
  designFolder(): string | null;
  /** Asks for the design-library folder, remembers and loads it; false when dismissed. */
  chooseDesignFolder(): Promise<boolean>;
  userRoot?(): string | null;
  /** Asks for the user-library folder, remembers and loads it; false when dismissed. */
  chooseUserRoot?(): Promise<boolean>;
  ask(question: string): Promise<boolean>;
  setPackSync(progress: { label: string; done: number; total: number } | null): void;
}

const PACK_FOLDERS: Record<PackKind, () => string | null> = {
  layout: getLayoutLibraryFolder,
  typo: getTypoLibraryFolder,
  element: () => {
    try {
      return getElementFolder();
    } catch {
      return null;
    }
  },
};

export const settingsResourceOps: ResourceOps = {
  releaseUrl: (kind) => packReleaseUrl(kind).catch(() => null),
  downloadPack: (releaseUrl, kind, progress) => downloadPack(syncPack, releaseUrl, kind, progress),
  pickPack: { layout: pickLayoutLibrary, typo: pickTypoLibrary, element: pickLegacyElementFolder },
  packFolder: (kind) => PACK_FOLDERS[kind](),
  resetResourceLibrary,
  syncAllKho,
  khoErrorText,
  pickFolder,
  fontFolders: userFontFolders,
  addFontFolder: addUserFontFolder,
  removeFontFolder: removeUserFontFolder,
  // The open album takes the families found at once.
  reindexFonts: rescanFonts,
  designFolder: getDesignLibraryFolder,
  chooseDesignFolder: importDesignLibrary,
  userRoot,
  chooseUserRoot,
  ask: (question) => dialog.ask(question, { kind: 'warning' }),
  setPackSync: (progress) => useAlbum.getState().setPackSync(progress),
};
