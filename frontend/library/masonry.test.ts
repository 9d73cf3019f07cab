import { describe, expect, it } from 'vitest';
import { layOutMasonry, rowSpan } from './masonry';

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

  it('sets every cell of the grid to the span of its own height', () => {
    const grid = document.createElement('div');
    const heights = [120, 40, 0];
    for (const h of heights) {
      const cell = document.createElement('button');
      cell.getBoundingClientRect = () => ({ height: h }) as DOMRect;
      grid.append(cell);
    }
    layOutMasonry(grid);
    expect(Array.from(grid.children, (c) => (c as HTMLElement).style.gridRowEnd)).toEqual([
      'span 32',
      'span 12',
      'span 2',
    ]);
  });
});
