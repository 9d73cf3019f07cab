// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { gridColumns, readThumbSize, storeThumbSize, THUMB_SIZE_KEY, thumbSizeFrom } from './thumbSize';

describe('the thumbnail size', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    [null, 5],
    ['', 5],
    ['abc', 5],
    ['0', 5],
    ['NaN', 5],
    ['1', 1],
    ['3', 3],
    ['6', 6],
    ['9', 6],
    ['-2', 1],
    ['2.6', 3],
  ])('stored as %j is %i', (text, size) => {
    expect(thumbSizeFrom(text)).toBe(size);
  });

  it.each([
    [6, 1],
    [5, 2],
    [1, 6],
  ])('%i gives %i columns', (size, columns) => {
    expect(gridColumns(size)).toBe(columns);
  });

  it('is clamped when stored, and read back from the storage', () => {
    expect(readThumbSize()).toBe(5);
    expect(storeThumbSize(8)).toBe(6);
    expect(localStorage.getItem(THUMB_SIZE_KEY)).toBe('6');
    expect(storeThumbSize(0)).toBe(1);
    expect(readThumbSize()).toBe(1);
  });
});
