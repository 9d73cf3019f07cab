// The photo frame drawn in WebKitGTK: shapes, fades, borders, effects and
// the empty and missing states, read back as pixels.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { clearDisplayImages } from '../../shared/imageCache';
import type { ImageMeta, SlotTransform } from '../../album/model';
import { PhotoSlotNode, type PhotoSlotNodeProps } from './PhotoSlotNode';
import { near, pictureUri, solidUri, testStage } from './testStage';

const view = testStage(200, 120);
let host: MemoryHost;
const box = { x: 20, y: 20, w: 160, h: 80 };

const RED = [220, 40, 30, 255];
const redPhoto = solidUri(40, 20, 'rgb(220,40,30)');
// Left half black, right half white: effects show at the middle and in the levels.
const splitPhoto = pictureUri(40, 20, (ctx) => {
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, 20, 20);
  ctx.fillStyle = '#fff';
  ctx.fillRect(20, 0, 20, 20);
});

const photo = (path: string): ImageMeta => ({
  id: `img_${path}`,
  path,
  name: path,
  width: 4000,
  height: 2000,
  ratio: 2,
  capturedAt: '',
  thumb: '',
  isBw: false,
});

beforeEach(() => {
  clearDisplayImages();
  host = installMemoryHost();
  host.handle('get_display_image', ({ path }) => {
    if (path === 'red.jpg') return redPhoto;
    if (path === 'split.jpg') return splitPhoto;
    throw new Error('Không đọc được ảnh');
  });
});
afterEach(() => host.reset());

const slot = (transform: SlotTransform, more: Partial<PhotoSlotNodeProps> = {}) =>
  view.render(<PhotoSlotNode index={0} px={box} img={photo('red.jpg')} transform={transform} {...more} />);

describe('the photo frame on the canvas', () => {
  it('fills the frame with the photo and leaves the outside alone', async () => {
    await slot({});
    await view.until(() => expect(view.pixel(100, 60)).toEqual(RED));
    expect(view.pixel(10, 10)[3]).toBe(0);
  });

  it('clips the photo to the frame shape', async () => {
    await slot({}, { shape: 'ellipse' });
    await view.until(() => expect(view.pixel(100, 60)).toEqual(RED));
    // The frame's corner lies outside the ellipse; the middle of its left edge inside.
    expect(view.pixel(23, 23)[3]).toBe(0);
    expect(near(view.pixel(24, 60), RED, 40)).toBe(true);
  });

  it('fades the photo out by its gradient', async () => {
    await slot({ gradient: { dir: 'down', start: 0.25, end: 0.5 } });
    await view.until(() => expect(view.pixel(100, 25)).toEqual(RED));
    expect(view.pixel(100, 90)[3]).toBe(0);
    // Half-way through the fade the photo is half there.
    const a = view.pixel(100, 20 + 0.375 * 80)[3];
    expect(a).toBeGreaterThan(90);
    expect(a).toBeLessThan(165);
  });

  it('fades only the photo, not the border drawn over it', async () => {
    await slot({ gradient: { dir: 'up', start: 0.2, end: 0.5 }, borderPt: 2, borderColor: '#00ff00' }, { ptPx: 2 });
    await view.until(() => expect(view.pixel(100, 94)).toEqual(RED));
    expect(view.pixel(100, 40)[3]).toBe(0);
    expect(view.pixel(21, 40)).toEqual([0, 255, 0, 255]);
  });

  it('strokes the border centred on the frame edge in the album colour', async () => {
    await slot({}, { borderPx: 8, borderColor: '#0000ff' });
    await view.until(() => expect(view.pixel(100, 60)).toEqual(RED));
    expect(view.pixel(22, 60)).toEqual([0, 0, 255, 255]);
    expect(view.pixel(17, 60)).toEqual([0, 0, 255, 255]);
    expect(view.pixel(26, 60)).toEqual(RED);
  });

  // The red photo, or the split one for the blur, at the frame's middle (x 100) and a little left of it;
  // the split photo's black ends 6 pixels left of the middle once scaled up.
  it.each<[string, SlotTransform, string, (middle: number[], left: number[]) => void]>([
    // Red 220, green 40, blue 30: 30 + 10 × 0.6 + 180 × 0.4.
    ['black and white', { bw: { on: true } }, 'red.jpg', (m) => expect(near(m, [108, 108, 108, 255], 2)).toBe(true)],
    ['brightness', { brightness: 0.2 }, 'red.jpg', (m) => expect(m[1]).toBeGreaterThan(80)],
    ['contrast', { contrast: 60 }, 'red.jpg', (m) => expect(m[1]).toBeLessThan(30)],
    ['blur', { blur: 1 }, 'split.jpg', () => expect(view.pixel(94, 60)[0]).toBeGreaterThan(20)],
    ['grain', { grain: { amount: 1, size: 0, rough: 1 } }, 'red.jpg', (m, l) => expect(m.join()).not.toBe(l.join())],
  ])('applies the %s effect', async (_name, transform, path, check) => {
    await view.render(<PhotoSlotNode index={0} px={box} img={photo(path)} transform={transform} />);
    await view.until(() => check(view.pixel(100, 60), view.pixel(70, 60)));
    expect(view.pixel(100, 60)[3]).toBe(255);
  });

  it('draws the split photo sharp without effects', async () => {
    await view.render(<PhotoSlotNode index={0} px={box} img={photo('split.jpg')} transform={{}} />);
    await view.until(() => expect(view.pixel(106, 60)).toEqual([255, 255, 255, 255]));
    expect(view.pixel(94, 60)).toEqual([0, 0, 0, 255]);
  });

  it('shows the missing-photo state in its frame when the image cannot be had', async () => {
    await view.render(
      <PhotoSlotNode index={0} px={box} img={photo('gone.jpg')} transform={{}} borderPx={4} borderColor="#0000ff" />,
    );
    await view.until(() => expect(view.pixel(30, 30)).toEqual([241, 239, 247, 255]));
    // The crossed mark at the middle, and no border (there is no photo to frame).
    expect(view.pixel(100, 60)).not.toEqual([241, 239, 247, 255]);
    expect(view.pixel(20, 60)).not.toEqual([0, 0, 255, 255]);
  });

  it('draws an empty frame filled, or only outlined over a background photo', async () => {
    await view.render(<PhotoSlotNode index={2} px={box} transform={{}} />);
    await view.until(() => expect(view.pixel(30, 30)).toEqual([241, 239, 247, 255]));
    await view.render(<PhotoSlotNode index={2} px={box} transform={{}} bgBehind />);
    await view.until(() => expect(view.pixel(30, 30)[3]).toBe(0));
  });
});
