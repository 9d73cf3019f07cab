// Whether a drag that this page started is running: set when an element of
// the page starts a drag, cleared when that drag ends. A drag from another
// program never fires "dragstart" here. A drop clears it too, since the
// source element may have left the page (a scrolled-away tray cell) and then
// its "dragend" never reaches the window.
let running = false;

export const pageDragRunning = () => running;

export function installPageDragTracking(target: Window = window): () => void {
  const start = () => void (running = true);
  const end = () => void (running = false);
  // After this drop's handlers have read the flag.
  const dropped = () => void setTimeout(end, 0);
  target.addEventListener('dragstart', start, true);
  target.addEventListener('dragend', end, true);
  target.addEventListener('drop', dropped, true);
  return () => {
    target.removeEventListener('dragstart', start, true);
    target.removeEventListener('dragend', end, true);
    target.removeEventListener('drop', dropped, true);
    running = false;
  };
}
