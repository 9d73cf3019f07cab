import Konva from 'konva';
import { expect, it } from 'vitest';
import { HANDLE_STYLE } from './handleStyle';

// Reading a layer's pixels (colour sampling, snapshots, checks) must keep
// working while the selection handles with their rotation icon are drawn.
it('draws the rotation icon without making its layer unreadable', async () => {
  const host = document.createElement('div');
  document.body.append(host);
  const stage = new Konva.Stage({ container: host, width: 200, height: 200 });
  const layer = new Konva.Layer();
  stage.add(layer);
  const box = new Konva.Rect({ x: 60, y: 80, width: 80, height: 60, fill: '#999' });
  const handles = new Konva.Transformer({ ...HANDLE_STYLE, nodes: [box] });
  layer.add(box, handles);
  layer.draw();
  const rotater = () => handles.findOne<Konva.Rect>('.rotater')!;
  await expect.poll(() => !!rotater().fillPatternImage(), { timeout: 5_000 }).toBe(true);
  layer.draw();

  const context = layer.getCanvas().getContext()._context as CanvasRenderingContext2D;
  const ratio = layer.getCanvas().getPixelRatio();
  const at = rotater().getAbsolutePosition();
  const pixel = context.getImageData(Math.round(at.x * ratio), Math.round(at.y * ratio), 1, 1).data;
  // The icon's accent disc is drawn where the rotation anchor sits.
  expect([pixel[0], pixel[1], pixel[2]]).toEqual([0x6e, 0x76, 0xff]);
  stage.destroy();
  host.remove();
});
