// Photo frames in the workspace in WebKitGTK: the frame mover (live shift of
// the frame's drawn layer, one album write and one undo step at release,
// Escape calling it off), carrying a photo onto another frame, the
// low-resolution badge and the border, and the background photo with its
// edit overlay.
// First: it counts the commits of React roots, so it is in place before React loads.
import { reactCommits } from '../../shared/testCommits';
import Konva from 'konva';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { colorDragActive } from '../../album/colorDrag';
import { canUndo, clearUndoHistory, installUndoHistory, MERGE_WINDOW_MS, undoAlbum } from '../../album/history';
import type { Spread } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { installMemoryHost } from '../../host/memory';
import { clearDisplayImages } from '../../shared/imageCache';
import { SpreadWorkspace } from './SpreadWorkspace';
import { testRoot } from '../../shared/testRoot';
import { solidUri } from '../nodes/testStage';
import { BG_EDIT_EVENT } from '../../shared/events';

const view = testRoot();
let area: HTMLDivElement | null = null;
let stopHistory: (() => void) | null = null;
beforeEach(() => clearDisplayImages());
afterEach(() => {
  area?.remove();
  stopHistory?.();
});

const photo = (id: string, width: number, height: number): ImageMeta => ({
  id,
  path: `/p/${id}.png`,
  name: `${id}.png`,
  width,
  height,
  ratio: width / height,
  capturedAt: '',
  thumb: solidUri(8, 8, '#888888'),
  isBw: false,
});

const COLOURS: Record<string, string> = { red: '#ff0000', blue: '#0000ff', green: '#00ff00' };
const RGB: Record<string, number[]> = { red: [255, 0, 0], blue: [0, 0, 255], green: [0, 255, 0] };

const FRAMES = { 0: { x: 0.05, y: 0.1, w: 0.3, h: 0.6 }, 1: { x: 0.55, y: 0.2, w: 0.3, h: 0.6 } };

async function show(over: Partial<Spread> = {}, state: Record<string, unknown> = {}) {
  const host = installMemoryHost();
  host.handle('get_display_image', (args) => {
    const id = String((args as { path: string }).path).replace(/^\/p\/|\.png$/g, '');
    return solidUri(60, 40, COLOURS[id] ?? '#ff0000');
  });
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    images: [photo('red', 3000, 2000), photo('blue', 3000, 2000), photo('green', 3000, 2000)],
    spreads: [
      testSpread('a', { templateId: 'no/such/template', imageIds: ['red', 'blue'], slotRects: FRAMES, ...over }),
      testSpread('b', { templateId: 'no/such/template', imageIds: ['green'], slotRects: { 0: FRAMES[0] } }),
    ],
    ...state,
  });
  area = document.createElement('div');
  area.style.cssText = 'position: relative; width: 856px; height: 596px';
  document.body.append(area);
  // In the area before the first render, so the stage is fitted once.
  area.append(view.container);
  view.container.style.cssText = 'position: absolute; inset: 0';
  await view.render(<SpreadWorkspace />);
  // Settled: both photos are drawn.
  await until(() => {
    expect(near(pixel(...at(frameBox(0), 0.5, 0.5)), RGB.red)).toBe(true);
    expect(near(pixel(...at(frameBox(1), 0.5, 0.5)), RGB.blue)).toBe(true);
  });
  clearUndoHistory();
  stopHistory = installUndoHistory();
}

const stage = () => Konva.stages[Konva.stages.length - 1];
const pixel = (x: number, y: number) => {
  const canvas = document.querySelector('.stage-host canvas') as HTMLCanvasElement;
  const k = canvas.width / stage().width();
  const d = canvas.getContext('2d')!.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data;
  return [d[0], d[1], d[2]];
};
const near = (seen: number[], want: number[]) => seen.every((v, i) => Math.abs(v - want[i]) <= 6);
const until = (check: () => void) => vi.waitFor(check, { timeout: 3000, interval: 20 });

