// Gestures on a photo frame in WebKitGTK: panning and zooming in crop mode,
// entering crop mode, and what a content lock holds back.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { clearDisplayImages } from '../../shared/imageCache';
import { colorDragActive } from '../../album/colorDrag';
import type { SlotTransform } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { PhotoSlotNode, type PhotoSlotNodeProps } from './PhotoSlotNode';
import { solidUri, testStage } from './testStage';
import { EDIT_TAB_EVENT } from '../../shared/events';

const view = testStage(200, 120);
let host: MemoryHost;
// A 40 × 40 photo in a 160 × 80 frame: covering, it overflows 40 pixels above and below.
const box = { x: 20, y: 20, w: 160, h: 80 };
const img: ImageMeta = {
  id: 'img_sq',
  path: 'sq.jpg',
  name: 'sq',
  width: 4000,
  height: 4000,
  ratio: 1,
  capturedAt: '',
  thumb: '',
  isBw: false,
};

beforeEach(() => {
  clearDisplayImages();
  host = installMemoryHost();
  host.handle('get_display_image', () => solidUri(40, 40, 'rgb(10,200,10)'));
});
afterEach(() => host.reset());

async function slot(transform: SlotTransform, more: Partial<PhotoSlotNodeProps> = {}) {
  const onTransform = vi.fn();
  const onSelect = vi.fn();
  const onEnterCrop = vi.fn();
  const onBeginMove = vi.fn();
  await view.render(
    <PhotoSlotNode
      index={0}
      px={box}
      img={img}
      transform={transform}
      onTransform={onTransform}
      onSelect={onSelect}
      onEnterCrop={onEnterCrop}
      onBeginMove={onBeginMove}
      {...more}
    />,
  );
  await view.until(() => expect(view.pixel(100, 60)).toEqual([10, 200, 10, 255]));
  return { onTransform, onSelect, onEnterCrop, onBeginMove };
}

// Native events at a stage point, as the pointer would send them.
function at(type: string, x: number, y: number, init: MouseEventInit & { deltaY?: number } = {}) {
  const [target, event] = eventAt(type, x, y, init);
  return act(async () => void target.dispatchEvent(event));
}
function eventAt(type: string, x: number, y: number, init: MouseEventInit & { deltaY?: number } = {}) {
  const rect = view.stage.container().getBoundingClientRect();
  const target = type.startsWith('mouse') && type !== 'mousedown' ? window : view.stage.content;
  const options = {
    bubbles: true,
    cancelable: true,
    clientX: rect.left + x,
    clientY: rect.top + y,
    button: 0,
    ...init,
  };
  const event = type === 'wheel' ? new WheelEvent(type, options) : new MouseEvent(type, options);
  return [target, event] as const;
}
// A press and release on the stage; two of them quickly make the canvas library's double click.
async function click(x: number, y: number) {
  await at('mousedown', x, y);
  const rect = view.stage.container().getBoundingClientRect();
  const init = { bubbles: true, cancelable: true, clientX: rect.left + x, clientY: rect.top + y, button: 0 };
  await act(async () => void view.stage.content.dispatchEvent(new MouseEvent('mouseup', init)));
}
const doubleClick = async (x: number, y: number) => {
  await click(x, y);
  await click(x, y);
};
const frame = () => act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));

describe('gestures on a photo frame', () => {
  it('pans the photo in crop mode within its overflow, one update per frame', async () => {
    const s = await slot({ zoom: 1, panX: 0, panY: 0 }, { crop: true });
    await at('mousedown', 100, 60);
    expect(colorDragActive()).toBe(true);
    // Two moves in one task, so that no frame can come between them.
    await act(async () => {
      for (const [x, y] of [
        [100, 70],
        [130, 80],
      ]) {
        const [target, event] = eventAt('mousemove', x, y);
        target.dispatchEvent(event);
      }
    });
    await frame();
    // 20 pixels down over an overflow of 40; no overflow sideways.
    expect(s.onTransform).toHaveBeenCalledTimes(1);
    expect(s.onTransform).toHaveBeenLastCalledWith({ zoom: 1, panX: 0, panY: 0.5 });
    await at('mousemove', 100, 200);
    await at('mouseup', 100, 200);
    expect(s.onTransform).toHaveBeenLastCalledWith({ zoom: 1, panX: 0, panY: 1 });
    expect(colorDragActive()).toBe(false);
    expect(s.onSelect).not.toHaveBeenCalledWith();
  });

  it.each([
    [{ zoom: 1 }, -100, 1.1],
    [{ zoom: 1 }, 100, 1],
    [{ zoom: 5.9 }, -100, 6],
  ])('zooms %o by the wheel (deltaY %s) to %s in crop mode', async (t, deltaY, zoom) => {
    const s = await slot(t, { crop: true });
    await at('wheel', 100, 60, { deltaY });
    expect(s.onTransform.mock.calls[0][0].zoom).toBeCloseTo(zoom, 9);
  });

  it('leaves the wheel alone outside crop mode and with Ctrl held', async () => {
    const outside = await slot({ zoom: 2 });
    await at('wheel', 100, 60, { deltaY: -100 });
    expect(outside.onTransform).not.toHaveBeenCalled();
    const withCtrl = await slot({ zoom: 2 }, { crop: true });
    await at('wheel', 100, 60, { deltaY: -100, ctrlKey: true });
    expect(withCtrl.onTransform).not.toHaveBeenCalled();
  });

  it('enters crop mode on a double click and opens the layout tab', async () => {
    const tabs: unknown[] = [];
    const listen = (e: Event) => tabs.push((e as CustomEvent).detail);
    window.addEventListener(EDIT_TAB_EVENT, listen);
    const s = await slot({});
    await doubleClick(100, 60);
    window.removeEventListener(EDIT_TAB_EVENT, listen);
    expect(s.onEnterCrop).toHaveBeenCalledTimes(1);
    expect(tabs).toEqual(['layout']);
  });

  it('starts a photo drag from an unselected frame, but not when its content is locked', async () => {
    let s = await slot({});
    await click(100, 60);
    // The press selects, and the click reports where it landed.
    expect(s.onSelect).toHaveBeenCalledWith({ x: 100, y: 60 }, false);
    expect(s.onBeginMove).toHaveBeenCalledTimes(1);
    s = await slot({}, { lock: { pos: false, content: true } });
    await doubleClick(100, 60);
    expect(s.onSelect).toHaveBeenCalled();
    expect(s.onBeginMove).not.toHaveBeenCalled();
    expect(s.onEnterCrop).not.toHaveBeenCalled();
  });
});
