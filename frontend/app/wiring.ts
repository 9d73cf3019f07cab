// The one place where the frame hands the lower folders the services they
// declared provider hooks for; main.tsx calls it before the page is drawn.
import { setTextSnapshotMaker } from '../album/clipboard';
import { setLibraryRatios } from '../album/layerBoxes';
import { setAlbumNotifier } from '../album/notices';
import { setTypoLookup } from '../album/typoLookup';
import type { Typo } from '../album/typoParts';
import { saveDesign } from '../editor/design/designLibrary';
import { setNewFromTemplate } from '../editor/design/templateFiles';
import { templateTextAsImage } from '../editor/text/textImage';
import { setKhoFontProvider } from '../library/fonts';
import { khoFontProvider } from '../library/khoFonts';
import { elementById, typoById } from '../library/libraryItems';
import { setMineServices } from '../library/mineServices';
import { bindSpreadThumbs, renderSpreadImage } from '../render/spreadImage';
import { translate } from '../shared/translate';
import { CUSTOM_LAYOUTS_STORE_FAILED, setCustomLayoutsFailureHandler } from '../templates/registry';
import { adoptDroppedImports, autoRelinkMissing } from '../photos/relink';
import { useProject } from '../album/project';
import { loadAlbumFonts } from './fontStartup';
import { newFromAlbumTemplate } from './newFromTemplate';
import { setOpenExtras } from './openAlbum';
import { showNotice } from './NoticeToasts';

export function wireProviders(): void {
  setAlbumNotifier(showNotice);
  setCustomLayoutsFailureHandler((err) => showNotice(translate(CUSTOM_LAYOUTS_STORE_FAILED, { err })));
  setTextSnapshotMaker(templateTextAsImage);
  setLibraryRatios({
    element: (id) => elementById(id)?.ratioWH,
    typo: (ref) => typoById(ref.typoId)?.ratioWH,
  });
  setTypoLookup((id) => typoById(id) as Typo | undefined);
  setKhoFontProvider(khoFontProvider);
  // Mine saves pages through the design library and draws layers with the renderer.
  setMineServices({ saveDesign, renderSpreadImage });
  setNewFromTemplate(newFromAlbumTemplate);
  bindSpreadThumbs();
  setOpenExtras({
    loadAlbumFonts: () => void loadAlbumFonts(),
    relinkMissing: async (projectPath) => (await autoRelinkMissing(projectPath)) > 0,
    adoptDroppedImports: async () => (await adoptDroppedImports(useProject.getState().path)) > 0,
  });
}
