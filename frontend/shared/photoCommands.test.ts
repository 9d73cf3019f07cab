import { describe, expect, it } from 'vitest';
import { uploadPieceRows } from './photoCommands';

describe('uploading a spread in pieces', () => {
  // A spread at print size splits into 8 pieces of whole rows of 16; a narrow one into fewer,
  // none under 4 MiB; a small one goes whole.
  it.each([
    [7157, 3613, 464],
    [1000, 3613, 1056],
    [600, 300, 1760],
    [10, 1, 104864],
  ])('%i x %i: pieces of %i rows', (w, h, rows) => {
    expect(uploadPieceRows(w, h)).toBe(rows);
  });
});
