// The `.album` text of the album in the store.
import { persistedFieldsOf } from './albumState';
import { useMissingItems } from './missingItems';
import { writeAlbumProject } from './projectFormat';
import { useAlbum } from './store';

// Loaded photos first, then those that could not be loaded and those an open
// in progress has not reported yet: a save never forgets a photo.
function albumImagePaths(): string[] {
  const { missingPhotos, pendingPhotos } = useMissingItems.getState();
  return [...useAlbum.getState().images.map((image) => image.path), ...missingPhotos, ...pendingPhotos];
}

export function albumContentJson(): string {
  return writeAlbumProject(persistedFieldsOf(useAlbum.getState()), albumImagePaths());
}
