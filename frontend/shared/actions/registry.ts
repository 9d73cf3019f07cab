// The program's commands: each is one named action with its label, default key
// combinations, the rule that says when it can run and its effect. Keys, menus,
// buttons and tooltips all find commands and their shown keys here.

// Where a key press happens. "main" is everywhere but the places that give a
// combination a meaning of their own (Ctrl+A selects what that place shows);
// "slideShow", "photoViewer" and "photoCompare" are overlays over the whole
// window, which take their keys first.
export type ActionContext = 'main' | 'tray' | 'strip' | 'slideShow' | 'photoViewer' | 'photoCompare';

export interface KeyPress {
  key: string;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

export interface Action {
  id: string;
  // The English key of its name, read through `translate`.
  label: string;
  // Default combinations; the first is the one shown, and the one a user may rebind.
  keys: readonly string[];
  context?: ActionContext;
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

const actions = new Map<string, Action>();
// Combinations the user gave configurable actions; an empty text leaves one without a key.
let rebound: Readonly<Record<string, string>> = {};
let version = 0;
const watchers = new Set<() => void>();

const changed = () => {
  version++;
  for (const watch of watchers) watch();
};

// Families of actions register themselves at start-up or while their view is mounted.
export function registerActions(family: readonly Action[]): () => void {
  for (const action of family) actions.set(action.id, action);
  changed();
  return () => {
    for (const action of family) if (actions.get(action.id) === action) actions.delete(action.id);
    changed();
  };
}

export const actionById = (id: string): Action | undefined => actions.get(id);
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
export function bindingOf(id: string): string {
  const action = actions.get(id);
  return action ? (bindingsOf(action)[0] ?? '') : '';
}

// The actions a combination may run in a context, the first that can run
// winning: the context's own, then the main one, which the contexts other than
// "main" keep where they bind the combination to nothing they can run now.
export function actionsForKey(combo: string, context: ActionContext = 'main'): Action[] {
  if (!combo) return [];
  let own: Action | undefined;
  let main: Action | undefined;
  for (const action of actions.values()) {
    if (!bindingsOf(action).includes(combo)) continue;
    const where = contextOf(action);
    if (where === context) own = action;
    else if (where === 'main') main = action;
  }
  return [own, main].filter((a): a is Action => !!a);
}

export const canRun = (action: Action, press?: KeyPress): boolean => action.enabled?.(press) ?? true;

// Runs an action by its id from a menu or a button; false when it cannot run now.
export function runAction(id: string): boolean {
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
