// The keys of the slide show and the full view, and of the grid of all
// spreads. Each view covers the window and takes every key while shown; these
// are the ones that do something there. The show's buttons print the first two
// keys of a step.
import { mountPoint } from '../../shared/actions/mounted';
import type { Action } from '../../shared/actions/registry';

export interface SlideShowHooks {
  close(): void;
  step(by: 1 | -1): void;
}

export const slideShowMount = mountPoint<SlideShowHooks>();
const show = () => slideShowMount.hooks();

export const SLIDE_SHOW_ACTIONS: readonly Action[] = [
  { id: 'slideShowClose', label: 'Close', keys: ['esc'], context: 'slideShow', run: () => show()?.close() },
  {
    id: 'slideShowNext',
    label: 'Next spread',
    keys: ['right', '>', 'down', '.', 'shift+>'],
    context: 'slideShow',
    run: () => show()?.step(1),
  },
  {
    id: 'slideShowPrevious',
    label: 'Previous spread',
    keys: ['left', '<', 'up', ',', 'shift+<'],
    context: 'slideShow',
    run: () => show()?.step(-1),
  },
];

export const spreadGridMount = mountPoint<{ close(): void }>();

export const SPREAD_GRID_ACTIONS: readonly Action[] = [
  {
    id: 'spreadGridClose',
    label: 'Close',
    keys: ['esc'],
    context: 'spreadGrid',
    run: () => spreadGridMount.hooks()?.close(),
  },
];
