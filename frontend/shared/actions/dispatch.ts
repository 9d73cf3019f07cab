// The one way a key press reaches an action: its combination is looked up in
// the context the press happens in (the covering view on top, else the part of
// the window the user is in), and the first action that can run runs.
import { isEditableTarget, isKeyForFocusedControl, isModalOpen } from '../focus';
import { comboOf, physicalComboOf } from './keymap';
import { actionsForKey, canRun, coveringView, type Action, type ActionContext } from './registry';

export const KEY_CONTEXT_ATTRIBUTE = 'data-key-context';
const CONTEXTS = new Set<string>(['tray', 'strip']);

let pointerContext: ActionContext = 'main';

function contextAround(target: EventTarget | null | undefined): ActionContext | null {
  const element = target instanceof Element ? target.closest(`[${KEY_CONTEXT_ATTRIBUTE}]`) : null;
  const name = element?.getAttribute(KEY_CONTEXT_ATTRIBUTE);
  return name && CONTEXTS.has(name) ? (name as ActionContext) : null;
}

// A press on a part of the window makes it the context of the keys that follow.
export function notePointerContext(event: Pick<Event, 'target'>): void {
  pointerContext = contextAround(event.target) ?? 'main';
}

// The focused part when it has a context, else the part last pressed on.
function keyContext(focused: Element | null = document.activeElement): ActionContext {
  return contextAround(focused) ?? (focused && focused !== document.body ? 'main' : pointerContext);
}

const hasCommandModifier = (e: KeyboardEvent) => e.ctrlKey || e.metaKey || e.altKey;

// Whether an action may take a press where the focus is now.
function takesPressHere(action: Action, event: KeyboardEvent, focused: Element | null): boolean {
  if (isEditableTarget(focused)) return action.inFields ?? hasCommandModifier(event);
  return action.overControls === true || !isKeyForFocusedControl(focused, event.key);
}

// Runs the action of a press; true when one ran.
export function dispatchKey(event: KeyboardEvent): boolean {
  if (event.defaultPrevented || isModalOpen()) return false;
  const focused = document.activeElement;
  const context = coveringView() ?? keyContext(focused);
  let candidates = actionsForKey(comboOf(event), context);
  if (candidates.length === 0) candidates = actionsForKey(physicalComboOf(event), context);
  for (const action of candidates) {
    if (!takesPressHere(action, event, focused) || !canRun(action, event)) continue;
    if (action.run(event) !== false) event.preventDefault();
    return true;
  }
  return false;
}
