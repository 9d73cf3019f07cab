// The frame's window-level key handling: configurable shortcuts first, then
// Escape for the layout dock, then the fixed Ctrl keys.
import { isEditableTarget, isKeyForFocusedControl, isModalOpen } from '../shared/focus';
import { actionForCombo, comboOf, type Keymap, type ShortcutAction } from './keymap';
import { zoomedIn, zoomedOut, ZOOM100_EVENT } from './menuRunner';

export interface KeyContext {
  keymap(): Keymap;
  // Runs a configurable action; false when it does not handle this press.
  runAction(id: ShortcutAction, event: KeyboardEvent, editable: boolean): boolean;
  runMenu(id: string): void;
  dockOpen(): boolean;
  closeDock(): void;
  viewZoom(): number;
  setViewZoom(zoom: number): void;
  // Fixed keys whose owners are part of the program; absent ones leave the key alone.
  fixed: Partial<Record<FixedKey, () => void>>;
  modalOpen?: () => boolean;
}

export type FixedKey =
  'copyStyle' | 'pasteStyle' | 'copy' | 'paste' | 'selectAll' | 'group' | 'toggleBleed' | 'toggleRuler';

function fixedKeyOf(
  event: KeyboardEvent,
  editable: boolean,
): FixedKey | 'redo' | 'print' | 'new' | 'open' | 'in' | 'out' | 'fit' | '100' | null {
  const key = event.key.toLowerCase();
  const code = event.code;
  if (key === 'y') return editable ? null : 'redo';
  if (event.altKey && (key === 'c' || code === 'KeyC')) return 'copyStyle';
  if (event.altKey && (key === 'v' || code === 'KeyV')) return 'pasteStyle';
  if (key === 'c') return editable ? null : 'copy';
  if (key === 'v') return editable ? null : 'paste';
  if (key === 'a') return editable ? null : 'selectAll';
  if (key === 'g') return 'group';
  if (key === 'h') return 'toggleBleed';
  if (key === 'r') return 'toggleRuler';
  if (key === 'p') return 'print';
  if (key === 'n') return 'new';
  if (key === 'o') return 'open';
  if (key === '=' || key === '+' || code === 'Equal' || code === 'NumpadAdd') return 'in';
  if (key === '-' || code === 'Minus' || code === 'NumpadSubtract') return 'out';
  if (key === '0' || code === 'Digit0' || code === 'Numpad0') return 'fit';
  if (key === '1' || code === 'Digit1' || code === 'Numpad1') return '100';
  return null;
}

export function handleFrameKey(event: KeyboardEvent, ctx: KeyContext): void {
  const target = event.target ?? document.activeElement;
  const focused = document.activeElement ?? target;
  const editable = isEditableTarget(focused);
  const modal = (ctx.modalOpen ?? isModalOpen)();

  const action = actionForCombo(ctx.keymap(), comboOf(event));
  if (action) {
    const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
    const skipped = (plain && editable) || isKeyForFocusedControl(focused, event.key) || modal;
    if (!skipped && ctx.runAction(action, event, editable)) {
      event.preventDefault();
      return;
    }
  }

  if (event.key === 'Escape' && !editable && ctx.dockOpen()) {
    event.preventDefault();
    ctx.closeDock();
    return;
  }

  if (!(event.ctrlKey || event.metaKey) || modal) return;
  const fixed = fixedKeyOf(event, editable);
  if (!fixed) return;
  switch (fixed) {
    case 'redo':
      ctx.runMenu('app_redo');
      break;
    case 'print':
      break;
    case 'new':
      ctx.runMenu('file_new');
      break;
    case 'open':
      ctx.runMenu('file_open');
      break;
    case 'in':
      ctx.setViewZoom(zoomedIn(ctx.viewZoom()));
      break;
    case 'out':
      ctx.setViewZoom(zoomedOut(ctx.viewZoom()));
      break;
    case 'fit':
      ctx.setViewZoom(1);
      break;
    case '100':
      window.dispatchEvent(new Event(ZOOM100_EVENT));
      break;
    default: {
      const effect = ctx.fixed[fixed];
      if (!effect) return;
      effect();
    }
  }
  event.preventDefault();
}

// The page is never reloaded from the keyboard.
export function blockReloadKey(event: KeyboardEvent): void {
  if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'r') event.preventDefault();
}