// A frame's drawn box in stage pixels.
const frameBox = (i: 0 | 1) => {
  const W = stage().width();
  const H = stage().height();
  const r = FRAMES[i];
  return { x: r.x * W, y: r.y * H, w: r.w * W, h: r.h * H };
};
const centre = (b: { x: number; y: number; w: number; h: number }) => ({ x: b.x + b.w / 2, y: b.y + b.h / 2 });
const at = (b: { x: number; y: number; w: number; h: number }, fx: number, fy: number): [number, number] => [
  b.x + fx * b.w,
  b.y + fy * b.h,
];

// Native events at a stage point: presses on the canvas, moves and releases on the window.
function send(type: string, p: { x: number; y: number }, init: MouseEventInit = {}) {
  const rect = stage().container().getBoundingClientRect();
  const target = type === 'mousedown' ? stage().content : window;
  const event = new MouseEvent(type, {
    bubbles: true,
    cancelable: true,
    clientX: rect.left + p.x,
    clientY: rect.top + p.y,
    button: 0,
    ...init,
  });
  return act(async () => void target.dispatchEvent(event));
}
// Alt held on the moves keeps snapping out of the way, so a layer lands exactly where the pointer takes it.
const NO_SNAP = { altKey: true };
async function moveTo(from: { x: number; y: number }, to: { x: number; y: number }, init: MouseEventInit = {}) {
  const steps = 6;
  for (let i = 1; i <= steps; i++) {
    const p = { x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps };
    await send('mousemove', p, init);
    await nextFrame();
  }
}
const nextFrame = () => act(async () => new Promise<void>((r) => requestAnimationFrame(() => r())));
const key = (k: string) =>
  act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));

// Selected, and drawn once, so the mover on it answers the pointer.
async function selectFrame(i: number) {
  await act(async () => useAlbum.getState().selectSlot(i));
  await nextFrame();
}
const rectOf = (i: number) => useAlbum.getState().spreads[0].slotRects?.[i];
const layerGroup = (k: string) => stage().findOne(`.zw-${k}`)!;

