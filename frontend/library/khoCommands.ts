import { Channel, invoke } from '../host';
import type { LayoutEntry } from '../shared/layoutCommands';
import type { ElementEntry, TypoEntry } from '../shared/records';

// Wrappers of the template store's commands. Each resolves to the command's answer and
// rejects with its failure text (a store code such as "KHO_EMPTY" or "OFFLINE").

export type KhoKind = 'layout' | 'typo' | 'element' | 'font';

export interface KhoLocalStatus {
  enabled: boolean;
  ready: boolean;
  version: string;
  count: number;
}

export interface KhoSyncResult {
  version: string;
  changed: boolean;
  count: number;
}

export interface EnsureFailure {
  id: string;
  error: string;
}

interface EnsureProgress {
  done: number;
  total: number;
}

export interface KhoFontCatalog {
  files: { id: string }[];
  lookup: unknown;
  names: unknown;
  version: string;
}

export const khoLocal = (kind: KhoKind) => invoke<KhoLocalStatus>('kho_local', { kind });
export const khoSync = (kind: KhoKind) => invoke<KhoSyncResult>('kho_sync', { kind });
export const khoSetLegacy = (kind: KhoKind, dir: string | null) => invoke<null>('kho_set_legacy', { kind, dir });
export const khoScanLayouts = () => invoke<LayoutEntry[]>('kho_scan_layouts');
export const khoScanTypos = () => invoke<TypoEntry[]>('kho_scan_typos');
export const khoScanElements = () => invoke<ElementEntry[]>('kho_scan_elements');
export const khoFontCatalog = () => invoke<KhoFontCatalog | null>('kho_font_catalog');
export const khoFontData = (file: string) => invoke<string>('kho_font_data', { file });

/** Fetches the items of `ids` that are not on this machine yet; answers the ones that failed. */
export async function khoEnsure(
  kind: KhoKind,
  ids: readonly string[],
  onProgress?: (done: number, total: number) => void,
): Promise<EnsureFailure[]> {
  const onEvent = new Channel<EnsureProgress>((message) => onProgress?.(message.done, message.total));
  try {
    return await invoke<EnsureFailure[]>('kho_ensure', { kind, ids, onEvent });
  } finally {
    onEvent.close();
  }
}
