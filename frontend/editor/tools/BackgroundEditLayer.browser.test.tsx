// Moving and zooming the background photo on a real stage in WebKitGTK.
import type Konva from 'konva';
import { act, createRef } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { clearDisplayImages } from '../../shared/imageCache';
import { colorDragActive } from '../../album/colorDrag';
import { BackgroundEditLayer, BG_WHEEL_SAVE_MS } from './BackgroundEditLayer';
import { BackgroundPhotoNode } from '../nodes/PlateNodes';
import { solidUri, testStage } from '../nodes/testStage';

const view = testStage(200, 100);
let host: MemoryHost;
// 400 × 100 on a 200 × 100 stage: at zoom 1 it overflows 100 pixels each side, only sideways.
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

beforeEach(() => {
  clearDisplayImages();
  host = installMemoryHost();
  host.handle('get_display_image', () => solidUri(40, 10, 'rgb(255,0,0)'));
});
afterEach(() => host.reset());

async function open(t = { zoom: 1, x: 0, y: 0 }) {
  const commit = vi.fn();
  const onDone = vi.fn();
  const stageRef = createRef<Konva.Stage>();
  await view.render(<BackgroundPhotoNode img={record} w={200} h={100} t={t} />);
  await view.until(() => expect(view.stage.findOne('.bg-photo')).toBeDefined());
  (stageRef as { current: Konva.Stage }).current = view.stage;
  const holder = document.createElement('div');
  holder.style.cssText = 'position: fixed; left: 0; top: 0; width: 200px; height: 100px';
  document.body.append(holder);
  const root = createRoot(holder);
  await act(async () =>
    root.render(
      <BackgroundEditLayer stageRef={stageRef} img={record} t={t} w={200} h={100} onDone={onDone} commit={commit} />,
    ),
  );
  const layer = holder.querySelector('.bg-edit-layer')!;
  const close = async () => {
    await act(async () => root.unmount());
    holder.remove();
  };
  return { commit, onDone, layer, close, holder };
}

const pointer = (el: Element, type: string, x: number, y: number) =>
  act(
    async () =>
      void el.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, pointerId: 1 })),
  );
const wheel = (el: Element, deltaY: number) =>
  act(async () => void el.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY })));

describe('the background edit layer', () => {
  it('drags the photo within its overflow and writes it once, at release', async () => {
    const edit = await open();
    await pointer(edit.layer, 'pointerdown', 100, 50);
    expect(colorDragActive()).toBe(true);
    await pointer(edit.layer, 'pointermove', 400, 90);
    // The node follows at once; no edge of the stage shows.
    expect(view.stage.findOne('.bg-photo')!.x()).toBeCloseTo(0, 6);
    expect(edit.commit).not.toHaveBeenCalled();
    await pointer(edit.layer, 'pointerup', 400, 90);
    expect(edit.commit).toHaveBeenCalledTimes(1);
    expect(edit.commit).toHaveBeenCalledWith({ zoom: 1, x: 0.5, y: 0 });
    expect(colorDragActive()).toBe(false);
    await edit.close();
  });

  it('zooms by the wheel between 1 and 4 and writes the last step on close', async () => {
    const edit = await open();
    for (let i = 0; i < 40; i += 1) await wheel(edit.layer, -1);
    expect(view.stage.findOne('.bg-photo')!.width()).toBeCloseTo(1600, 6);
    expect(edit.commit).not.toHaveBeenCalled();
    await edit.close();
    expect(edit.commit).toHaveBeenCalledTimes(1);
    expect(edit.commit.mock.calls[0][0].zoom).toBe(4);
  });

  it('writes a wheel zoom after a pause, and never goes below 1', async () => {
    const edit = await open({ zoom: 1.05, x: 0, y: 0 });
    await wheel(edit.layer, 1);
    await wheel(edit.layer, 1);
    await new Promise((r) => setTimeout(r, BG_WHEEL_SAVE_MS + 100));
    expect(edit.commit).toHaveBeenCalledTimes(1);
    expect(edit.commit.mock.calls[0][0].zoom).toBe(1);
    await edit.close();
  });

  it('ends on Escape, and Reset writes the neutral placement', async () => {
    const edit = await open({ zoom: 2, x: 0.3, y: 0.2 });
    const reset = [...edit.holder.querySelectorAll('button')].find(
      (b) => b.textContent === 'Đặt lại' || b.textContent === 'Reset',
    )!;
    await act(async () => reset.click());
    expect(edit.commit).toHaveBeenCalledWith({ zoom: 1, x: 0, y: 0 });
    await act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(edit.onDone).toHaveBeenCalledTimes(1);
    await edit.close();
  });
});
