// Plates and the background photo drawn in WebKitGTK, read back as pixels.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Rect } from 'react-konva';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { clearDisplayImages } from '../../shared/imageCache';
import { BackgroundPhotoNode, PlainPlateImage, PlateImage } from './PlateNodes';
import { pictureUri, solidUri, testStage } from './testStage';

const view = testStage(200, 100);
const plate = solidUri(20, 10, 'rgb(0,0,255)');
const GREEN = [0, 128, 0, 255];
const BLUE = [0, 0, 255, 255];
let host: MemoryHost;

beforeEach(() => {
  clearDisplayImages();
  host = installMemoryHost();
});
afterEach(() => host.reset());

// A green layer below the plate shows wherever the plate is cut open.
const below = <Rect width={200} height={100} fill="rgb(0,128,0)" />;

describe('plates', () => {
  it('covers the stage without holes', async () => {
    await view.render(
      <>
        {below}
        <PlateImage url={plate} w={200} h={100} />
      </>,
    );
    await view.until(() => expect(view.pixel(100, 50)).toEqual(BLUE));
  });

  it('shows what lies below through each hole and only there', async () => {
    await view.render(
      <>
        {below}
        <PlateImage
          url={plate}
          w={200}
          h={100}
          holes={[
            { x: 10, y: 10, w: 40, h: 30 },
            { x: 120, y: 50, w: 50, h: 40 },
          ]}
        />
      </>,
    );
    await view.until(() => expect(view.pixel(100, 20)).toEqual(BLUE));
    expect(view.pixel(30, 25)).toEqual(GREEN);
    expect(view.pixel(140, 70)).toEqual(GREEN);
    expect(view.pixel(55, 25)).toEqual(BLUE);
  });

  it('draws a plain plate into its rectangle', async () => {
    await view.render(<PlainPlateImage url={plate} x={50} y={20} w={40} h={30} />);
    await view.until(() => expect(view.pixel(60, 30)).toEqual(BLUE));
    expect(view.pixel(40, 30)[3]).toBe(0);
  });
});

describe('the background photo', () => {
  // Left half red, right half white, 400 × 100: on a 200 × 100 stage at zoom 2 and
  // panned fully right (x 0.5 of the stage), the photo's left quarter shows.
  const wide = pictureUri(40, 10, (ctx) => {
    ctx.fillStyle = 'rgb(255,0,0)';
    ctx.fillRect(0, 0, 20, 10);
    ctx.fillStyle = '#fff';
    ctx.fillRect(20, 0, 20, 10);
  });
  const record = {
    id: 'img_bg',
    path: 'bg.jpg',
    name: 'bg',
    width: 400,
    height: 100,
    ratio: 4,
    capturedAt: '',
    thumb: '',
    isBw: false,
  };

  it('covers the stage, zoomed and panned within its overflow', async () => {
    host.handle('get_display_image', () => wide);
    await view.render(<BackgroundPhotoNode img={record} w={200} h={100} t={{ zoom: 2, x: 5, y: 3 }} />);
    await view.until(() => expect(view.pixel(190, 50)).toEqual([255, 0, 0, 255]));
    expect(view.pixel(5, 5)).toEqual([255, 0, 0, 255]);
    expect(view.stage.findOne('.bg-photo')?.x()).toBeCloseTo(0, 6);
  });

  it('draws nothing without an image', async () => {
    host.handle('get_display_image', () => Promise.reject(new Error('gone')));
    await view.render(<BackgroundPhotoNode img={record} w={200} h={100} />);
    await new Promise((r) => setTimeout(r, 100));
    expect(view.stage.findOne('.bg-photo')).toBeUndefined();
  });
});
