import { Channel, invoke } from '../host';
import type { CopyPair, DesignEntry, ElementEntry, PackSyncEvent, RecentMenuEntry, TypoEntry } from './records';

// The page reaches the program only through these wrappers, so command names
// and argument keys live in one place. None of them catches: a command's
// failure text reaches the caller as the rejection.

// Shell operations.
export const openFolder = (path: string) => invoke<null>('open_folder', { path });
export const revealInFolder = (path: string) => invoke<null>('reveal_in_folder', { path });
export const openInEditor = (path: string) => invoke<null>('open_in_editor', { path });
// Answers the destinations whose copy failed; empty when all succeeded.
export const copyFiles = (pairs: readonly CopyPair[]) => invoke<string[]>('copy_files', { pairs });
export const fileMtimeMs = (path: string) => invoke<number>('file_mtime_ms', { path });
export const updateRecentMenu = (recents: readonly RecentMenuEntry[]) =>
  invoke<null>('update_recent_menu', { recents });
export const cancelImport = () => invoke<null>('cancel_import');

// Project files: the program reads and writes them as opaque text.
export const openProjectFile = (path: string) => invoke<string>('open_project', { path });
export const saveProjectFile = (path: string, content: string) => invoke<null>('save_project', { path, content });
export const startupFile = () => invoke<string | null>('startup_file');
// The release link the settings file gives for a pack kind; null hides its download button.
export const packReleaseUrl = (kind: 'layout' | 'typo' | 'element') =>
  invoke<string | null>('pack_release_url', { kind });
// Brings the pack folder `dest` in step with the release behind `releaseUrl`; answers the
// pack's kind. Progress messages reach `onEvent` before the answer.
export async function syncPack(
  releaseUrl: string,
  dest: string,
  onEvent?: (event: PackSyncEvent) => void,
): Promise<string> {
  const channel = new Channel<PackSyncEvent>((event) => onEvent?.(event));
  try {
    return await invoke<string>('sync_pack', { releaseUrl, dest, onEvent: channel });
  } finally {
    channel.close();
  }
}

// Layout libraries (their wrappers live with the templates) and saved designs.
export { scanLayoutLibrary, deletePackItem } from './layoutCommands';
export const writeDesignFile = (dir: string, name: string, kind: string, json: string, thumbnail: string | null) =>
  invoke<string>('write_design_file', { dir, name, kind, json, thumbB64: thumbnail });
export const readDesignFile = (path: string) => invoke<string>('read_design_file', { path });
export const scanDesignLibrary = (root: string) => invoke<DesignEntry[]>('scan_design_library', { root });

// Typo and element libraries.
export const scanTypoLibrary = (root: string) => invoke<TypoEntry[]>('scan_typo_library', { root });
export const readTypoDeco = (path: string) => invoke<string | null>('read_typo_deco', { path });
export const scanElementFolder = (root: string, prefix?: string | null) =>
  invoke<ElementEntry[]>('scan_element_folder', { root, prefix: prefix ?? null });

// One pending or settled read per path, failures included, so concurrent
// requests share a call and a failed image is not asked for again until the
// cache is cleared.
const elementImages = new Map<string, Promise<string>>();

export function readElementImage(path: string): Promise<string> {
  let pending = elementImages.get(path);
  if (!pending) {
    pending = invoke<string>('read_element_image', { path });
    // The stored promise is handed out again; keep an unobserved failure quiet.
    pending.catch(() => {});
    elementImages.set(path, pending);
  }
  return pending;
}

export function clearElementImageCache(): void {
  elementImages.clear();
}
