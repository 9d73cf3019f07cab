// The library grid's masonry: a CSS grid of 4-pixel rows in which every cell spans
// as many rows as its own height needs, plus the 6-pixel gap below it. Spans are
// measured again in the next animation frame, at most once per frame however many
// cells report a change.
import { useEffect, type DependencyList, type RefObject } from 'react';

export const MASONRY_ROW_PX = 4;
export const MASONRY_GAP_PX = 6;

export const rowSpan = (cellHeight: number): number =>
  Math.max(1, Math.ceil((cellHeight + MASONRY_GAP_PX) / MASONRY_ROW_PX));

/** Sets each child's row span from its height; the cells sit at the top of their area. */
export function layOutMasonry(grid: HTMLElement): void {
  const cells = Array.from(grid.children) as HTMLElement[];
  // All reads first, then all writes: one layout for the whole grid.
  const spans = cells.map((cell) => rowSpan(cell.getBoundingClientRect().height));
  cells.forEach((cell, i) => {
    const span = `span ${spans[i]}`;
    if (cell.style.gridRowEnd !== span) cell.style.gridRowEnd = span;
  });
}

export function useMasonryRows(grid: RefObject<HTMLElement | null>, deps: DependencyList): void {
  useEffect(() => {
    const el = grid.current;
    if (!el) return;
    let frame = 0;
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        layOutMasonry(el);
      });
    };
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
    const watchCells = () => {
      if (!sizes) return;
      sizes.disconnect();
      sizes.observe(el);
      for (const cell of Array.from(el.children)) sizes.observe(cell);
    };
    const children = new MutationObserver(() => {
      watchCells();
      schedule();
    });
    children.observe(el, { childList: true });
    // "load" does not bubble; it reaches the grid in the capture phase.
    el.addEventListener('load', schedule, true);
    watchCells();
    schedule();
    return () => {
      if (frame) cancelAnimationFrame(frame);
      sizes?.disconnect();
      children.disconnect();
      el.removeEventListener('load', schedule, true);
    };
    // The callers name what changes the cells: tab, category, size, list lengths.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}
