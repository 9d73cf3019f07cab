import { describe, expect, it } from 'vitest';
import { photoPlacement } from './photoPlacement';

describe('photo placement in a frame', () => {
  it.each([
    // image, frame, transform → drawn box and crop
    ['a wide photo covers a square frame, centred', [300, 200], [100, 100], {}, [0, 0, 100, 100], [50, 0, 200, 200]],
    ['panned to one edge', [300, 200], [100, 100], { panX: -1 }, [0, 0, 100, 100], [0, 0, 200, 200]],
    ['panned to the other', [300, 200], [100, 100], { panX: 1 }, [0, 0, 100, 100], [100, 0, 200, 200]],
    ['zoomed in twice', [300, 200], [100, 100], { zoom: 2 }, [0, 0, 100, 100], [100, 50, 100, 100]],
    ['contained', [300, 200], [100, 100], { fit: 'contain' }, [0, 100 / 6, 100, 200 / 3], [0, 0, 300, 200]],
  ] as const)('%s', (_, [iw, ih], [fw, fh], t, [x, y, w, h], [cx, cy, cw, ch]) => {
    const p = photoPlacement(iw, ih, fw, fh, t)!;
    expect([p.x, p.y, p.w, p.h].map((v) => +v.toFixed(6))).toEqual([x, y, w, h].map((v) => +v.toFixed(6)));
    const c = p.crop;
    expect([c.x, c.y, c.width, c.height].map((v) => +v.toFixed(6))).toEqual([cx, cy, cw, ch].map((v) => +v.toFixed(6)));
  });

  it.each([
    [0, 200, 100, 100],
    [300, 0, 100, 100],
    [300, 200, 0, 100],
    [Number.NaN, 200, 100, 100],
    [-300, 200, 100, 100],
  ])('draws nothing for a photo of %d × %d in a frame of %d × %d', (iw, ih, fw, fh) => {
    expect(photoPlacement(iw, ih, fw, fh)).toBeNull();
  });
});
