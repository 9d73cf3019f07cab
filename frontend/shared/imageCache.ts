// The page's image caches: display images (1600 pixels) for the canvas, the
// viewer and the compare view, and export images for the renderer.
import { exportImageUrl, invoke } from '../host';
import { decodedPicture } from './canvasPicture';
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
interface ExportEntry<T> {
  path: string;
  request: Promise<T>;
}
const exportRequests = new Map<string, ExportEntry<string>>();
// Print pictures, decoded: the spread being drawn and the next one's, asked ahead.
const exportPictures = new Map<string, ExportEntry<HTMLImageElement>>();

const exportKey = (path: string, maxPx?: number | null) => (maxPx ? `${path}@${maxPx}` : path);

// The promise kept under the key, made once; a failed one is forgotten so the next call asks again.
function keptExport<T>(
  map: Map<string, ExportEntry<T>>,
  path: string,
  maxPx: number | null | undefined,
  make: () => Promise<T>,
) {
  const key = exportKey(path, maxPx);
  const known = map.get(key);
  if (known) return known.request;
  const request = make();
  map.set(key, { path, request });
  request.catch(() => {
    if (map.get(key)?.request === request) map.delete(key);
  });
  return request;
}

/** @internal Read by tests; print reads it through getExportPicture. */
export function getExportImage(path: string, maxPx?: number | null): Promise<string> {
  return keptExport(exportRequests, path, maxPx, () =>
    invoke<string>('get_export_image', { path, maxPx: maxPx || null }),
  );
}

// Refused by the scheme's rules for its name (an extension the scheme does not serve).
const REFUSED = 403;

// The picture of a binary answer; the bytes' address is given up once they are decoded.
async function pictureOfBytes(response: Response): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(await response.blob());
  try {
    return await decodedPicture(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * The export image decoded for drawing, its JPEG read as binary from the program's scheme (no
 * base64 text to decode on the page's thread). A file the scheme refuses by its name comes as
 * the command's data URI instead.
 */
export function getExportPicture(path: string, maxPx: number): Promise<HTMLImageElement> {
  return keptExport(exportPictures, path, maxPx, async () => {
    const response = await fetch(await exportImageUrl(path, maxPx || null));
    if (response.ok) return pictureOfBytes(response);
    if (response.status === REFUSED) return decodedPicture(await getExportImage(path, maxPx));
    throw new Error((await response.text()) || `export image ${response.status}`);
  });
}

// Drops the page's promises of these photos at every size; a photo asked for
// again comes from the program's own export cache. The export pipeline calls
// it after each spread, so a large album never holds all its images at once.
export function dropExportImages(paths: readonly string[]): void {
  const gone = new Set(paths);
  for (const map of [exportRequests, exportPictures] as Map<string, ExportEntry<unknown>>[])
    for (const [key, entry] of map) if (gone.has(entry.path)) map.delete(key);
}

/** The program's export cache lets go of these photos at every size; answers the bytes it freed, 0 on failure. */
export function returnExportImages(paths: readonly string[]): Promise<number> {
  return invoke<number>('release_export_images', { paths }).catch(() => 0);
}

export async function releaseExportCache(): Promise<number> {
  exportRequests.clear();
  exportPictures.clear();
  try {
    return await invoke<number>('release_export_cache');
  } catch {
    return 0;
  }
}
