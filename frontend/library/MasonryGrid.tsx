// The library's masonry grid with only the cells near the visible part of its
// scroll area in the page, each at the place the grid's rows and span rule give it. Each cell's height is measured once it is shown (and
// again when it changes, for example when its thumbnail loads); until then it is
// estimated from its picture's ratio. Spans and the window are recomputed in the
// next animation frame, at most once per frame however many cells report.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { cellsInRows, cssLength, MASONRY_GAP_PX, MASONRY_ROW_PX, placeMasonry, rowSpan, slotBox } from './masonry';

export interface MasonryItem {
  key: string;
  /** A height guess for a column this wide, before the cell was measured. */
  estimate(columnWidth: number): number;
  render(): ReactNode;
}

interface GridProps {
  items: readonly MasonryItem[];
  columns: number;
  /** The element that scrolls the grid. */
  scroller: RefObject<HTMLElement | null>;
  className: string;
  /** A cell to bring to the middle of the scroll area when it or `focusDeps` change. */
  focusKey: string | null;
  focusDeps: readonly unknown[];
  /** Shown instead of cells, across the whole row. */
  empty?: ReactNode;
}

// Cells this far above and below the visible part stay in the page, so a scroll of a
// screen or so never shows a gap before the next frame fills it.
const OVERSCAN_PX = 900;

interface View {
  top: number;
  height: number;
  width: number;
}

function useMasonryRows(grid: RefObject<HTMLElement | null>, scroller: RefObject<HTMLElement | null>) {
  const [heights, setHeights] = useState<ReadonlyMap<string, number>>(() => new Map());
  const [view, setView] = useState<View>({ top: 0, height: 800, width: 0 });

  useEffect(() => {
    const el = grid.current;
    const area = scroller.current;
    if (!el || !area) return;
    let frame = 0;
    const measured = new Map<string, number>();
    const update = () => {
      frame = 0;
      let changed = false;
      for (const cell of Array.from(el.children) as HTMLElement[]) {
        const key = cell.dataset.key;
        if (!key) continue;
        const h = cell.getBoundingClientRect().height;
        if (measured.get(key) !== h) {
          measured.set(key, h);
          changed = true;
        }
      }
      const gridTop = el.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
      const next = { top: area.scrollTop - gridTop, height: area.clientHeight, width: el.clientWidth };
      setView((v) => (v.top === next.top && v.height === next.height && v.width === next.width ? v : next));
      if (changed) setHeights(new Map(measured));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(update);
    };
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
    const watch = () => {
      sizes?.disconnect();
      sizes?.observe(el);
      sizes?.observe(area);
      for (const cell of Array.from(el.children)) sizes?.observe(cell);
    };
    const children = new MutationObserver(() => {
      watch();
      schedule();
    });
    children.observe(el, { childList: true });
    // "load" does not bubble; it reaches the grid in the capture phase.
    el.addEventListener('load', schedule, true);
    area.addEventListener('scroll', schedule, { passive: true });
    watch();
    schedule();
    return () => {
      if (frame) cancelAnimationFrame(frame);
      sizes?.disconnect();
      children.disconnect();
      el.removeEventListener('load', schedule, true);
      area.removeEventListener('scroll', schedule);
    };
  }, [grid, scroller]);

  return { heights, view };
}

export function MasonryGrid({ items, columns, scroller, className, focusKey, focusDeps, empty }: GridProps) {
  const grid = useRef<HTMLDivElement>(null);
  const { heights, view } = useMasonryRows(grid, scroller);
  const columnWidth = view.width > 0 ? (view.width - MASONRY_GAP_PX * (columns - 1)) / columns : 120;
  const layout = placeMasonry(
    items.map((item) => rowSpan(heights.get(item.key) ?? item.estimate(columnWidth))),
    columns,
  );
  const from = Math.floor((view.top - OVERSCAN_PX) / MASONRY_ROW_PX);
  const to = Math.ceil((view.top + view.height + OVERSCAN_PX) / MASONRY_ROW_PX);
  const shown = cellsInRows(layout, from, to);

  // The focused cell may be outside the window: scroll to where it is placed.
  const focusIndex = focusKey === null ? -1 : items.findIndex((item) => item.key === focusKey);
  useLayoutEffect(() => {
    const area = scroller.current;
    const el = grid.current;
    const cell = layout.cells[focusIndex];
    if (!area || !el || !cell) return;
    const gridTop = el.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
    const top = gridTop + cell.row * MASONRY_ROW_PX;
    const bottom = top + cell.span * MASONRY_ROW_PX - MASONRY_GAP_PX;
    // A cell already in full view stays put: a click must not move what is under the pointer.
    if (top >= area.scrollTop && bottom <= area.scrollTop + area.clientHeight) return;
    area.scrollTo?.({ top: Math.max(0, (top + bottom) / 2 - area.clientHeight / 2) });
    // Only when the focus or what it depends on changes, not on every measurement.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focusKey, ...focusDeps]);

  return (
    <div
      ref={grid}
      className={className}
      data-testid="library-grid"
      data-columns={columns}
      style={{ height: items.length > 0 ? layout.rows * MASONRY_ROW_PX : undefined }}
    >
      {shown.map((i) => {
        // Each cell stands where its grid area would be: the grid's own track sizing over
        // thousands of 4-pixel rows costs WebKit more than the cells themselves.
        const box = slotBox(layout.cells[i], columns);
        return (
          <div
            key={items[i].key}
            className="kho-slot"
            data-key={items[i].key}
            style={{
              top: box.top,
              left: cssLength(box.left),
              width: cssLength(box.width),
            }}
          >
            {items[i].render()}
          </div>
        );
      })}
      {items.length === 0 && empty}
    </div>
  );
}
