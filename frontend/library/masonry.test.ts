import { describe, expect, it } from 'vitest';
import { cellsInRows, placeMasonry, rowSpan } from './masonry';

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
