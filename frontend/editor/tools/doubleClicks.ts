// Double clicks on the canvas, judged by the window system. The canvas library
// takes a second click as a double click by the clock when it handles each
// release, so on a busy machine a first click whose handling draws much (it
// selects a frame and draws its panel) splits the double click. The window
// system counts clicks by the events' own times and hands the count over as
// the release's `detail`: a release it counts as a second click opens the
// library's window, one it counts as a first click closes it. A release with
// no count (0, an event made by a script) leaves the library's own judgement.
import Konva from 'konva';

export function judgeDoubleClicksByClickCount(target: Window = window): () => void {
  const usual = Konva.dblClickWindow;
  // Before the stage's own listener (capture on the window) and after it (bubbling back).
  const before = (e: MouseEvent) => {
    if (e.detail > 0) Konva.dblClickWindow = e.detail >= 2 ? Number.POSITIVE_INFINITY : 0;
  };
  const after = () => {
    Konva.dblClickWindow = usual;
  };
  target.addEventListener('mouseup', before, true);
  target.addEventListener('mouseup', after);
  return () => {
    target.removeEventListener('mouseup', before, true);
    target.removeEventListener('mouseup', after);
    after();
  };
}
