// The library grid's masonry: a CSS grid of 4-pixel rows in which every cell spans
// as many rows as its own height needs, plus the 6-pixel gap below it. Cells are
// placed as the grid's own auto-placement would place them (row by row, each in the
// first column free at the cursor), but here, so that a category of a thousand
// items renders only the cells near the visible part of its scroll area.

export const MASONRY_ROW_PX = 4;
export const MASONRY_GAP_PX = 6;

export const rowSpan = (cellHeight: number): number =>
  Math.max(1, Math.ceil((cellHeight + MASONRY_GAP_PX) / MASONRY_ROW_PX));

export interface Placement {
  /** The first row, from 0. */
  row: number;
  /** The column, from 0. */
  col: number;
  span: number;
}

export interface MasonryLayout {
  cells: Placement[];
  rows: number;
}

/**
 * The grid's sparse auto-placement for cells one column wide: the cursor moves
 * forward row by row, and each cell takes the first column at or after the cursor
 * that nothing above still occupies at that row.
 */
export function placeMasonry(spans: readonly number[], columns: number): MasonryLayout {
  const cols = Math.max(1, Math.floor(columns));
  // The row below the lowest cell of each column so far; earlier cells never start lower.
  const free = new Array<number>(cols).fill(0);
  let row = 0;
  let col = 0;
  const cells = spans.map((span) => {
    for (;;) {
      while (col < cols && free[col] > row) col++;
      if (col < cols) break;
      // Nothing free on this row at or after the cursor: on to the next row that frees a column.
      row = Math.max(row + 1, Math.min(...free));
      col = 0;
    }
    const placed = { row, col, span };
    free[col] = row + span;
    col++;
    return placed;
  });
  return { cells, rows: Math.max(0, ...free) };
}

/**
 * Where a placed cell stands in a grid of any width: each length is a share of the
 * grid's width plus pixels, so the page can write it as one `calc()` before the
 * grid was measured. The height is the most the cell's content may take.
 */
export interface SlotBox {
  top: number;
  height: number;
  left: { share: number; px: number };
  width: { share: number; px: number };
}

export function slotBox(cell: Placement, columns: number): SlotBox {
  const cols = Math.max(1, Math.floor(columns));
  // Each column is (W − gaps) / cols wide; a cell starts after `col` columns and gaps.
  const width = { share: 1 / cols, px: -(MASONRY_GAP_PX * (cols - 1)) / cols };
  return {
    top: cell.row * MASONRY_ROW_PX,
    height: cell.span * MASONRY_ROW_PX - MASONRY_GAP_PX,
    left: { share: cell.col * width.share, px: cell.col * (width.px + MASONRY_GAP_PX) },
    width,
  };
}

/** A share-plus-pixels length as CSS. */
export const cssLength = ({ share, px }: { share: number; px: number }): string => `calc(${share * 100}% + ${px}px)`;

/** The indices of the cells that reach into rows [from, to). */
export function cellsInRows(layout: MasonryLayout, from: number, to: number): number[] {
  const shown: number[] = [];
  layout.cells.forEach((cell, i) => {
    if (cell.row < to && cell.row + cell.span > from) shown.push(i);
  });
  return shown;
}