describe('the frame mover', () => {
  it('shifts the drawn frame while dragged, then writes it once: one undo step', async () => {
    await show();
    await selectFrame(1);
    const box = frameBox(1);
    const spreadsBefore = useAlbum.getState().spreads;
    const from = centre(box);
    await send('mousedown', from);
    await moveTo(from, { x: from.x - 37, y: from.y + 23 }, NO_SNAP);
    // Live: the frame's layer is offset on the stage; the album is untouched.
    expect(useAlbum.getState().spreads).toBe(spreadsBefore);
    expect(layerGroup('s1').x()).toBeCloseTo(-37, 6);
    expect(layerGroup('s1').y()).toBeCloseTo(23, 6);
    expect(colorDragActive()).toBe(true);
    await until(() => expect(near(pixel(box.x - 37 + 4, box.y + 23 + 4), RGB.blue)).toBe(true));
    await send('mouseup', { x: from.x - 37, y: from.y + 23 });
    expect(colorDragActive()).toBe(false);
    const W = stage().width();
    const H = stage().height();
    expect(rectOf(1)!.x! * W).toBeCloseTo(box.x - 37, 3);
    expect(rectOf(1)!.y! * H).toBeCloseTo(box.y + 23, 3);
    expect(rectOf(1)!.w).toBeCloseTo(FRAMES[1].w, 9);
    expect(layerGroup('s1').position()).toEqual({ x: 0, y: 0 });
    expect(undoAlbum()).toBe(true);
    expect(rectOf(1)).toEqual(FRAMES[1]);
    expect(canUndo()).toBe(false);
  });

  it('puts the frame back and writes nothing when Escape calls the drag off', async () => {
    await show();
    await selectFrame(1);
    const from = centre(frameBox(1));
    const spreadsBefore = useAlbum.getState().spreads;
    await send('mousedown', from);
    await moveTo(from, { x: from.x + 30, y: from.y }, NO_SNAP);
    expect(layerGroup('s1').x()).toBeCloseTo(30, 6);
    await key('Escape');
    expect(layerGroup('s1').position()).toEqual({ x: 0, y: 0 });
    await send('mouseup', { x: from.x + 30, y: from.y });
    expect(useAlbum.getState().spreads).toBe(spreadsBefore);
    expect(colorDragActive()).toBe(false);
    expect(canUndo()).toBe(false);
    // The selection stays: the Escape ended the gesture only.
    expect(useAlbum.getState().selectedSlot).toBe(1);
  });

  it('resizes from a handle, writing once at the release: one undo step', async () => {
    await show();
    await selectFrame(1);
    const box = frameBox(1);
    const corner = { x: box.x + box.w, y: box.y + box.h };
    await send('mousedown', corner);
    // Without Alt, which would scale about the centre; nothing lies near enough to snap to.
    await moveTo(corner, { x: corner.x + 20, y: corner.y + 10 });
    // The frame is drawn at its new size while the album still holds the old one.
    const W = stage().width();
    const H = stage().height();
    expect(near(pixel(corner.x + 15, corner.y + 6), RGB.blue)).toBe(true);
    expect(rectOf(1)).toEqual(FRAMES[1]);
    expect(colorDragActive()).toBe(true);
    await send('mouseup', { x: corner.x + 20, y: corner.y + 10 });
    expect(colorDragActive()).toBe(false);
    expect(rectOf(1)!.w! * W).toBeCloseTo(box.w + 20, 3);
    expect(rectOf(1)!.h! * H).toBeCloseTo(box.h + 10, 3);
    expect(rectOf(1)!.x).toBeCloseTo(FRAMES[1].x, 9);
    expect(undoAlbum()).toBe(true);
    expect(rectOf(1)).toEqual(FRAMES[1]);
    expect(canUndo()).toBe(false);
  });

  it('never makes a frame smaller than 24 × 24 pixels', async () => {
    await show();
    await selectFrame(1);
    const box = frameBox(1);
    const corner = { x: box.x + box.w, y: box.y + box.h };
    const inside = { x: box.x + 5, y: box.y + 5 };
    await send('mousedown', corner);
    await moveTo(corner, inside, NO_SNAP);
    await send('mouseup', inside);
    const r = rectOf(1)!;
    expect(r.w! * stage().width()).toBeGreaterThanOrEqual(24 - 1e-6);
    expect(r.h! * stage().height()).toBeGreaterThanOrEqual(24 - 1e-6);
  });

  it('does not move a frame whose position is locked', async () => {
    await show({ locks: { s1: { position: true } } });
    await selectFrame(1);
    const from = centre(frameBox(1));
    await send('mousedown', from);
    await moveTo(from, { x: from.x + 30, y: from.y });
    await send('mouseup', { x: from.x + 30, y: from.y });
    expect(rectOf(1)).toEqual(FRAMES[1]);
    expect(layerGroup('s1').x()).toBe(0);
  });

  it('lets the other selected layers follow a dragged member on the stage alone', async () => {
    await show({}, { spreadSelected: true });
    await act(async () => useAlbum.getState().setMultiSel(['s0', 's1']));
    const from = centre(frameBox(0));
    const spreadsBefore = useAlbum.getState().spreads;
    await send('mousedown', from);
    await moveTo(from, { x: from.x + 17, y: from.y + 9 }, NO_SNAP);
    expect(useAlbum.getState().spreads).toBe(spreadsBefore);
    expect(layerGroup('s1').x()).toBeCloseTo(17, 6);
    expect(layerGroup('s1').y()).toBeCloseTo(9, 6);
    await send('mouseup', { x: from.x + 17, y: from.y + 9 });
    expect(layerGroup('s1').position()).toEqual({ x: 0, y: 0 });
    const W = stage().width();
    expect((rectOf(1)!.x! - FRAMES[1].x) * W).toBeCloseTo(17, 3);
    expect((rectOf(0)!.x! - FRAMES[0].x) * W).toBeCloseTo(17, 3);
    expect(undoAlbum()).toBe(true);
    expect(canUndo()).toBe(false);
  });
});

