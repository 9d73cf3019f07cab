// What the library panel does through the editor and the frame: the saved
// templates and their dialogs.
import { deleteDesign, importDesignLibrary, useSaveTemplateDialog } from '../editor/design/designLibrary';
import { applyAlbumTemplateFile, applyPageTemplateFile } from '../editor/design/templateFiles';
import type { LibraryLinks } from '../library/LibraryPanel';
import { newFromAlbumTemplate } from './newFromTemplate';

export const libraryLinks: LibraryLinks = {
  applyAlbumTemplateFile,
  applyPageTemplateFile,
  newFromAlbumTemplate,
  deleteDesign,
  importDesignLibrary,
  openSaveTemplate: () => useSaveTemplateDialog.getState().open(),
};
