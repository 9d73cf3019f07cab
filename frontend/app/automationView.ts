// A read-only view of the album for the end-to-end tests that drive the real
// window: only while the page is under WebDriver control, and only plain
// copies of ids (and the names of provider hooks nothing set), so a test can
// check the page without changing it.
import { useAlbum } from '../album/store';
import { unsetProviderHooks } from '../shared/providers';

/** @internal Read by tests and benchmarks. */
export interface AlbumView {
  imageIds: string[];
  currentIndex: number;
  spreads: { id: string; templateId: string; isCover: boolean; imageIds: string[] }[];
}

/** @internal Read by tests and benchmarks. */
export function albumView(): AlbumView {
  const s = useAlbum.getState();
  return {
    imageIds: s.images.map((p) => p.id),
    currentIndex: s.currentIndex,
    spreads: s.spreads.map((sp) => ({
      id: sp.id,
      templateId: sp.templateId,
      isCover: !!sp.isCover,
      imageIds: [...sp.imageIds],
    })),
  };
}

export function exposeAlbumViewUnderAutomation(): void {
  if (typeof navigator === 'undefined' || !navigator.webdriver) return;
  const page = window as Window & { __kfAlbumView?: () => AlbumView; __kfUnsetProviders?: () => string[] };
  page.__kfAlbumView = albumView;
  page.__kfUnsetProviders = unsetProviderHooks;
}
