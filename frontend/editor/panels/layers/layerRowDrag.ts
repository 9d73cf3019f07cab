// Reordering rows of the layers panel by dragging: the press measures the
// rows, the drag starts after 4 px of vertical travel, moves are handled once
// per animation frame (scrolling the list near its edges), and the release
// reports where the row landed.
import { dragTarget } from './layerRows';

export interface RowDrag {
  key: string;
  start: number;
  offset: number;
  target: number;
  h: number;
}

const DRAG_START_PX = 4;
const EDGE_PX = 24;
const SCROLL_STEP = 8;

export function beginRowDrag(
  row: HTMLElement,
  press: { clientY: number; pointerId: number },
  key: string,
  report: { show(drag: RowDrag | null): void; dropped(start: number, target: number): void },
): void {
  const list = row.closest<HTMLElement>('.layers-list');
  if (!list) return;
  const rows = [...list.querySelectorAll<HTMLElement>('.layer-row')];
  const start = rows.findIndex((el) => el.dataset.layerKey === key);
  if (start < 0) return;
  // Centres in the list's content coordinates.
  const centres = rows.map((el) => el.offsetTop + el.offsetHeight / 2);
  const h = rows[start].offsetHeight;
  const scroll0 = list.scrollTop;
  let lastY = press.clientY;
  let dragging = false;
  let frame: number | null = null;
  const offset = () => lastY - press.clientY + (list.scrollTop - scroll0);

  const step = () => {
    frame = null;
    const r = list.getBoundingClientRect();
    if (lastY < r.top + EDGE_PX) list.scrollTop -= SCROLL_STEP;
    else if (lastY > r.bottom - EDGE_PX) list.scrollTop += SCROLL_STEP;
    const o = offset();
    report.show({ key, start, offset: o, target: dragTarget(centres, start, o), h });
  };
  const move = (e: PointerEvent) => {
    lastY = e.clientY;
    if (!dragging && Math.abs(e.clientY - press.clientY) > DRAG_START_PX) {
      dragging = true;
      row.setPointerCapture?.(press.pointerId);
    }
    if (dragging && frame === null) frame = requestAnimationFrame(step);
  };
  const up = () => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', up);
    window.removeEventListener('pointercancel', up);
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
    if (!dragging) return;
    report.show(null);
    report.dropped(start, dragTarget(centres, start, offset()));
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', up);
  window.addEventListener('pointercancel', up);
}

// What the panel remembers between clicks: the range anchor and whether the
// click after a drag is to be swallowed.
export function createPanelMemory() {
  let anchor: string | null = null;
  let swallow = false;
  return {
    anchor: () => anchor,
    setAnchor: (key: string | null) => void (anchor = key),
    swallowNextClick: () => void (swallow = true),
    takeSwallowedClick: () => {
      const was = swallow;
      swallow = false;
      return was;
    },
  };
}
