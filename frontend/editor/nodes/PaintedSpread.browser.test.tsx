// A spread painted from its plan in WebKitGTK: what lies above what, read back as pixels.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Rect } from 'react-konva';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { paintPlan, type PaintScene } from '../../render/paintPlan';
import { offsetLayerGroup, PaintedSpread, type LiveGroupChange } from './PaintedSpread';
import { solidUri, testStage } from './testStage';

const view = testStage(200, 100);
const RED = [255, 0, 0, 255];
const GREEN = [0, 128, 0, 255];
const BLUE = [0, 0, 255, 255];
let host: MemoryHost;

beforeEach(() => {
  host = installMemoryHost();
});
afterEach(() => host.reset());

// A photo frame over the left half, an added text overlapping its right edge,
// a foreground plate with the ink box of a hidden template text cut out.
const scene: PaintScene = {
  W: 200,
  H: 100,
  order: ['s0', 't0', 'a1'],
  hidden: ['t0'],
  bounds: { s0: { x: 0, y: 0, w: 0.5, h: 1 }, a1: { x: 0.4, y: 0, w: 0.2, h: 0.5 } },
  filledSlots: ['s0'],
  texts: [
    { box: { x: 0.1, y: 0.6, w: 0.2, h: 0.2 }, touched: true, fgInk: { box: { x: 0.1, y: 0.6, w: 0.2, h: 0.2 } } },
  ],
  plates: { fg: solidUri(20, 10, 'rgb(0,0,255)') },
  bakedTexts: false,
  bgColor: '#ffffff',
  bgPhoto: false,
};

const standIn: Record<string, { x: number; y: number; w: number; h: number; fill: string }> = {
  s0: { x: 0, y: 0, w: 100, h: 100, fill: 'rgb(255,0,0)' },
  a1: { x: 80, y: 0, w: 40, h: 50, fill: 'rgb(0,128,0)' },
};

function paint(options: { live?: LiveGroupChange; lockedAll?: (key: string) => boolean } = {}) {
  return view.render(
    <PaintedSpread
      plan={paintPlan(scene)}
      W={200}
      H={100}
      layer={(key) => {
        const r = standIn[key];
        return r && <Rect name={`node-${key}`} x={r.x} y={r.y} width={r.w} height={r.h} fill={r.fill} />;
      }}
      {...options}
    />,
  );
}

describe('a painted spread', () => {
  it('puts the photo under the foreground plate and the added text above it', async () => {
    await paint();
    await view.until(() => expect(view.pixel(40, 20)).toEqual(BLUE));
    expect(view.pixel(90, 20)).toEqual(GREEN); // the text over the photo and the plate
    expect(view.pixel(40, 70)).toEqual(RED); // the photo through the hidden text's hole
    expect(view.pixel(15, 70)).toEqual(BLUE); // the hole grown by 3 px, not more
    expect(view.pixel(150, 80)).toEqual(BLUE);
  });

  it('moves the members of a live group gesture only', async () => {
    await paint({ live: { keys: ['a1'], move: { dx: 50, dy: 0 } } });
    await view.until(() => expect(view.pixel(150, 20)).toEqual(GREEN));
    expect(view.pixel(90, 20)).toEqual(BLUE);
    expect(view.stage.findOne('.zw-s0')!.x()).toBe(0);
  });

  it('scales the members of a live group gesture about the anchor', async () => {
    await paint({ live: { keys: ['a1'], scale: { kx: 2, ky: 2, ax: 80, ay: 0 } } });
    await view.until(() => expect(view.pixel(155, 90)).toEqual(GREEN));
    expect(view.pixel(165, 20)).toEqual(BLUE);
  });

  it('draws a layer locked entirely but lets the pointer through to what lies below', async () => {
    await paint();
    await view.until(() => expect(view.pixel(90, 20)).toEqual(GREEN));
    expect(view.stage.getIntersection({ x: 90, y: 20 })?.name()).toBe('node-a1');
    await paint({ lockedAll: (key) => key === 'a1' });
    await view.until(() => expect(view.stage.getIntersection({ x: 90, y: 20 })?.name()).toBe('node-s0'));
    expect(view.pixel(90, 20)).toEqual(GREEN);
  });

  it("shifts one frame's group on the stage for a live move and puts it back", async () => {
    await paint();
    await view.until(() => expect(view.pixel(40, 20)).toEqual(BLUE));
    offsetLayerGroup(view.stage, 's0', 100, 0);
    expect(view.pixel(140, 70)).toEqual(BLUE); // moved under the plate, so still covered
    expect(view.pixel(40, 70)).toEqual([255, 255, 255, 255]); // the hole now shows the background
    offsetLayerGroup(view.stage, 's0', 0, 0);
    expect(view.pixel(40, 70)).toEqual(RED);
  });
});
