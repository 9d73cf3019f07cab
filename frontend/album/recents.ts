// Recent albums, newest first, in the page's local storage.
import { readStoredJson, writeStoredJson } from '../shared/pageStorage';
import { updateRecentMenu } from '../shared/commands';
import { projectNameOf } from './projectPaths';

/** @internal Read by tests. */
export const RECENTS_KEY = 'folioforge2.recents';
const RECENTS_LIMIT = 12;

export interface RecentEntry {
  path: string;
  name: string;
  size: string;
  openedAt: number;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function loadRecents(): RecentEntry[] {
  const raw = readStoredJson(RECENTS_KEY);
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((e): e is Record<string, unknown> => isRecord(e) && typeof e.path === 'string' && e.path !== '')
    .map((e) => ({
      path: e.path as string,
      name: projectNameOf(typeof e.name === 'string' ? e.name : ''),
      size: typeof e.size === 'string' ? e.size : '',
      openedAt: typeof e.openedAt === 'number' && Number.isFinite(e.openedAt) ? e.openedAt : 0,
    }));
}

function storeRecents(list: readonly RecentEntry[]): void {
  // Not remembered when the storage refuses it.
  writeStoredJson(RECENTS_KEY, list);
}

export function syncRecentMenu(): void {
  try {
    void updateRecentMenu(loadRecents().map((e) => [e.path, e.name] as [string, string])).catch(() => {});
  } catch {
    // No program to tell.
  }
}

export function addRecent(entry: { path: string; name: string; size?: string | null }): void {
  const first: RecentEntry = { path: entry.path, name: entry.name, size: entry.size ?? '', openedAt: Date.now() };
  const rest = loadRecents().filter((e) => e.path !== entry.path);
  storeRecents([first, ...rest].slice(0, RECENTS_LIMIT));
  syncRecentMenu();
}

export function removeRecent(path: string): void {
  storeRecents(loadRecents().filter((e) => e.path !== path));
  syncRecentMenu();
}

// What a menu row shows: the stored name, or the path's last part when the
// name is empty or looks like a path.
export function baseName(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  const last = trimmed.slice(trimmed.lastIndexOf('/') + 1);
  return last || path;
}

export function recentDisplayName(entry: Pick<RecentEntry, 'name' | 'path'>): string {
  return entry.name && !entry.name.includes('/') && !entry.name.includes('\\') ? entry.name : baseName(entry.path);
}
