// Dragging a photo out of its frame: a press on a frame is kept as pending,
// more than 6 px of travel starts the drag, and the release swaps the photo
// with the frame under the pointer (also on another spread after the wheel
// paged there), or moves it to the spread of a pages-strip card. Escape
// calls it off. While it runs a ghost of the photo follows the pointer.
import type Konva from 'konva';
import { useEffect, useRef, useState, type RefObject } from 'react';
import { useAlbum } from '../../album/store';
import { slotAtPoint } from '../rules/slotAtPoint';
import type { WorkspaceLayout } from '../rules/workspaceLayout';
import './photoDrag.css';

const PHOTO_DRAG_START_PX = 6;
const GHOST_OFFSET = 10;
const CARD_ATTR = 'data-fs-spread';
const CARD_OVER = 'fs2-card--dropover';

interface Press {
  from: number;
  sx: number;
  sy: number;
  spread: number;
}

export interface PhotoDrag {
  fromSpread: number;
  from: number;
  target: number;
}

// The frame under a client point on the shown spread, or -1 off the stage.
function targetAt(stage: Konva.Stage | null, layout: WorkspaceLayout | null, clientX: number, clientY: number) {
  const spread = useAlbum.getState().spreads[useAlbum.getState().currentIndex];
  if (!stage || !layout || !spread) return -1;
  const r = stage.container().getBoundingClientRect();
  if (!(r.width > 0 && r.height > 0)) return -1;
  const point = { x: (clientX - r.left) / r.width, y: (clientY - r.top) / r.height };
  if (point.x < 0 || point.x > 1 || point.y < 0 || point.y > 1) return -1;
  return slotAtPoint(layout.geometry, spread, point);
}

const cardAt = (x: number, y: number) =>
  (typeof document.elementFromPoint === 'function' ? document.elementFromPoint(x, y) : null)?.closest<HTMLElement>(
    `[${CARD_ATTR}]`,
  ) ?? null;

export function usePhotoDrag(stageRef: RefObject<Konva.Stage | null>, layoutRef: RefObject<WorkspaceLayout | null>) {
  const [drag, setDrag] = useState<PhotoDrag | null>(null);
  // The ghost follows the pointer by its style alone: no render per move.
  const pointer = useRef({ x: 0, y: 0 });
  const ghostEl = useRef<HTMLElement | null>(null);
  const placeGhost = () => {
    const el = ghostEl.current;
    if (!el) return;
    el.style.left = `${pointer.current.x + GHOST_OFFSET}px`;
    el.style.top = `${pointer.current.y + GHOST_OFFSET}px`;
  };
  const ghostRef = (el: HTMLElement | null) => {
    ghostEl.current = el;
    placeGhost();
  };
  const stop = useRef<(() => void) | null>(null);
  useEffect(() => () => stop.current?.(), []);

  const press = (from: number, sx: number, sy: number) => {
    stop.current?.();
    const s = useAlbum.getState();
    if (s.spreadSelected) return;
    const kept: Press = { from, sx, sy, spread: s.currentIndex };
    let running: PhotoDrag | null = null;
    let card: HTMLElement | null = null;
    const markCard = (next: HTMLElement | null) => {
      if (next === card) return;
      card?.classList.remove(CARD_OVER);
      card = next;
      card?.classList.add(CARD_OVER);
    };
    const end = () => {
      window.removeEventListener('mousemove', onMove, true);
      window.removeEventListener('mouseup', onUp, true);
      window.removeEventListener('wheel', onWheel, true);
      window.removeEventListener('keydown', onKey, true);
      markCard(null);
      stop.current = null;
      if (running) {
        running = null;
        setDrag(null);
        useAlbum.getState().setPhotoDragging(false);
      }
    };
    const onMove = (e: MouseEvent) => {
      const st = useAlbum.getState();
      if (st.spreadSelected) return end();
      if (!running && st.currentIndex !== kept.spread) return end();
      const target = targetAt(stageRef.current, layoutRef.current, e.clientX, e.clientY);
      if (!running) {
        if (Math.hypot(e.clientX - kept.sx, e.clientY - kept.sy) <= PHOTO_DRAG_START_PX) return;
        running = { fromSpread: kept.spread, from: kept.from, target };
        st.setPhotoDragging(true);
      } else running = { ...running, target };
      setDrag((old) => (old && old.target === running!.target && old.from === running!.from ? old : { ...running! }));
      pointer.current = { x: e.clientX, y: e.clientY };
      placeGhost();
      const over = cardAt(e.clientX, e.clientY);
      markCard(over && Number(over.getAttribute(CARD_ATTR)) !== running.fromSpread ? over : null);
    };
    const onUp = (e: MouseEvent) => {
      const done = running;
      end();
      if (!done) return;
      const st = useAlbum.getState();
      const over = cardAt(e.clientX, e.clientY);
      if (over) {
        const to = Number(over.getAttribute(CARD_ATTR));
        if (Number.isInteger(to) && to !== done.fromSpread) st.moveImageToSpread(done.fromSpread, done.from, to);
        return;
      }
      const target = targetAt(stageRef.current, layoutRef.current, e.clientX, e.clientY);
      if (target >= 0) st.swapSpreadPhoto(done.fromSpread, done.from, st.currentIndex, target);
    };
    // The wheel pages through the spreads while a photo is carried.
    const onWheel = (e: WheelEvent) => {
      if (!running || e.deltaY === 0) return;
      e.preventDefault();
      const st = useAlbum.getState();
      const next = st.currentIndex + (e.deltaY > 0 ? 1 : -1);
      if (next >= 0 && next < st.spreads.length) st.setCurrent(next);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || !running) return;
      e.preventDefault();
      e.stopPropagation();
      end();
    };
    window.addEventListener('mousemove', onMove, true);
    window.addEventListener('mouseup', onUp, true);
    window.addEventListener('wheel', onWheel, { capture: true, passive: false });
    window.addEventListener('keydown', onKey, true);
    stop.current = end;
  };

  return { press, drag, ghostRef };
}

// The photo's thumbnail beside the pointer; it never takes the pointer.
export function PhotoDragGhost({ ghostRef, thumb }: { ghostRef: (el: HTMLElement | null) => void; thumb?: string }) {
  if (!thumb) return null;
  return <img ref={ghostRef} className="photo-drag-ghost" src={thumb} alt="" />;
}
