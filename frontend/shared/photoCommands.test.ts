import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { uploadPieceRows, uploadPixels } from './photoCommands';

let host: MemoryHost;

beforeEach(() => {
  host = installMemoryHost();
  host.reset();
});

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

  it('posts the pixels in order as pieces of those rows', async () => {
    const [w, h] = [1000, 1100];
    const rgba = new Uint8ClampedArray(w * h * 4);
    for (let i = 0; i < rgba.length; i++) rgba[i] = (i * 7919) >> 9;
    const ids = await uploadPixels(rgba, w);
    const pieces = ids.map((id) => host.uploads.get(id)!);
    expect(pieces.map((p) => p.length)).toEqual([1056 * w * 4, 44 * w * 4]);
    const joined = Buffer.concat(pieces);
    expect(Buffer.compare(joined, Buffer.from(rgba.buffer))).toBe(0);
  });
});
