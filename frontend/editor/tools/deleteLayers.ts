// Deleting a list of layers at once (the Delete key and the layers panel):
// texts, typos and elements first, then the frames from the highest index
// down, so each removal leaves the indices of the frames still to go valid.
// One album change, so one undo step brings them all back.
import { useAlbum } from '../../album/store';

export function deleteLayers(keys: readonly string[]): void {
  const album = useAlbum.getState();
  album.deleteLayers(keys);
  useAlbum.getState().clearSelection();
}