describe('the group box', () => {
  // Pointer events as the box hears them: the press on its element, the rest on the window.
  const pointer = (type: string, target: EventTarget, x: number, y: number, init: PointerEventInit = {}) =>
    act(async () => {
      target.dispatchEvent(
        new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, ...init }),
      );
    });
  const centreOf = (el: Element) => {
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  };
  async function showGroup() {
    await show({}, { spreadSelected: true });
    await act(async () => useAlbum.getState().setMultiSel(['s0', 's1']));
    expect(document.querySelector('.group-count')?.textContent).toContain('2');
  }

  it('moves every member live on the stage, then writes them once: one undo step', async () => {
    await showGroup();
    const box = document.querySelector('.group-box')!;
    const from = centreOf(box);
    const spreadsBefore = useAlbum.getState().spreads;
    await pointer('pointerdown', box, from.x, from.y);
    await pointer('pointermove', window, from.x + 20, from.y + 10, NO_SNAP);
    await nextFrame();
    expect(useAlbum.getState().spreads).toBe(spreadsBefore);
    for (const k of ['s0', 's1']) expect(layerGroup(k).position()).toEqual({ x: 20, y: 10 });
    expect(document.querySelector('.group-bar')).toBeNull();
    await pointer('pointerup', window, from.x + 20, from.y + 10, NO_SNAP);
    for (const k of ['s0', 's1']) expect(layerGroup(k).position()).toEqual({ x: 0, y: 0 });
    const W = stage().width();
    expect((rectOf(0)!.x! - FRAMES[0].x) * W).toBeCloseTo(20, 3);
    expect((rectOf(1)!.x! - FRAMES[1].x) * W).toBeCloseTo(20, 3);
    expect(undoAlbum()).toBe(true);
    expect(rectOf(0)).toEqual(FRAMES[0]);
    expect(canUndo()).toBe(false);
  });

  it('scales the members about the opposite corner', async () => {
    await showGroup();
    const handle = document.querySelector('.gh-se')!;
    const outline = document.querySelector('.group-outline')!.getBoundingClientRect();
    const from = centreOf(handle);
    // Towards the anchor by a fifth of the diagonal: a factor of 0.8.
    const to = { x: from.x - outline.width * 0.2, y: from.y - outline.height * 0.2 };
    await pointer('pointerdown', handle, from.x, from.y);
    await pointer('pointermove', window, to.x, to.y);
    await nextFrame();
    // The handle's centre is the corner to within a pixel.
    expect(layerGroup('s1').scaleX()).toBeCloseTo(0.8, 2);
    expect(layerGroup('s1').scaleY()).toBe(layerGroup('s1').scaleX());
    await pointer('pointerup', window, to.x, to.y);
    expect(layerGroup('s1').scaleX()).toBe(1);
    expect(rectOf(0)!.w).toBeCloseTo(FRAMES[0].w * 0.8, 2);
    expect(rectOf(1)!.h).toBeCloseTo(FRAMES[1].h * 0.8, 2);
    expect(rectOf(0)!.x).toBeCloseTo(FRAMES[0].x, 2);
  });

  it('puts everything back and writes nothing when Escape calls the move off', async () => {
    await showGroup();
    const box = document.querySelector('.group-box')!;
    const from = centreOf(box);
    const spreadsBefore = useAlbum.getState().spreads;
    await pointer('pointerdown', box, from.x, from.y);
    await pointer('pointermove', window, from.x + 30, from.y, NO_SNAP);
    await nextFrame();
    await key('Escape');
    expect(layerGroup('s0').position()).toEqual({ x: 0, y: 0 });
    await pointer('pointerup', window, from.x + 30, from.y, NO_SNAP);
    expect(useAlbum.getState().spreads).toBe(spreadsBefore);
    expect(colorDragActive()).toBe(false);
    expect(canUndo()).toBe(false);
    expect(useAlbum.getState().multiSel).toEqual(['s0', 's1']);
  });
});

