// What Mine needs from the rungs above the library: saving a page as a design
// (the editor's design library) and drawing a spread (the renderer). The
// editor registers both when it loads; until then saving into Mine fails with
// a plain message rather than reaching upwards.
import type { Spread } from '../album/model';
import type { ImageMeta } from '../shared/records';
import { declareProviderHook } from '../shared/providers';

/** @internal Read by tests. */
export interface MinePageSave {
  name: string;
  scope: 'page';
  withPhotos: false;
  /** The spread saved as the page. */
  coverIndex: number;
  dir: string;
}

/** @internal Read by tests. */
export interface MineRenderOptions {
  images: readonly ImageMeta[];
  bgColor: string;
  size: string | null;
  borderPt: number;
  borderColor: string;
  targetW: number;
  singlePage?: boolean;
}

export interface MineServices {
  /** The written path, or null when nothing was saved. */
  saveDesign(options: MinePageSave): Promise<string | null>;
  /** Loads the spread's fonts and draws it. */
  renderSpreadImage(spread: Spread, options: MineRenderOptions): Promise<{ dataUrl: string }>;
}

let services: MineServices | null = null;

export function setMineServices(next: MineServices | null): void {
  services = next;
}
declareProviderHook('mineServices', () => services !== null);

export function mineServices(): MineServices {
  if (!services) throw new Error('Saving into Mine is not available yet.');
  return services;
}
