// A view that covers the whole window (the slide show, the full view, the grid
// of all spreads, the photo viewer, the compare view) is the one place keys go
// while it is shown: its actions and the window-level ones run, and no key
// reaches the editor, the tray or the strip beneath it, nor a listener of
// their own.
import { useEffect } from 'react';
import { dispatchKey } from './dispatch';
import { coveringView, showCoveringView, type CoveringContext } from './registry';

// `attach` runs once, at mount: it attaches the view's hooks to its family's
// mount point and returns their removal; the hooks must read the view's state
// when they run, not when they are made.
export function useCoveringView(context: CoveringContext, attach: () => () => void): void {
  useEffect(() => {
    const detach = attach();
    const hide = showCoveringView(context);
    const onKey = (e: KeyboardEvent) => {
      if (coveringView() !== context) return;
      dispatchKey(e);
      e.stopImmediatePropagation();
      // The web view's own Ctrl keys (reload, print, find) do not act beneath the view either.
      if (e.ctrlKey || e.metaKey) e.preventDefault();
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      hide();
      detach();
    };
    // Once per mount: the view's hooks read its current state themselves.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [context]);
}