describe('carrying a photo onto another frame', () => {
  it.each([
    ['6 px is still a click', 6, ['red', 'blue']],
    ['7 px carries the photo and swaps it with the target', 7, ['blue', 'red']],
  ])('%s', async (_name, travel, after) => {
    await show();
    const from = centre(frameBox(0));
    const target = centre(frameBox(1));
    await send('mousedown', from);
    await send('mousemove', { x: from.x + travel, y: from.y });
    const carried = travel > 6;
    expect(useAlbum.getState().photoDragging).toBe(carried);
    if (carried) {
      await moveTo({ x: from.x + travel, y: from.y }, target);
      expect(document.querySelector('.photo-drag-ghost')).not.toBeNull();
      await send('mouseup', target);
    } else await send('mouseup', { x: from.x + travel, y: from.y });
    expect(useAlbum.getState().spreads[0].imageIds).toEqual(after);
    expect(useAlbum.getState().photoDragging).toBe(false);
    expect(document.querySelector('.photo-drag-ghost')).toBeNull();
  });

  it('changes nothing on a release outside every frame, or after Escape', async () => {
    await show();
    const from = centre(frameBox(0));
    await send('mousedown', from);
    await moveTo(from, { x: stage().width() * 0.45, y: stage().height() * 0.95 });
    await send('mouseup', { x: stage().width() * 0.45, y: stage().height() * 0.95 });
    expect(useAlbum.getState().spreads[0].imageIds).toEqual(['red', 'blue']);
    await send('mousedown', from);
    await moveTo(from, centre(frameBox(1)));
    await key('Escape');
    expect(useAlbum.getState().photoDragging).toBe(false);
    await send('mouseup', centre(frameBox(1)));
    expect(useAlbum.getState().spreads[0].imageIds).toEqual(['red', 'blue']);
  });

  it('pages with the wheel while carrying and swaps across spreads', async () => {
    await show();
    const from = centre(frameBox(0));
    await send('mousedown', from);
    await moveTo(from, { x: from.x + 20, y: from.y });
    await act(async () => void window.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, cancelable: true })));
    expect(useAlbum.getState().currentIndex).toBe(1);
    await send('mouseup', { x: from.x + 20, y: from.y });
    const spreads = useAlbum.getState().spreads;
    expect(spreads[0].imageIds).toEqual(['green', 'blue']);
    expect(spreads[1].imageIds).toEqual(['red']);
  });

  it('does not carry photos in the layout mode', async () => {
    await show({}, { spreadSelected: true });
    const from = centre(frameBox(0));
    await send('mousedown', from);
    await send('mousemove', { x: from.x + 20, y: from.y });
    expect(useAlbum.getState().photoDragging).toBe(false);
    await send('mouseup', { x: from.x + 20, y: from.y });
  });
});

describe('a pan in crop mode', () => {
  it('moves the drawn photo on every frame and writes the album once, at release', async () => {
    await show({}, { cropSlot: 0 });
    const photoNode = () =>
      stage()
        .find('Image')
        .find(
          (n) =>
            (n as Konva.Image).image() instanceof HTMLImageElement &&
            n.getAncestors().some((a) => a.name() === 'layer s0'),
        )!;
    const startX = photoNode().getAbsolutePosition().x;
    let writes = 0;
    const stop = useAlbum.subscribe((now, before) => void (now.spreads !== before.spreads && (writes += 1)));
    const from = centre(frameBox(0));
    await send('mousedown', from);
    const drawn: number[] = [];
    for (const dx of [5, 10, 15]) {
      await send('mousemove', { x: from.x + dx, y: from.y });
      await nextFrame();
      drawn.push(photoNode().getAbsolutePosition().x - startX);
    }
    expect(writes).toBe(0);
    await send('mouseup', { x: from.x + 15, y: from.y });
    stop();
    expect(drawn.every((dx, i) => dx > (drawn[i - 1] ?? 0))).toBe(true);
    expect(writes).toBe(1);
    expect(useAlbum.getState().spreads[0].transforms[0]?.panX).toBeGreaterThan(0);
    expect(photoNode().getAbsolutePosition().x - startX).toBeCloseTo(drawn[2], 6);
  });

  it('is one undo step however long it lasts', async () => {
    await show({}, { cropSlot: 0 });
    const from = centre(frameBox(0));
    await send('mousedown', from);
    // Moves further apart than the history's merge window, each written on its own frame.
    for (const dx of [5, 10, 15]) {
      await send('mousemove', { x: from.x + dx, y: from.y });
      await nextFrame();
      await act(async () => new Promise((r) => setTimeout(r, MERGE_WINDOW_MS + 50)));
    }
    await send('mouseup', { x: from.x + 15, y: from.y });
    expect(useAlbum.getState().spreads[0].transforms[0]?.panX).toBeGreaterThan(0);
    expect(colorDragActive()).toBe(false);
    expect(undoAlbum()).toBe(true);
    expect(useAlbum.getState().spreads[0].transforms[0]).toBeUndefined();
    expect(canUndo()).toBe(false);
  });
});

