// An overlay over the whole window (the slide show, the photo viewer, the
// compare view): its actions are registered while it is shown and take their
// keys before the rest of the page; a key it takes goes no further.
import { useEffect, useState } from 'react';
import { dispatchKey } from './dispatch';
import { registerActions, type Action, type ActionContext } from './registry';

// `family` is read once, at the first render: its effects must read the
// overlay's state when they run, not when they are made.
export function useOverlayActions(context: ActionContext, family: () => Action[]): void {
  const [actions] = useState(family);
  useEffect(() => {
    // Registered once: a change of actions makes the views that print keys draw again.
    const unregister = registerActions(actions);
    const onKey = (e: KeyboardEvent) => {
      if (dispatchKey(e, context)) e.stopImmediatePropagation();
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      unregister();
      window.removeEventListener('keydown', onKey, true);
    };
  }, [actions, context]);
}
