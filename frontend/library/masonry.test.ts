import { describe, expect, it } from 'vitest';
import { cellsInRows, MASONRY_GAP_PX, placeMasonry, rowSpan, slotBox } from './masonry';

describe('masonry rows', () => {
  it.each([
    [0, 2],
    [2, 2],
    [3, 3],
    [94, 25],
    [-20, 1],
  ])('a cell %i px high spans %i rows of 4 px, its 6 px gap included', (height, span) => {
    expect(rowSpan(height)).toBe(span);
  });

  it('places cells as the grid places them: row by row, each in the first free column at the cursor', () => {
    const layout = placeMasonry([10, 4, 4, 10, 3], 2);
    expect(layout.cells.map(({ row, col }) => [row, col])).toEqual([
      [0, 0],
      [0, 1],
      [4, 1],
      [8, 1],
      [10, 0],
    ]);
    expect(layout.rows).toBe(18);
  });

  it('stacks every cell in one column', () => {
    expect(placeMasonry([3, 5, 2], 1)).toEqual({
      cells: [
        { row: 0, col: 0, span: 3 },
        { row: 3, col: 0, span: 5 },
        { row: 8, col: 0, span: 2 },
      ],
      rows: 10,
    });
    expect(placeMasonry([], 3)).toEqual({ cells: [], rows: 0 });
  });

  it('names the cells that reach into a band of rows', () => {
    const layout = placeMasonry([10, 4, 4, 10, 3], 2);
    expect(cellsInRows(layout, 0, 4)).toEqual([0, 1]);
    expect(cellsInRows(layout, 9, 11)).toEqual([0, 3, 4]);
    expect(cellsInRows(layout, 18, 30)).toEqual([]);
  });
});

describe('slot boxes', () => {
  type Rect = { x: number; y: number; w: number; h: number };
  const at = (length: { share: number; px: number }, width: number) => length.share * width + length.px;
  const overlap = (a: Rect, b: Rect) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

  it.each([
    // Two cards of different aspect, a tall one then a wide one, at the default two columns.
    [[180, 60], 2, 260],
    [[60, 180, 60, 60, 300, 20], 2, 260],
    [[100, 40, 250, 80, 80, 10, 400], 3, 400],
    [[50, 50, 50, 50, 50, 50], 6, 300],
    [[500, 30], 1, 180],
  ])(
    'cards %j in %i columns of a %i px grid: none lies over another, all inside the grid',
    (heights, columns, width) => {
      const layout = placeMasonry(heights.map(rowSpan), columns);
      const rects = layout.cells.map((cell, i): Rect => {
        const box = slotBox(cell, columns);
        expect(box.height).toBeGreaterThanOrEqual(heights[i]);
        return { x: at(box.left, width), y: box.top, w: at(box.width, width), h: box.height };
      });
      for (const [i, a] of rects.entries()) {
        expect(a.w).toBeCloseTo((width - MASONRY_GAP_PX * (columns - 1)) / columns);
        expect(a.x).toBeGreaterThanOrEqual(0);
        expect(a.x + a.w).toBeLessThanOrEqual(width + 1e-9);
        for (const b of rects.slice(i + 1)) expect(overlap(a, b), JSON.stringify([a, b])).toBe(false);
      }
    },
  );
});