describe('what a photo frame shows', () => {
  // A 30 cm high spread: a 300 × 200 photo covering a frame 18 cm high has about 28 pixels per inch.
  it.each([
    ['a photo too small for print', 300, [239, 68, 68]],
    ['a photo large enough', 30000, null],
  ])('%s: the badge', async (_name, width, badge) => {
    await show({}, { images: [photo('red', width, (width * 2) / 3), photo('blue', 3000, 2000)] });
    const box = frameBox(0);
    await until(() => expect(near(pixel(box.x + box.w / 2, box.y + box.h / 2), RGB.red)).toBe(true));
    // Right of the mark's centre: inside the circle, clear of the "!".
    const inBadge = () => pixel(box.x + 13 + 5, box.y + 13);
    if (badge) await until(() => expect(near(inBadge(), badge)).toBe(true));
    else expect(near(inBadge(), RGB.red)).toBe(true);
  });

  it('loads the photo again when its version rises after an outside edit', async () => {
    await show();
    const host = installMemoryHost();
    host.handle('get_display_image', () => solidUri(60, 40, '#00ff00'));
    clearDisplayImages();
    await act(async () => useAlbum.setState({ imageVersions: { '/p/red.png': 1 } }));
    const box = frameBox(0);
    await until(() => expect(near(pixel(...at(box, 0.5, 0.5)), RGB.green)).toBe(true));
    // The other photo kept its version and its picture.
    expect(near(pixel(...at(frameBox(1), 0.5, 0.5)), RGB.blue)).toBe(true);
  });

  it("draws the album's border around a photo", async () => {
    await show({}, { settings: { ...initialAlbumDocument().settings, borderPt: 20, borderColor: '#00ff00' } });
    const box = frameBox(1);
    await until(() => expect(near(pixel(box.x + box.w / 2, box.y + 1), RGB.green)).toBe(true));
    expect(near(pixel(box.x + box.w / 2, box.y + box.h / 2), RGB.blue)).toBe(true);
  });
});

describe('the background photo', () => {
  it('is drawn under the frames and opened for editing by the event, closed by Done and by another spread', async () => {
    await show({ bgImageId: 'green' });
    await until(() => expect(near(pixel(stage().width() * 0.45, stage().height() * 0.9), RGB.green)).toBe(true));
    expect(stage().findOne('.bg-photo')).toBeTruthy();
    await act(async () => void window.dispatchEvent(new Event(BG_EDIT_EVENT)));
    expect(document.querySelector('.bg-edit-layer')).not.toBeNull();
    // Reset, then Done.
    const done = document.querySelectorAll<HTMLButtonElement>('.bg-edit-hint button')[1];
    await act(async () => done.click());
    expect(document.querySelector('.bg-edit-layer')).toBeNull();
    await act(async () => void window.dispatchEvent(new Event(BG_EDIT_EVENT)));
    expect(document.querySelector('.bg-edit-layer')).not.toBeNull();
    await act(async () => useAlbum.getState().setCurrent(1));
    await act(async () => useAlbum.getState().setCurrent(0));
    expect(document.querySelector('.bg-edit-layer')).toBeNull();
  });

  it('is not opened for a spread without one', async () => {
    await show();
    await act(async () => void window.dispatchEvent(new Event(BG_EDIT_EVENT)));
    expect(document.querySelector('.bg-edit-layer')).toBeNull();
  });
});

