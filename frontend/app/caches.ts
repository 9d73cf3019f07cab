// The caches the settings dialog measures and clears: the program's disk caches
// and every in-memory cache of the page, all rebuilt on demand.
import { invoke } from '../host';
import { clearElementImages } from '../library/libraryItems';
import { loadUserLibrary } from '../library/userLibrary';
import { loadDesignLibrary } from '../editor/design/designLibrary';
import { clearCanvasImages } from '../editor/nodes/canvasImages';
import { clearPlateInks } from '../render/inkBoxes';
import { clearSampledImages } from '../render/sampleColor';
import { clearSpreadThumbs } from '../render/spreadThumbs';
import { clearTintCache } from '../render/tint';
import { clearElementImageCache } from '../shared/commands';
import { clearDisplayImages, releaseExportCache } from '../shared/imageCache';

export interface CacheInfo {
  bytes: number;
  files: number;
}

const NOTHING: CacheInfo = { bytes: 0, files: 0 };

// What the caches hold now; nothing when the question fails.
export const cacheInfo = () => invoke<CacheInfo>('cache_info').catch(() => NOTHING);

// Empties every cache and answers what the disk and export caches freed.
export async function clearAllCaches(): Promise<CacheInfo> {
  clearDisplayImages();
  clearCanvasImages();
  clearSpreadThumbs();
  clearTintCache();
  clearSampledImages();
  clearPlateInks();
  clearElementImageCache();
  clearElementImages();
  await releaseExportCache().catch(() => undefined);
  const freed = await invoke<CacheInfo>('clear_cache').catch(() => NOTHING);
  // The design thumbnails were among the caches: the libraries list them again.
  await loadDesignLibrary().catch(() => undefined);
  await loadUserLibrary().catch(() => undefined);
  return freed;
}

export function formatCacheSize(bytes: number): string {
  if (bytes >= 1024 ** 3) return `${(bytes / 1024 ** 3).toFixed(1)} GB`;
  if (bytes >= 1024 ** 2) return `${Math.round(bytes / 1024 ** 2)} MB`;
  return `${Math.max(0, Math.round(bytes / 1024))} KB`;
}
