import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { artifact, canvasDriver, openPhotoAlbum, sleep } from './canvas';
import { closeResourceHub, startProgram, xdotool, waitForValue, type Program } from './program';

let program: Program;
let windowId: string;
let albumPath: string;
let hostBox: Driver['hostBox'];
let settledHostBox: Driver['settledHostBox'];
let at: Driver['at'];
let move: Driver['move'];
let click: Driver['click'];
let drag: Driver['drag'];
type Driver = ReturnType<typeof canvasDriver>;

// Two frames on a spread whose template the catalogue does not know, so it
// draws as the blank template with the frames as extra frames.
const FRAMES = {
  0: { x: 0.05, y: 0.1, w: 0.2, h: 0.5 },
  1: { x: 0.6, y: 0.3, w: 0.2, h: 0.4 },
};
const COLOURS: [number, number, number, number][] = [
  [200, 40, 40, 255],
  [40, 60, 200, 255],
];

interface StoredSpread {
  slotRects?: Record<string, { x: number; y: number; w: number; h: number }>;
  transforms?: Record<string, { zoom?: number; panX?: number; panY?: number }>;
  imageIds: string[];
}
const storedSpread = () => (JSON.parse(readFileSync(albumPath, 'utf8')) as { spreads: StoredSpread[] }).spreads[0];

// Waits for the autosave to write what the store holds.
async function saved(check: (spread: StoredSpread) => boolean, what: string): Promise<StoredSpread> {
  return waitForValue(program.browser, storedSpread, check, what);
}

const selection = () =>
  program.browser.execute(() => document.querySelector('.canvas-wrap')?.getAttribute('data-selection') ?? '');

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  ({ hostBox, settledHostBox, at, move, click, drag } = canvasDriver(program, windowId));
  albumPath = await openPhotoAlbum(program, windowId, COLOURS, (ids, paths) => ({
    version: 1,
    size: '30x30',
    imagePaths: paths,
    spreads: [
      { id: 'sp_ws', templateId: 'no/such/template', margin: 0, imageIds: ids, transforms: {}, textEdits: {}, addedTexts: [], typos: [], slotRects: FRAMES },
    ],
    settings: {},
  }));
});

afterAll(async () => {
  await program?.stop();
});

// The colour the stage's canvas holds at a point of the spread, in spread fractions.
const pixelAt = (fx: number, fy: number) =>
  program.browser.execute(
    (fx: number, fy: number) => {
      const canvas = document.querySelector('.stage-host canvas') as HTMLCanvasElement;
      const ctx = canvas.getContext('2d')!;
      const d = ctx.getImageData(Math.round(fx * canvas.width), Math.round(fy * canvas.height), 1, 1).data;
      return [d[0], d[1], d[2]];
    },
    fx,
    fy,
  );
const near = (seen: number[], want: readonly number[]) => seen.every((v, i) => Math.abs(v - want[i]) < 12);

// The album, the tool and the selections as one text: equal texts, an unchanged store.
const storeSnapshot = () =>
  program.browser.execute(() => (window as { __kfAlbumView?: () => { snapshot: string } }).__kfAlbumView!().snapshot);

// A travel in whole pixels that takes each of the moving edges (in stage pixels) clear of the
// snapping lines.
function clearTravel(mine: number[], targets: number[], sign: number): number {
  for (let d = 20; d < 120; d++) if (mine.every((e) => targets.every((p) => Math.abs(e + sign * d - p) > 10))) return sign * d;
  throw new Error('no travel clear of the snapping lines');
}
const edges = (lo: number, size: number, stage: number) => [lo, lo + size / 2, lo + size].map((v) => v * stage);
const pageLines = (stage: number) => [0, 0.25, 0.5, 0.75, 1].map((v) => v * stage);

