// One continuous gesture of the editor (a group drag, a frame move, a photo
// pan) from press to release. It holds the gesture counter up while it runs,
// so the undo history takes the whole gesture as one step, and it ends exactly
// once: released, its last write lands before the counter drops; cancelled
// (Escape, a lost pointer, the window losing focus), whatever it wrote live is
// put back, so the album is as it was and no step is recorded.
import { CONTENT_FIELDS, contentOf, type AlbumContent } from './albumState';
import { beginColorDrag, endColorDrag } from './colorDrag';
import { useAlbum } from './store';

export interface Gesture {
  readonly running: boolean;
  // Ends the gesture after the given write, if any.
  finish(write?: () => void): void;
  // Ends the gesture and takes back what it wrote on the way.
  cancel(): void;
}

// The photo records are left alone on a cancel: an import may add photos
// while the pointer is down, and they are not the gesture's to take back.
const RESTORED_FIELDS = CONTENT_FIELDS.filter((f) => f !== 'images');

export function beginGesture(onEnd?: () => void): Gesture {
  const before: AlbumContent = contentOf(useAlbum.getState());
  let running = true;
  beginColorDrag();
  const end = () => {
    running = false;
    endColorDrag();
    onEnd?.();
  };
  return {
    get running() {
      return running;
    },
    finish(write) {
      if (!running) return;
      try {
        write?.();
      } finally {
        end();
      }
    },
    cancel() {
      if (!running) return;
      const now = useAlbum.getState();
      const changed = RESTORED_FIELDS.filter((f) => now[f] !== before[f]);
      // Straight into the store, as undo does: the update rules must not alter the album being put back.
      if (changed.length) useAlbum.setState(Object.fromEntries(changed.map((f) => [f, before[f]])));
      end();
    },
  };
}
