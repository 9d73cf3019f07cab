// Whether Alt is held, for the whole page: snapping is off while it is. Key
// presses set and clear it, every pointer move overwrites it with its own
// flag, and losing the focus clears it (a release in another window never
// arrives here).
let altHeld = false;

export const isAltHeld = () => altHeld;

const onKeyDown = (e: KeyboardEvent) => {
  if (e.key === 'Alt') altHeld = true;
};
const onKeyUp = (e: KeyboardEvent) => {
  if (e.key === 'Alt') altHeld = false;
};
const onPointerMove = (e: PointerEvent | MouseEvent) => {
  altHeld = e.altKey;
};
const onBlur = () => {
  altHeld = false;
};

let installed = false;

/** @internal Read by tests. */
export function installAltTracking(target: Window = window): () => void {
  if (installed) return () => {};
  installed = true;
  target.addEventListener('keydown', onKeyDown, true);
  target.addEventListener('keyup', onKeyUp, true);
  target.addEventListener('pointermove', onPointerMove, true);
  target.addEventListener('mousemove', onPointerMove, true);
  target.addEventListener('blur', onBlur);
  return () => {
    installed = false;
    altHeld = false;
    target.removeEventListener('keydown', onKeyDown, true);
    target.removeEventListener('keyup', onKeyUp, true);
    target.removeEventListener('pointermove', onPointerMove, true);
    target.removeEventListener('mousemove', onPointerMove, true);
    target.removeEventListener('blur', onBlur);
  };
}

if (typeof window !== 'undefined') installAltTracking(window);
