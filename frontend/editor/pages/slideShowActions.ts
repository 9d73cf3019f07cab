// The slide show's keys, registered while it is open. The show takes them
// before the rest of the page; the keys it has no action for pass on. The
// buttons print the first two keys of a step.
import type { Action } from '../../shared/actions/registry';

export interface SlideShowHooks {
  close(): void;
  step(by: 1 | -1): void;
}

export function slideShowActions({ close, step }: SlideShowHooks): Action[] {
  return [
    { id: 'slideShowClose', label: 'Close', keys: ['esc'], context: 'slideShow', run: close },
    {
      id: 'slideShowNext',
      label: 'Next spread',
      keys: ['right', '>', 'down', '.', 'shift+>'],
      context: 'slideShow',
      run: () => step(1),
    },
    {
      id: 'slideShowPrevious',
      label: 'Previous spread',
      keys: ['left', '<', 'up', ',', 'shift+<'],
      context: 'slideShow',
      run: () => step(-1),
    },
  ];
}
