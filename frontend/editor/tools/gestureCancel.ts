// The ways a gesture is called off without a release: Escape, the pointer
// taken away by the system (pointercancel), the window losing focus.
import type { Gesture } from '../../album/gesture';

export function cancelGestureOnLoss(gesture: Gesture, target: Window = window): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    cancel();
  };
  const cancel = () => {
    detach();
    gesture.cancel();
  };
  const detach = () => {
    target.removeEventListener('keydown', onKey, true);
    target.removeEventListener('pointercancel', cancel, true);
    target.removeEventListener('blur', cancel);
  };
  target.addEventListener('keydown', onKey, true);
  target.addEventListener('pointercancel', cancel, true);
  target.addEventListener('blur', cancel);
  return detach;
}