describe.sequential('the spread workspace in the window', () => {
  it('draws the spread with its photos in their frames', async () => {
    const { browser } = program;
    // Each photo arrives with its own display image, one after the other on a busy machine.
    const frames = () => Promise.all([pixelAt(0.15, 0.35), pixelAt(0.7, 0.5)]);
    await waitForValue(browser, frames, (seen) => seen.every((c, i) => near(c, COLOURS[i])), 'the photos are not drawn in their frames', {
      timeout: 15_000,
    });
    // The page background between the frames stays the album colour.
    expect(await pixelAt(0.45, 0.9)).toEqual([255, 255, 255]);
    const box = await hostBox();
    expect(box.width / box.height).toBeCloseTo(2, 2);
    const file = artifact('workspace-spread.png');
    await browser.saveScreenshot(file);
    expect(readFileSync(file).readUInt32BE(16)).toBeGreaterThanOrEqual(1280);
  });

  it('selects a frame with a click', async () => {
    await click(await hostBox(), 0.7, 0.5);
    await program.browser.waitUntil(async () => (await selection()) === 's1', { timeout: 5_000, timeoutMsg: 'the second frame was not selected' });
  });

  it('snaps a frame dragged in the layout mode onto the quarter line', async () => {
    // A click on the page between the frames switches the layout mode on,
    // whose bar takes room: the stage is measured again after it.
    await click(await hostBox(), 0.45, 0.9);
    await program.browser.$('.canvas-wrap.layout-mode').waitForExist({ timeout: 5_000 });
    const box = await settledHostBox();
    // The first frame's left edge from 5 % to 4 px right of the quarter line.
    const dx = 0.2 + 4 / box.width;
    await drag(box, [0.15, 0.35], [0.15 + dx, 0.35]);
    const spread = await saved((s) => Math.abs((s.slotRects?.['0']?.x ?? 0) - 0.05) > 0.01, 'the moved frame was not saved');
    expect(spread.slotRects!['0'].x).toBeCloseTo(0.25, 3);
    expect(spread.slotRects!['0'].y).toBeCloseTo(0.1, 3);
    expect(await selection()).toBe('s0');
  });

  it('nudges the selected frame with the arrow keys', async () => {
    const before = storedSpread().slotRects!['0'];
    const box = await hostBox();
    await xdotool('key', '--clearmodifiers', 'Right');
    await xdotool('key', '--clearmodifiers', 'shift+Down');
    const spread = await saved((s) => s.slotRects?.['0']?.y !== before.y, 'the nudge was not saved');
    expect(spread.slotRects!['0'].x - before.x).toBeCloseTo(1 / box.width, 5);
    expect(spread.slotRects!['0'].y - before.y).toBeCloseTo(10 / box.height, 5);
  });

  it('zooms with Ctrl and the wheel', async () => {
    const before = await hostBox();
    await move(before, 0.5, 0.5);
    await xdotool('keydown', 'ctrl');
    await xdotool('click', '4');
    await xdotool('keyup', 'ctrl');
    await program.browser.waitUntil(async () => (await hostBox()).width > before.width * 1.1, { timeout: 5_000, timeoutMsg: 'Ctrl+wheel did not zoom in' });
    expect((await hostBox()).width / before.width).toBeCloseTo(1.12, 2);
    await xdotool('keydown', 'ctrl');
    await xdotool('click', '5');
    await xdotool('keyup', 'ctrl');
    await program.browser.waitUntil(async () => Math.abs((await hostBox()).width - before.width) < 1, { timeout: 5_000, timeoutMsg: 'Ctrl+wheel did not zoom back out' });
  });

  it('pans the photo of a frame in crop mode, inside its frame', async () => {
    const box = await hostBox();
    const frame = storedSpread().slotRects!['0'];
    const cx = frame.x + frame.w / 2;
    const cy = frame.y + frame.h / 2;
    await move(box, cx, cy);
    await xdotool('click', '--repeat', '2', '--delay', '80', '1');
    await sleep(200);
    // The landscape photo covers the upright frame, so it has room to pan sideways.
    await drag(box, [cx, cy], [cx + 40 / box.width, cy]);
    const spread = await saved((s) => (s.transforms?.['0']?.panX ?? 0) !== 0, 'the pan was not saved');
    expect(spread.transforms!['0'].panY ?? 0).toBeCloseTo(0, 6);
    expect(spread.slotRects!['0']).toEqual(frame);
    await program.browser.saveScreenshot(artifact('workspace-crop-pan.png'));
    // The photo still fills its frame and draws nothing outside it.
    expect(near(await pixelAt(frame.x + 0.01, cy), COLOURS[0])).toBe(true);
    expect(near(await pixelAt(frame.x + frame.w - 0.01, cy), COLOURS[0])).toBe(true);
    expect(await pixelAt(frame.x - 0.01, cy)).toEqual([255, 255, 255]);
    expect(await pixelAt(frame.x + frame.w + 0.01, cy)).toEqual([255, 255, 255]);
    // A click on the page leaves crop mode.
    await click(box, 0.45, 0.9);
  });

  it('moves two selected frames together, undone in one step', async () => {
    const box = await hostBox();
    const before = storedSpread().slotRects!;
    await click(box, before['0'].x + before['0'].w / 2, before['0'].y + before['0'].h / 2);
    // A busy page may still be handling the click that left crop mode: the shift-click must
    // come once the first frame is selected on its own.
    await program.browser.waitUntil(async () => (await selection()) === 's0', { timeout: 5_000, timeoutMsg: 'the click did not select the first frame' });
    await move(box, before['1'].x + before['1'].w / 2, before['1'].y + before['1'].h / 2);
    // The press adds the frame. It is made slow here, as on a busy machine, so the page handles
    // the release long after it: the click that ends the press must not take the frame out again.
    await program.browser.execute(() => {
      const page = window as { clickHandled?: boolean };
      const busy = () => {
        const end = performance.now() + 400;
        while (performance.now() < end);
      };
      window.addEventListener('mousedown', busy, { once: true });
      page.clickHandled = false;
      window.addEventListener('click', () => (page.clickHandled = true), { once: true });
    });
    await xdotool('keydown', 'shift');
    await xdotool('click', '1');
    await xdotool('keyup', 'shift');
    await program.browser.waitUntil(() => program.browser.execute(() => (window as { clickHandled?: boolean }).clickHandled === true), {
      timeout: 5_000,
      timeoutMsg: 'the shift-click was not handled',
    });
    expect(await selection(), 'shift-click did not add the second frame').toBe('s0 s1');
    const from: [number, number] = [before['1'].x + before['1'].w / 2, before['1'].y + before['1'].h / 2];
    await drag(box, from, [from[0] - 30 / box.width, from[1] + 20 / box.height]);
    const moved = await saved((s) => s.slotRects?.['1']?.x !== before['1'].x, 'the group move was not saved');
    // Snapping may round the move; both frames take the same one.
    const shift = (key: string) => [moved.slotRects![key].x - before[key].x, moved.slotRects![key].y - before[key].y];
    const [dx, dy] = shift('1');
    expect(dx).toBeLessThan(-10 / box.width);
    expect(dy).toBeGreaterThan(10 / box.height);
    expect(shift('0')[0]).toBeCloseTo(dx, 6);
    expect(shift('0')[1]).toBeCloseTo(dy, 6);
    await xdotool('key', '--clearmodifiers', 'ctrl+z');
    const undone = await saved((s) => s.slotRects?.['1']?.x === before['1'].x, 'the group move was not undone');
    expect(undone.slotRects).toEqual(before);
  });

  it('moves the selected frame with the frame mover where it is dropped, undone in one step', async () => {
    // Out of the layout mode frames do not drag by themselves: only the mover on the selected frame moves one.
    await xdotool('key', '--clearmodifiers', 'Escape');
    await program.browser.$('.canvas-wrap.layout-mode').waitForExist({ timeout: 5_000, reverse: true });
    const box = await settledHostBox();
    const before = storedSpread().slotRects!;
    const f = before['1'];
    const from: [number, number] = [f.x + f.w / 2, f.y + f.h / 2];
    await click(box, ...from);
    await program.browser.waitUntil(async () => (await selection()) === 's1', { timeout: 5_000, timeoutMsg: 'the frame was not selected' });
    // A travel in whole pixels that leaves every edge of the frame clear of the snapping lines.
    const other = before['0'];
    const dx = clearTravel(edges(f.x, f.w, box.width), [...pageLines(box.width), ...edges(other.x, other.w, box.width)], -1);
    const dy = clearTravel(edges(f.y, f.h, box.height), [...pageLines(box.height), ...edges(other.y, other.h, box.height)], 1);
    const start = at(box, ...from).map(Number);
    const point = (i: number, n: number) => [String(start[0] + Math.round((dx * i) / n)), String(start[1] + Math.round((dy * i) / n))];
    await xdotool('mousemove', '--window', windowId, ...point(0, 1));
    await xdotool('mousedown', '1');
    for (let i = 1; i <= 12; i++) {
      await xdotool('mousemove', '--window', windowId, ...point(i, 12));
      await sleep(20);
    }
    // The frame is drawn at the pointer while the album still holds it where it was (a busy page
    // draws the last move a few frames late).
    const seenAt = (fx: number, fy: number) => pixelAt(fx + dx / box.width, fy + dy / box.height);
    // (Away from the top-left corner, where the low-resolution badge sits.)
    await waitForValue(program.browser, () => seenAt(f.x + f.w / 2, f.y + f.h * 0.75), (c) => near(c, COLOURS[1]), 'the moved frame is not drawn at the pointer');
    expect(await pixelAt(f.x + f.w - 0.005, f.y + f.h - 0.005)).toEqual([255, 255, 255]);
    await program.browser.saveScreenshot(artifact('workspace-frame-mover.png'));
    await xdotool('mouseup', '1');
    const moved = await saved((s) => s.slotRects?.['1']?.x !== f.x, 'the moved frame was not saved');
    expect(moved.slotRects!['1'].x * box.width).toBeCloseTo(f.x * box.width + dx, 0);
    expect(moved.slotRects!['1'].y * box.height).toBeCloseTo(f.y * box.height + dy, 0);
    expect(moved.slotRects!['1'].w).toBeCloseTo(f.w, 9);
    expect(moved.slotRects!['0']).toEqual(before['0']);
    // Drawn where it was dropped once the album holds it.
    expect(near(await seenAt(f.x + f.w / 2, f.y + f.h * 0.75), COLOURS[1])).toBe(true);
    await xdotool('key', '--clearmodifiers', 'ctrl+z');
    const undone = await saved((s) => s.slotRects?.['1']?.x === f.x, 'the frame move was not undone in one step');
    expect(undone.slotRects).toEqual(before);
  });

  it('resizes the selected frame by its corner handle, the album written once at the release, undone in one step', async () => {
    const box = await hostBox();
    const before = storedSpread().slotRects!;
    const f = before['1'];
    await click(box, f.x + f.w / 2, f.y + f.h / 2);
    await program.browser.waitUntil(async () => (await selection()) === 's1', { timeout: 5_000, timeoutMsg: 'the frame was not selected' });
    const other = before['0'];
    // The right and bottom edges move; the rest stays.
    const dx = clearTravel([(f.x + f.w) * box.width], [...pageLines(box.width), ...edges(other.x, other.w, box.width)], 1);
    const dy = clearTravel([(f.y + f.h) * box.height], [...pageLines(box.height), ...edges(other.y, other.h, box.height)], -1);
    const untouched = await storeSnapshot();
    // The handle sits on the frame's corner; pressed a pixel inside it.
    const corner = at(box, f.x + f.w, f.y + f.h).map((v) => Number(v) - 1);
    const point = (i: number, n: number) => [String(corner[0] + Math.round((dx * i) / n)), String(corner[1] + Math.round((dy * i) / n))];
    await xdotool('mousemove', '--window', windowId, ...point(0, 1));
    await xdotool('mousedown', '1');
    for (let i = 1; i <= 12; i++) {
      await xdotool('mousemove', '--window', windowId, ...point(i, 12));
      await sleep(20);
    }
    // Drawn wider while held, the album untouched until the release.
    const beyond = () => pixelAt(f.x + f.w + dx / 2 / box.width, f.y + f.h / 2);
    await waitForValue(program.browser, beyond, (c) => near(c, COLOURS[1]), 'the frame is not drawn at its new width');
    expect(await storeSnapshot()).toBe(untouched);
    await xdotool('mouseup', '1');
    const resized = await saved((s) => s.slotRects?.['1']?.w !== f.w, 'the resized frame was not saved');
    expect(resized.slotRects!['1'].w * box.width).toBeCloseTo(f.w * box.width + dx, 0);
    expect(resized.slotRects!['1'].h * box.height).toBeCloseTo(f.h * box.height + dy, 0);
    expect(resized.slotRects!['1'].x).toBeCloseTo(f.x, 9);
    await xdotool('key', '--clearmodifiers', 'ctrl+z');
    const undone = await saved((s) => s.slotRects?.['1']?.w === f.w, 'the resize was not undone in one step');
    expect(undone.slotRects).toEqual(before);
    // Back to the layout mode, where the marquee works.
    await click(box, 0.45, 0.9);
    await program.browser.$('.canvas-wrap.layout-mode').waitForExist({ timeout: 5_000 });
  });

  it('selects both frames with a marquee and deletes them', async () => {
    const box = await hostBox();
    // From the empty top-right corner across both frames.
    await drag(box, [0.98, 0.03], [0.2, 0.8]);
    await program.browser.waitUntil(async () => (await selection()) === 's0 s1', { timeout: 5_000, timeoutMsg: 'the marquee did not select both frames' });
    await xdotool('key', '--clearmodifiers', 'Delete');
    const spread = await saved((s) => Object.keys(s.slotRects ?? {}).length === 0, 'the frames were not deleted');
    expect(spread.imageIds.filter(Boolean)).toEqual([]);
    expect(await selection()).toBe('');
  });
});
