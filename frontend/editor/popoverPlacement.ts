// Where the colour popover opens: 244 pixels wide and counted as 318 high,
// kept 8 pixels inside the window.

export const POPOVER_W = 244;
export const POPOVER_H = 318;
const MARGIN = 8;

export interface Point {
  x: number;
  y: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));

export function popoverPosition(at: Point, windowW: number, windowH: number): { left: number; top: number } {
  return { left: clamp(at.x, MARGIN, windowW - POPOVER_W - MARGIN), top: clamp(at.y, MARGIN, windowH - POPOVER_H - MARGIN) };
}

// Below the button, or above it when it would not fit below.
export function popoverAtButton(button: Pick<DOMRect, 'left' | 'top' | 'bottom'>, windowH: number): Point {
  const below = button.bottom + POPOVER_H + MARGIN > windowH;
  return { x: button.left, y: below ? button.top - POPOVER_H - 6 : button.bottom + 6 };
}
