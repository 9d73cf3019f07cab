// A double click on a photo frame whose first click is slow to handle, as
// when selecting the frame draws its panel on a busy machine.
import Konva from 'konva';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { clearDisplayImages } from '../../shared/imageCache';
import { testPhoto } from '../../album/testSpreads';
import { PhotoSlotNode } from '../nodes/PhotoSlotNode';
import { solidUri, testStage } from '../nodes/testStage';
import { judgeDoubleClicksByClickCount } from './doubleClicks';
import { FrameMover } from './FrameMover';
import { Rect as KRect } from 'react-konva';

const view = testStage(200, 120);
const img = testPhoto('img_sq');
let host: MemoryHost;
let stop = () => {};
beforeEach(() => {
  clearDisplayImages();
  host = installMemoryHost();
  host.handle('get_display_image', () => solidUri(40, 40, 'rgb(10,200,10)'));
  stop = judgeDoubleClicksByClickCount();
});
afterEach(() => {
  stop();
  host.reset();
  vi.restoreAllMocks();
});

// A press and release at (100, 60), the release carrying the window system's click count.
async function click(count: number) {
  const rect = view.stage.container().getBoundingClientRect();
  const init = { bubbles: true, cancelable: true, clientX: rect.left + 100, clientY: rect.top + 60, button: 0 };
  await act(async () => void view.stage.content.dispatchEvent(new MouseEvent('mousedown', { ...init, detail: count })));
  await act(async () => void view.stage.content.dispatchEvent(new MouseEvent('mouseup', { ...init, detail: count })));
}

describe('a double click on the canvas', () => {
  it.each([
    ['counted as one by the window system, though the first click took a second to handle', [1, 2], 1000, 1],
    ['not counted as one, though handled at once', [1, 1], 0, 0],
    ['without a count from the window system, handled at once', [0, 0], 0, 1],
  ])('%s enters crop mode as often as it is a double click', async (_, counts, handlingMs, crops) => {
    let now = Date.now();
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    const onEnterCrop = vi.fn();
    // Selecting the frame is where the first click spends its time.
    const onSelect = vi.fn(() => void (now += handlingMs));
    await view.render(
      <PhotoSlotNode
        index={0}
        px={{ x: 20, y: 20, w: 160, h: 80 }}
        img={img}
        transform={{}}
        onTransform={() => {}}
        onSelect={onSelect}
        onEnterCrop={onEnterCrop}
        onBeginMove={() => {}}
      />,
    );
    await view.until(() => expect(view.pixel(100, 60)).toEqual([10, 200, 10, 255]));
    for (const count of counts) await click(count);
    expect(onSelect).toHaveBeenCalled();
    expect(onEnterCrop).toHaveBeenCalledTimes(crops);
  });
});

describe('the frame mover a click brings up under the pointer', () => {
  it('takes the next press and release at once, before its layer is drawn again', async () => {
    const frameClicks = vi.fn();
    const moverClicks = vi.fn();
    const frame = { x: 20, y: 20, w: 160, h: 80 };
    const scene = (withMover: boolean) => (
      <>
        <KRect {...{ x: frame.x, y: frame.y, width: frame.w, height: frame.h }} fill="#2040c0" onClick={frameClicks} />
        {withMover && (
          <FrameMover
            px={frame}
            rotDeg={0}
            locked={false}
            pad={0}
            onLiveSnap={(r) => ({ x: r.x, y: r.y, v: [], h: [] })}
            onLiveResize={() => null}
            onGuides={() => {}}
            onMeasure={() => {}}
            onLiveMove={() => {}}
            onChange={() => {}}
            onClick={moverClicks}
          />
        )}
      </>
    );
    await view.render(scene(false));
    view.stage.draw();
    // Shown by a commit, and no frame drawn before the click, as on a busy page.
    vi.spyOn(Konva.Util, 'requestAnimFrame').mockImplementation(() => {});
    await view.render(scene(true));
    await click(2);
    expect({ frame: frameClicks.mock.calls.length, mover: moverClicks.mock.calls.length }).toEqual({
      frame: 0,
      mover: 1,
    });
  });
});
