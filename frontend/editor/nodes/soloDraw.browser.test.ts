// A layer drawing one node over pictures of the rest, in WebKitGTK: what the
// layer's own canvas shows while a gesture moves that node, against the same
// layer drawn whole.
import Konva from 'konva';
import { afterEach, describe, expect, it } from 'vitest';
import { soloDraw } from './soloDraw';

Konva.pixelRatio = 1;
const W = 120;
const H = 60;
let stage: Konva.Stage | null = null;
afterEach(() => {
  stage?.destroy();
  stage = null;
});

const pixelsOf = (canvas: HTMLCanvasElement) => [...canvas.getContext('2d')!.getImageData(0, 0, W, H).data];
const ownPixels = (layer: Konva.Layer) => pixelsOf(layer.getCanvas()._canvas);
const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));

// The largest difference of one channel between two pictures.
const largestDifference = (a: number[], b: number[]) => a.reduce((m, v, i) => Math.max(m, Math.abs(v - b[i])), 0);

// Under the photo a background and a text-like shape; over it a plain
// half-transparent plate, a faded group, a cached group punching a hole, and a
// multiplying tint across the photo's path.
function spreadLayer() {
  const container = document.createElement('div');
  document.body.append(container);
  stage = new Konva.Stage({ container, width: W, height: H });
  const layer = new Konva.Layer();
  stage.add(layer);
  layer.add(new Konva.Rect({ width: W, height: H, fill: 'rgb(200,180,120)' }));
  const under = new Konva.Rect({ x: 5, y: 5, width: 20, height: 10, fill: 'rgb(20,40,200)' });
  layer.add(under);
  const frameGroup = new Konva.Group({ clipX: 30, clipY: 10, clipWidth: 60, clipHeight: 40 });
  const photo = new Konva.Rect({ x: 10, y: 10, width: 50, height: 40, fill: 'rgb(30,160,60)' });
  frameGroup.add(photo);
  layer.add(frameGroup);
  layer.add(new Konva.Rect({ x: 0, y: 30, width: W, height: 10, fill: 'rgba(255,255,255,0.5)' }));
  const faded = new Konva.Group({ opacity: 0.4 });
  faded.add(new Konva.Rect({ x: 40, y: 0, width: 10, height: H, fill: 'rgb(120,0,120)' }));
  faded.add(new Konva.Rect({ x: 45, y: 20, width: 10, height: 10, fill: 'rgb(0,0,0)' }));
  layer.add(faded);
  const holed = new Konva.Group();
  holed.add(new Konva.Rect({ x: 60, y: 0, width: 20, height: H, fill: 'rgb(250,250,250)' }));
  holed.add(
    new Konva.Rect({ x: 65, y: 20, width: 10, height: 20, fill: 'black', globalCompositeOperation: 'destination-out' }),
  );
  layer.add(holed);
  holed.cache();
  layer.add(
    new Konva.Rect({
      x: 20,
      y: 15,
      width: 90,
      height: 10,
      fill: 'rgb(250,60,60)',
      globalCompositeOperation: 'multiply',
    }),
  );
  layer.draw();
  return { layer, under, photo };
}

describe('a layer drawing one node over pictures of the rest', () => {
  it('shows what the whole layer shows, with the node where the gesture moved it', async () => {
    const { layer, photo } = spreadLayer();
    const end = soloDraw(photo);
    for (const x of [32, 34, 37]) {
      photo.x(x);
      layer.draw();
      const solo = ownPixels(layer);
      // A draw on another canvas (an export, a colour pick) is of the whole layer.
      const whole = pixelsOf(layer.toCanvas({ pixelRatio: 1 }));
      expect(largestDifference(solo, whole)).toBeLessThanOrEqual(2);
      // Across the photo's right edge, clear of everything over it.
      const at = (px: number) => solo.slice((45 * W + px) * 4, (45 * W + px) * 4 + 3);
      expect(at(x + 48)).toEqual([30, 160, 60]);
      expect(at(x + 51)).toEqual([200, 180, 120]);
    }
    end();
    await frame();
    const afterwards = ownPixels(layer);
    photo.x(37);
    layer.draw();
    expect(afterwards).toEqual(ownPixels(layer));
  });

  it('draws the layer whole again when the gesture ends, with what changed meanwhile', async () => {
    const { layer, under } = spreadLayer();
    const end = soloDraw(layer.findOne((n: Konva.Node) => n.getClassName() === 'Group' && !n.isCached())!);
    layer.draw();
    under.fill('rgb(250,250,0)');
    end();
    await frame();
    const i = (8 * W + 10) * 4;
    expect(ownPixels(layer).slice(i, i + 3)).toEqual([250, 250, 0]);
  });
});
