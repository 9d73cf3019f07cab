// Where the colour popover opens: 244 pixels wide and counted as 318 high,
// kept 8 pixels inside the window.

const POPOVER_W = 244;
const POPOVER_H = 318;
const MARGIN = 8;

export interface Point {
  x: number;
  y: number;
}

// In a window smaller than the popover its top left corner stays in view.
const within = (v: number, room: number) => Math.max(MARGIN, Math.min(v, room - MARGIN));

// A box of this size opened at a point, moved back inside the window.
export function placeInWindow(
  at: Point,
  size: { w: number; h: number },
  windowW: number,
  windowH: number,
): { left: number; top: number } {
  return { left: within(at.x, windowW - size.w), top: within(at.y, windowH - size.h) };
}

export function popoverPosition(at: Point, windowW: number, windowH: number): { left: number; top: number } {
  return placeInWindow(at, { w: POPOVER_W, h: POPOVER_H }, windowW, windowH);
}

// Below the button, or above it when it would not fit below.
export function popoverAtButton(button: Pick<DOMRect, 'left' | 'top' | 'bottom'>, windowH: number): Point {
  const below = button.bottom + POPOVER_H + MARGIN > windowH;
  return { x: button.left, y: below ? button.top - POPOVER_H - 6 : button.bottom + 6 };
}
