// The page's image caches: display images (1600 pixels) for the canvas, the
// viewer and the compare view, and export images for the renderer.
import { invoke } from '../host';
import { recallRecent, rememberRecent } from './recentMap';

export const DISPLAY_CACHE_MAX = 150;

// One request per path, pending or settled, so concurrent callers share it.
const displayRequests = new Map<string, Promise<string>>();
// Settled images in order of use, oldest first (a Map keeps insertion order).
const displayValues = new Map<string, string>();

const rememberDisplay = (path: string, dataUri: string) =>
  rememberRecent(displayValues, path, dataUri, DISPLAY_CACHE_MAX, (oldest) => displayRequests.delete(oldest));

export function getDisplayImage(path: string): Promise<string> {
  const known = displayRequests.get(path);
  if (known) return known;
  const request = invoke<string>('get_display_image', { path }).then(
    (dataUri) => {
      // A path forgotten or cleared meanwhile is not brought back by its late answer.
      if (displayRequests.get(path) === request) rememberDisplay(path, dataUri);
      return dataUri;
    },
    (error: unknown) => {
      // Not cached: the next call asks again.
      if (displayRequests.get(path) === request) displayRequests.delete(path);
      throw error;
    },
  );
  displayRequests.set(path, request);
  return request;
}

// The cached image, for a first frame without waiting; a hit counts as a use.
export const peekDisplayImage = (path: string): string | undefined => recallRecent(displayValues, path);

export function forgetDisplayImage(path: string): void {
  displayRequests.delete(path);
  displayValues.delete(path);
}

export function prefetchDisplayImages(paths: readonly string[]): void {
  for (const path of paths) getDisplayImage(path).catch(() => {});
}

export function clearDisplayImages(): void {
  displayRequests.clear();
  displayValues.clear();
}

// Export images: one promise per path and size until the export releases them.
const exportRequests = new Map<string, { path: string; request: Promise<string> }>();

const exportKey = (path: string, maxPx?: number | null) => (maxPx ? `${path}@${maxPx}` : path);

export function getExportImage(path: string, maxPx?: number | null): Promise<string> {
  const key = exportKey(path, maxPx);
  const known = exportRequests.get(key);
  if (known) return known.request;
  const request = invoke<string>('get_export_image', { path, maxPx: maxPx || null });
  exportRequests.set(key, { path, request });
  request.catch(() => {
    if (exportRequests.get(key)?.request === request) exportRequests.delete(key);
  });
  return request;
}

// Drops the page's promises of these photos at every size; a photo asked for
// again comes from the program's own export cache. The export pipeline calls
// it after each spread, so a large album never holds all its images at once.
export function dropExportImages(paths: readonly string[]): void {
  const gone = new Set(paths);
  for (const [key, entry] of exportRequests) if (gone.has(entry.path)) exportRequests.delete(key);
}

/** The program's export cache lets go of these photos at every size; answers the bytes it freed, 0 on failure. */
export function returnExportImages(paths: readonly string[]): Promise<number> {
  return invoke<number>('release_export_images', { paths }).catch(() => 0);
}

export async function releaseExportCache(): Promise<number> {
  exportRequests.clear();
  try {
    return await invoke<number>('release_export_cache');
  } catch {
    return 0;
  }
}
