// When the background photo's edit overlay is shown: opened by the window
// event (a double click on the background, the properties panel's button)
// while the spread has a background photo, closed by the overlay itself. It
// belongs to one spread: showing another spread closes it.
import { useEffect, useState } from 'react';
import { BG_EDIT_EVENT } from '../../shared/events';

export function useBackgroundEdit(spreadId: string | undefined, hasPhoto: boolean) {
  const [openFor, setOpenFor] = useState<string | null>(null);
  useEffect(() => {
    if (!spreadId || !hasPhoto) return;
    const open = () => setOpenFor(spreadId);
    window.addEventListener(BG_EDIT_EVENT, open);
    return () => {
      window.removeEventListener(BG_EDIT_EVENT, open);
      // Leaving the spread closes the overlay; coming back does not bring it back.
      setOpenFor(null);
    };
  }, [spreadId, hasPhoto]);
  const open = openFor !== null && openFor === spreadId && hasPhoto;
  return { open, close: () => setOpenFor(null) };
}
