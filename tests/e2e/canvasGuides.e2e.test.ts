// The rulers and their guides, the print guides and the crop mode, driven in
// the window with the real keys and pointer.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { artifact, canvasDriver, openPhotoAlbum, savedAlbum, sleep, stagePixel, stagePixels, type Box } from './canvas';
import { closeResourceHub, startProgram, xdotool, type Program } from './program';

let program: Program;
let windowId: string;
let albumPath: string;
let driver: ReturnType<typeof canvasDriver>;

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
  transforms?: Record<string, { zoom?: number }>;
}
interface StoredAlbum {
  spreads: StoredSpread[];
}
const saved = (check: (first: StoredSpread) => boolean, what: string) =>
  savedAlbum<StoredAlbum>(program, albumPath, (a) => check(a.spreads[0]), what).then((a) => a.spreads[0]);

const count = (selector: string) =>
  program.browser.execute((selector: string) => document.querySelectorAll(selector).length, selector);
// The shown spread's number, from the chip or the layout bar ("… 1 / 2").
const shownNumber = () =>
  program.browser.execute(() => {
    const label = document.querySelector('.spread-chip, .lb-title')?.textContent ?? '';
    return Number(/(\d+) \/ \d+$/.exec(label)?.[1] ?? NaN);
  });
const keyPress = async (key: string) => {
  await xdotool('key', '--clearmodifiers', key);
  await sleep(150);
};
const until = (check: () => Promise<boolean>, what: string) =>
  program.browser.waitUntil(check, { timeout: 5_000, timeoutMsg: what });

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  driver = canvasDriver(program, windowId);
  const spread = (id: string, ids: string[]) => ({
    id,
    templateId: 'no/such/template',
    margin: 0,
    imageIds: ids,
    transforms: {},
    textEdits: {},
    addedTexts: [],
    typos: [],
    slotRects: FRAMES,
  });
  albumPath = await openPhotoAlbum(program, windowId, COLOURS, (ids, paths) => ({
    version: 1,
    size: '30x30',
    imagePaths: paths,
    spreads: [spread('sp_a', ids), spread('sp_b', [...ids].reverse())],
    settings: { trimMm: 5, safeMm: 10 },
  }));
  // The photos are drawn once their display images arrive.
  await until(async () => (await stagePixel(program, 0.15, 0.35))[0] > 150, 'the first photo was not drawn');
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential('rulers, print guides and crop mode in the window', () => {
  it('draws the trim line, the safe line and the gutter, and Ctrl+H hides them', async () => {
    // On a 60 × 30 cm spread: the trim line 0.5 cm in, the safe line 1 cm in, the gutter on the middle.
    const trimY = 0.5 / 30;
    const safeY = 1 / 30;
    // The lines are dashed and a pixel wide: look along them, a pixel above and below too.
    const along = (fy: number) => {
      const points: [number, number][] = [];
      for (let fx = 0.3; fx < 0.45; fx += 0.002) for (const d of [-0.003, 0, 0.003]) points.push([fx, fy + d]);
      return stagePixels(program, points);
    };
    const redAt = async (fy: number) => (await along(fy)).some(([r, g, b]) => r - g > 40 && r - b > 40);
    const greenAt = async (fy: number) => (await along(fy)).some(([r, g, b]) => g - r > 30 && g - b > 10);
    const gutterShade = async () => (await stagePixel(program, 0.503, 0.9))[0];
    await until(() => redAt(trimY), 'no trim line is drawn');
    expect(await greenAt(safeY)).toBe(true);
    expect(await gutterShade()).toBeLessThan(245);
    await program.browser.saveScreenshot(artifact('print-guides.png'));
    await keyPress('ctrl+h');
    await until(async () => (await gutterShade()) === 255, 'Ctrl+H did not hide the print guides');
    expect(await redAt(trimY)).toBe(false);
    expect(await greenAt(safeY)).toBe(false);
    await keyPress('ctrl+h');
    await until(() => redAt(trimY), 'Ctrl+H did not show the print guides again');
  });

  it('shows the rulers in the layout mode and Ctrl+R switches them', async () => {
    expect(await count('.sa-ruler')).toBe(0);
    await driver.click(await driver.hostBox(), 0.45, 0.85);
    await program.browser.$('.canvas-wrap.layout-mode').waitForExist({ timeout: 5_000 });
    await program.browser.$('.sa-ruler.top').waitForExist({ timeout: 5_000 });
    expect(await count('.sa-ruler.left')).toBe(1);
    // Centimetre numbers along the top: 0 … 60 for the 60 cm spread (every 1, 2 or 5 cm).
    const numbers = await program.browser.execute(() =>
      [...document.querySelectorAll('.sa-ruler.top .sa-ruler-num')].map((n) => Number(n.textContent)),
    );
    expect(numbers[0]).toBe(0);
    expect(numbers.at(-1)).toBeGreaterThanOrEqual(55);
    await keyPress('ctrl+r');
    await until(async () => (await count('.sa-ruler')) === 0, 'Ctrl+R did not hide the rulers');
    await keyPress('ctrl+r');
    await until(async () => (await count('.sa-ruler')) === 2, 'Ctrl+R did not show the rulers again');
  });

  it('pulls a guide out of the top ruler, and a frame dragged near it snaps onto it', async () => {
    const box = await driver.settledHostBox();
    const ruler = await driver.boxOf('.sa-ruler.top');
    // From the top ruler down to 40 % of the spread's height.
    const x = (box.left + box.width * 0.4 - ruler.left) / ruler.width;
    const rulerBox: Box = ruler;
    await driver.move(rulerBox, x, 0.5);
    await xdotool('mousedown', '1');
    for (let i = 1; i <= 10; i++) {
      const y = ruler.top + ruler.height / 2 + ((box.top + 0.4 * box.height - ruler.top - ruler.height / 2) * i) / 10;
      await xdotool(
        'mousemove',
        '--window',
        windowId,
        String(Math.round(box.left + box.width * 0.4)),
        String(Math.round(y)),
      );
      await sleep(20);
    }
    await xdotool('mouseup', '1');
    await program.browser.$('.sa-guide.h').waitForExist({ timeout: 5_000 });
    const guide = await driver.boxOf('.sa-guide.h');
    expect((guide.top + guide.height / 2 - box.top) / box.height).toBeCloseTo(0.4, 2);
    await program.browser.saveScreenshot(artifact('rulers-guide.png'));

    // The first frame's top edge from 10 % to 4 px above the guide: it lands on the guide.
    const dy = 0.3 - 4 / box.height;
    await driver.drag(box, [0.15, 0.35], [0.15, 0.35 + dy]);
    const spread = await saved(
      (s) => Math.abs((s.slotRects?.['0']?.y ?? 0.1) - 0.1) > 0.01,
      'the moved frame was not saved',
    );
    // (The guide stands where the pointer let it go, to the pixel.)
    expect(spread.slotRects!['0'].y).toBeCloseTo((guide.top + guide.height / 2 - box.top) / box.height, 3);
  });

  it('keeps the guides of each spread while the album is open', async () => {
    await keyPress('Escape');
    await keyPress('Next');
    await until(async () => (await shownNumber()) === 2, 'PageDown did not show the second spread');
    await driver.click(await driver.hostBox(), 0.45, 0.85);
    await program.browser.$('.sa-ruler.top').waitForExist({ timeout: 5_000 });
    expect(await count('.sa-guide')).toBe(0);
    await keyPress('Escape');
    await keyPress('Prior');
    await until(async () => (await shownNumber()) === 1, 'PageUp did not show the first spread');
    await driver.click(await driver.hostBox(), 0.45, 0.85);
    await program.browser.$('.sa-guide.h').waitForExist({ timeout: 5_000 });
    expect(await count('.sa-guide')).toBe(1);
  });

  it('opens crop mode with a double click outside the layout mode, where the wheel zooms the photo', async () => {
    await keyPress('Escape');
    await program.browser.$('.canvas-wrap.layout-mode').waitForExist({ timeout: 5_000, reverse: true });
    const box = await driver.settledHostBox();
    const frame = FRAMES[1];
    const cx = frame.x + frame.w / 2;
    const cy = frame.y + frame.h / 2;
    await driver.move(box, cx, cy);
    // The first click selects the frame and draws its panel. It is made slow here, as on a
    // busy machine, so the second click waits in the queue until the first is handled.
    await program.browser.execute(() => {
      const busy = () => {
        const end = performance.now() + 1000;
        while (performance.now() < end);
      };
      window.addEventListener('click', busy, { once: true, capture: true });
    });
    await xdotool('click', '--repeat', '2', '--delay', '80', '1');
    await sleep(300);
    // Crop mode draws the frame's amber dashed outline (over the blue photo and the white page).
    const amber = async () => {
      const points: [number, number][] = [];
      for (let fy = frame.y; fy < frame.y + frame.h; fy += 0.004)
        for (const d of [0, 0.001, 0.002, 0.003]) points.push([frame.x + d, fy]);
      return (await stagePixels(program, points)).some(([r, g, b]) => r > 120 && r - b > 30);
    };
    await until(amber, 'no crop outline appeared on the double-clicked frame');
    await program.browser.saveScreenshot(artifact('crop-mode.png'));
    // Wheel down twice and up three times over the photo: it zooms, the spread stays.
    for (const button of ['5', '5', '4', '4', '4']) {
      await xdotool('click', button);
      await sleep(300);
    }
    // Saved once the last notch is in: an autosave between the notches holds 121 %.
    const spread = await saved((s) => Math.abs((s.transforms?.['1']?.zoom ?? 1) - 1.331) < 5e-4, 'the wheel did not zoom the photo to 133 %');
    expect(spread.transforms!['1'].zoom).toBeCloseTo(1.331, 3);
    expect(await shownNumber()).toBe(1);
  });

  it('moves the scale slider in steps a user can aim', async () => {
    // The frame in crop mode is selected: its photo's properties are in the panel.
    const selector = '.photo-props .ps-slider input[type="range"]';
    await program.browser.$(selector).waitForExist({ timeout: 5_000 });
    const box = await driver.boxOf(selector);
    const from = await program.browser.execute((selector: string) => {
      const input = document.querySelector(selector) as HTMLInputElement;
      return (Number(input.value) - Number(input.min)) / (Number(input.max) - Number(input.min));
    }, selector);
    // Press on the thumb and move 40 px to the right.
    const thumbX = Math.round(box.left + 8 + from * (box.width - 16));
    const y = String(Math.round(box.top + box.height / 2));
    await xdotool('mousemove', '--window', windowId, String(thumbX), y);
    await xdotool('mousedown', '1');
    for (let i = 1; i <= 8; i++) {
      await xdotool('mousemove', '--window', windowId, String(thumbX + i * 5), y);
      await sleep(20);
    }
    await xdotool('mouseup', '1');
    const spread = await saved((s) => (s.transforms?.['1']?.zoom ?? 1) > 1.34, 'the slider did not change the scale');
    // From 133 %: a fine change of the photo's scale, not a jump to several times its size.
    expect(spread.transforms!['1'].zoom).toBeLessThan(2.33);
    await program.browser.saveScreenshot(artifact('crop-scale-slider.png'));
  });

  it('steps the scale slider with the arrow keys below 279 %', async () => {
    const selector = '.photo-props .ps-slider input[type="range"]';
    // The slider keeps the focus the drag gave it.
    expect(await program.browser.execute((sel: string) => document.activeElement === document.querySelector(sel), selector)).toBe(true);
    const zoomOf = (s: { transforms?: Record<string, { zoom?: number }> }) => s.transforms?.['1']?.zoom ?? 1;
    const before = zoomOf(await saved(() => true, 'the album was not saved'));
    expect(before).toBeLessThan(2.79);
    for (let i = 0; i < 3; i++) await xdotool('key', '--clearmodifiers', 'Right');
    const up = zoomOf(await saved((s) => zoomOf(s) >= before + 0.029, 'the arrow keys did not raise the scale'));
    expect(up).toBeCloseTo(before + 0.03, 5);
    await xdotool('key', '--clearmodifiers', 'Left');
    await saved((s) => Math.abs(zoomOf(s) - (up - 0.01)) < 1e-6, 'the left arrow did not lower the scale');
  });
});