describe('a gesture between its first move and its release', () => {
  // Pointer events as the group box hears them.
  const pointer = (type: string, target: EventTarget, p: { x: number; y: number }) =>
    act(async () => {
      const rect = stage().container().getBoundingClientRect();
      const init = { bubbles: true, cancelable: true, clientX: rect.left + p.x, clientY: rect.top + p.y, button: 0 };
      target.dispatchEvent(new PointerEvent(type, init));
    });
  // How often a frame's drawn layer is drawn again.
  const drawsOf = (k: string) => {
    const group = layerGroup(k);
    const counted = { draws: 0 };
    const own = group.drawScene.bind(group);
    group.drawScene = (...args) => {
      counted.draws += 1;
      return own(...args);
    };
    return counted;
  };
  const GESTURES = {
    'a frame mover drag': {
      async begin() {
        await show();
        await selectFrame(1);
        const from = centre(frameBox(1));
        await send('mousedown', from);
        return from;
      },
      move: (p: { x: number; y: number }) => send('mousemove', p),
      end: (p: { x: number; y: number }) => send('mouseup', p),
    },
    'a frame mover resize': {
      async begin() {
        await show();
        await selectFrame(1);
        // The bottom-right handle sits on the frame's corner.
        const from = at(frameBox(1), 1, 1);
        await send('mousedown', { x: from[0] - 1, y: from[1] - 1 });
        return { x: from[0] - 1, y: from[1] - 1 };
      },
      // Without Alt, which would scale about the centre; nothing lies near enough to snap to.
      move: (p: { x: number; y: number }) => send('mousemove', p),
      end: (p: { x: number; y: number }) => send('mouseup', p),
      // The frame is drawn at its new size before the album holds it.
      during: () => {
        const [x, y] = at(frameBox(1), 1, 1);
        expect(near(pixel(x + 20, y + 12), RGB.blue)).toBe(true);
      },
      written: () => expect(rectOf(1)!.w).toBeGreaterThan(FRAMES[1].w),
    },
    'a crop pan': {
      async begin() {
        await show({}, { cropSlot: 0 });
        const from = centre(frameBox(0));
        await send('mousedown', from);
        return from;
      },
      move: (p: { x: number; y: number }) => send('mousemove', p),
      end: (p: { x: number; y: number }) => send('mouseup', p),
    },
    'a group box move': {
      async begin() {
        await show({}, { spreadSelected: true });
        await act(async () => useAlbum.getState().setMultiSel(['s0', 's1']));
        const box = document.querySelector('.group-box')!.getBoundingClientRect();
        const rect = stage().container().getBoundingClientRect();
        const from = { x: box.left - rect.left + box.width / 2, y: box.top - rect.top + box.height / 2 };
        await pointer('pointerdown', document.querySelector('.group-box')!, from);
        return from;
      },
      move: (p: { x: number; y: number }) => pointer('pointermove', window, p),
      end: (p: { x: number; y: number }) => pointer('pointerup', window, p),
    },
  };

  it.each(Object.keys(GESTURES) as (keyof typeof GESTURES)[])(
    '%s renders nothing and writes nothing per move; the release writes once',
    async (name) => {
      const gesture: (typeof GESTURES)[typeof name] & { during?(): void; written?(): void } = GESTURES[name];
      const from = await gesture.begin();
      let writes = 0;
      const stop = useAlbum.subscribe((now, before) => void (now.spreads !== before.spreads && (writes += 1)));
      // The first move starts the gesture (a drag distance, the group box's bar hiding).
      await gesture.move({ x: from.x + 5, y: from.y + 3 });
      await nextFrame();
      await nextFrame();
      const commitsBefore = reactCommits();
      const other = name === 'a frame mover drag' || name === 'a frame mover resize' ? drawsOf('s0') : null;
      for (let i = 2; i <= 6; i++) {
        await gesture.move({ x: from.x + 5 * i, y: from.y + 3 * i });
        await nextFrame();
      }
      expect({ commits: reactCommits() - commitsBefore, writes }).toEqual({ commits: 0, writes: 0 });
      gesture.during?.();
      // A frame move or resize draws the frame alone over pictures of the rest.
      if (other) expect(other.draws).toBe(0);
      await gesture.end({ x: from.x + 30, y: from.y + 18 });
      stop();
      expect(writes).toBe(1);
      gesture.written?.();
      expect(colorDragActive()).toBe(false);
    },
  );

  it('still shows the snap guide a frame mover drag snaps to', async () => {
    await show();
    await selectFrame(1);
    const from = centre(frameBox(1));
    // Frame 1's top two pixels below frame 0's: it snaps up to it.
    const dy = frameBox(0).y - frameBox(1).y + 2;
    await send('mousedown', from);
    await moveTo(from, { x: from.x, y: from.y + dy });
    await until(() => expect(document.querySelectorAll('.snap-guide.h').length).toBeGreaterThan(0));
    await send('mouseup', { x: from.x, y: from.y + dy });
    expect(document.querySelectorAll('.snap-guide').length).toBe(0);
    expect(rectOf(1)!.y).toBeCloseTo(FRAMES[0].y, 6);
  });
});
