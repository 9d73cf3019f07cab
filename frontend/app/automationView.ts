// A read-only view of the album for the end-to-end tests that drive the real
// window: only while the page is under WebDriver control, and only plain
// copies of ids (and the names of provider hooks nothing set), so a test can
// check the page without changing it.
import { albumContentJson } from '../album/projectFile';
import { useAlbum } from '../album/store';
import { unsetProviderHooks } from '../shared/providers';

/** @internal Read by tests and benchmarks. */
export interface AlbumView {
  imageIds: string[];
  currentIndex: number;
  spreads: { id: string; templateId: string; isCover: boolean; imageIds: string[] }[];
  // The whole album as its file would hold it, and the editor's tool and
  // selections, as one text: equal texts, an unchanged store.
  snapshot: string;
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
    snapshot: JSON.stringify({
      album: albumContentJson(),
      tool: s.tool,
      shapeKind: s.shapeKind,
      selection: [s.selectedSlot, s.selectedText, s.selectedTypo, s.selectedElement, s.multiSel, s.cropSlot],
      photos: s.selectedPhotos,
    }),
  };
}

export function exposeAlbumViewUnderAutomation(): void {
  if (typeof navigator === 'undefined' || !navigator.webdriver) return;
  const page = window as Window & { __kfAlbumView?: () => AlbumView; __kfUnsetProviders?: () => string[] };
  page.__kfAlbumView = albumView;
  page.__kfUnsetProviders = unsetProviderHooks;
}