describe.sequential('the background row and the save button in the window', () => {
  const pointAt = async (selector: string) => {
    const b = await driver.boxOf(selector);
    return [String(Math.round(b.left + b.width / 2)), String(Math.round(b.top + b.height / 2))];
  };

  it('renames the background row with a double click, and the album keeps the name', async () => {
    // Out of crop mode and away from the photo's panel first.
    await driver.click(await driver.hostBox(), 0.5, 1.1);
    await keyPress('Escape');
    await xdotool('mousemove', '--window', windowId, ...(await pointAt('[data-tab="layers"]')));
    await xdotool('click', '1');
    await program.browser.$('.layers-bg-row .layer-name').waitForExist({ timeout: 5_000 });
    // A click selects the spread (the background panel opens under the row), a double click renames.
    await xdotool('mousemove', '--window', windowId, ...(await pointAt('.layers-bg-row .layer-name')));
    await xdotool('click', '1');
    await program.browser.$('.layers-bg-row.selected').waitForExist({ timeout: 5_000 });
    await xdotool('mousemove', '--window', windowId, ...(await pointAt('.layers-bg-row .layer-name')));
    await xdotool('click', '--repeat', '2', '--delay', '80', '1');
    await program.browser.$('.layers-bg-row .layer-rename').waitForExist({ timeout: 5_000 });
    await xdotool('key', '--clearmodifiers', 'End', 'shift+Home');
    await xdotool('type', '--delay', '20', 'Paper');
    await xdotool('key', 'Return');
    await until(
      async () =>
        (await program.browser.execute(() => document.querySelector('.layers-bg-row')?.textContent)) === 'Paper',
      'the background row does not show its new name',
    );
    const album = await savedAlbum<{
      spreads: { layerNames?: Record<string, string> }[];
    }>(program, albumPath, (a) => a.spreads[0].layerNames?.__bg__ === 'Paper', 'the background name was not saved');
    expect(album.spreads[1].layerNames?.__bg__).toBeUndefined();
  });

  it("draws the save button's arrow to a bar with the page's own UI font", async () => {
    // The UI font's companion has the glyph at the advance of its arrows (1544 of 2048 units).
    const width = await program.browser.executeAsync((done: (w: number) => void) => {
      void document.fonts.load('100px "Kalemo UI"', '⭳').then(() => {
        const ctx = document.createElement('canvas').getContext('2d')!;
        ctx.font = '100px "Kalemo UI"';
        done(ctx.measureText('⭳').width);
      });
    });
    expect(width).toBeCloseTo((1544 / 2048) * 100, 0);
  });
});
