// Whether a key press belongs to the focused control rather than to the
// application's shortcuts.

const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'range', 'button', 'submit', 'reset', 'color', 'file', 'image']);

type MaybeElement = Element | EventTarget | null | undefined;

function tagOf(target: MaybeElement): string {
  const tag = (target as Element | null | undefined)?.tagName;
  return typeof tag === 'string' ? tag.toUpperCase() : '';
}

function inputType(target: MaybeElement): string {
  const raw = (target as Element).getAttribute?.('type');
  return (raw ?? 'text').toLowerCase() || 'text';
}

// A text field takes every key.
export function isEditableTarget(target: MaybeElement): boolean {
  const tag = tagOf(target);
  if (!tag) return false;
  if ((target as HTMLElement).isContentEditable) return true;
  const editable = (target as Element).getAttribute?.('contenteditable');
  if (editable != null && editable.toLowerCase() !== 'false') return true;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return tag === 'INPUT' && !NON_TEXT_INPUTS.has(inputType(target));
}

const CONTROL_KEY_PREFIXES = ['Arrow', 'Home', 'End', 'PageUp', 'PageDown'];

// Check boxes, sliders and the like take the blank, the arrows and the paging
// keys; a button takes the blank and Enter.
export function isKeyForFocusedControl(target: MaybeElement, key: string): boolean {
  if (isEditableTarget(target)) return true;
  const tag = tagOf(target);
  if (tag === 'INPUT') return key === ' ' || CONTROL_KEY_PREFIXES.some((p) => key.startsWith(p));
  if (tag === 'BUTTON') return key === ' ' || key === 'Enter';
  return false;
}

// Modal dialogs lie on the shared overlay or mark themselves as modal (the
// resource hub has an overlay of its own).
export function isModalOpen(doc: Document = document): boolean {
  return doc.querySelector('.modal-overlay, [aria-modal="true"]') !== null;
}
