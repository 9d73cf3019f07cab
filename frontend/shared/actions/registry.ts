// The program's commands: each is one named action with its label, default key
// combinations, the rule that says when it can run and its effect. Keys, menus,
// buttons and tooltips all find commands and their shown keys here.

import type { ActionId } from './actionIds';

export type { ActionId } from './actionIds';

// The views that cover the whole window (the slide show and the full view, the
// grid of all spreads, the photo viewer, the compare view). While one is shown
// it takes every key: its own actions run, and of the others only those that
// cannot change the album.
export type CoveringContext = 'slideShow' | 'spreadGrid' | 'photoViewer' | 'photoCompare';

// Where a key press happens. "main" is everywhere but the places that give a
// combination a meaning of their own (Ctrl+A selects what that place shows);
// a key of "tray" or "strip" that means nothing there goes on to "main".
export type ActionContext = 'main' | 'tray' | 'strip' | CoveringContext;

export interface KeyPress {
  key: string;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

export interface Action {
  id: ActionId;
  // The English key of its name, read through `translate`.
  label: string;
  // Default combinations; the first is the one shown, and the one a user may rebind.
  keys: readonly string[];
  context?: ActionContext;
  // A window-level action of "main" that cannot change the album (saving,
  // zooming): it still runs while a view covers the window.
  overViews?: boolean;
  // Offered in the shortcut editor.
  configurable?: boolean;
  // Whether the keys work while a text field has the focus; by default only
  // combinations with Ctrl or Alt do.
  inFields?: boolean;
  // Whether its keys go to it even while a button or check box has the focus,
  // which would otherwise take the blank, Enter and the arrows.
  overControls?: boolean;
  // Whether it can run now; a key of an action that cannot lets the press go on.
  enabled?(press?: KeyPress): boolean;
  // Its effect; false when the key's default (scrolling, typing) must still happen.
  run(press?: KeyPress): boolean | void;
}

const actions = new Map<ActionId, Action>();
// The covering views shown now, the last one on top.
const covering: CoveringContext[] = [];
// Combinations the user gave configurable actions; an empty text leaves one without a key.
let rebound: Readonly<Record<string, string>> = {};
let version = 0;
const watchers = new Set<() => void>();

const changed = () => {
  version++;
  for (const watch of watchers) watch();
};

// Every family registers at start-up, also those of views not mounted yet, so
// that the keys of each are known before it is shown; a family's actions are
// enabled only while its view is mounted.
export function registerActions(family: readonly Action[]): () => void {
  for (const action of family) actions.set(action.id, action);
  changed();
  return () => {
    for (const action of family) if (actions.get(action.id) === action) actions.delete(action.id);
    changed();
  };
}

export const actionById = (id: ActionId): Action | undefined => actions.get(id);
export const allActions = (): Action[] => [...actions.values()];
export const contextOf = (action: Action): ActionContext => action.context ?? 'main';

export function setReboundKeys(map: Readonly<Record<string, string>>): void {
  rebound = { ...map };
  changed();
}

// The combinations that run an action now: the rebound one in place of the first default.
export function bindingsOf(action: Action): string[] {
  if (!action.configurable || !Object.prototype.hasOwnProperty.call(rebound, action.id)) return [...action.keys];
  const combo = rebound[action.id];
  return combo ? [combo, ...action.keys.slice(1)] : action.keys.slice(1);
}

// The combination an action shows, or '' when it has none.
export function bindingOf(id: ActionId): string {
  const action = actions.get(id);
  return action ? (bindingsOf(action)[0] ?? '') : '';
}

// Marks a covering view as shown, on top of any shown before; the returned
// function takes it away again.
export function showCoveringView(context: CoveringContext): () => void {
  covering.push(context);
  return () => {
    const at = covering.lastIndexOf(context);
    if (at >= 0) covering.splice(at, 1);
  };
}

// The covering view on top, or null while the window shows the editor.
export const coveringView = (): CoveringContext | null => covering.at(-1) ?? null;

const COVERING = new Set<ActionContext>(['slideShow', 'spreadGrid', 'photoViewer', 'photoCompare']);

// Whether a press in `context` may reach an action of another context.
function passesTo(action: Action, context: ActionContext): boolean {
  if (COVERING.has(context)) return action.overViews === true;
  return context !== 'main' && contextOf(action) === 'main';
}

// Whether an action is where the user is: in the covering view on top (or one
// of the few that pass over it), or in no covering view while none is shown.
function reachable(action: Action): boolean {
  const top = coveringView();
  const where = contextOf(action);
  return top ? where === top || action.overViews === true : !COVERING.has(where);
}

const isReboundTo = (action: Action, combo: string) => action.configurable === true && rebound[action.id] === combo;

// The actions a combination may run in a context, in the order they are
// tried, the first that can run winning: the context's own, then those it
// lets through ("main" for the tray and the strip, the window-level ones for a
// covering view). In each part, the actions the user gave the combination come
// first, so a rebound key runs before a default one; else the order of
// registration.
export function actionsForKey(combo: string, context: ActionContext = 'main'): Action[] {
  if (!combo) return [];
  const own: Action[] = [];
  const through: Action[] = [];
  for (const action of actions.values()) {
    if (!bindingsOf(action).includes(combo)) continue;
    if (contextOf(action) === context) own.push(action);
    else if (passesTo(action, context)) through.push(action);
  }
  const reboundFirst = (list: Action[]) => [
    ...list.filter((a) => isReboundTo(a, combo)),
    ...list.filter((a) => !isReboundTo(a, combo)),
  ];
  return [...reboundFirst(own), ...reboundFirst(through)];
}

export const canRun = (action: Action, press?: KeyPress): boolean =>
  reachable(action) && (action.enabled?.(press) ?? true);

// Runs an action by its id from a menu or a button; false when it cannot run now.
export function runAction(id: ActionId): boolean {
  const action = actions.get(id);
  if (!action || !canRun(action)) return false;
  action.run();
  return true;
}

// Views that print keys re-read them when actions or bindings change.
export function watchActions(watch: () => void): () => void {
  watchers.add(watch);
  return () => watchers.delete(watch);
}

export const actionsVersion = () => version;
