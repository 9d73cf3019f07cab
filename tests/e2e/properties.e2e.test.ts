import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { solidPng } from './png';
import { answerFolderDialog, closeResourceHub, invokeInPage, startProgram, xdotool, waitForValue, type Program } from './program';

let program: Program;
let windowId: string;
let albumPath: string;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// A 30 × 30 album: the spread is 60 × 30 cm. One extra frame with a photo
// and one added text, on a spread whose template the catalogue does not know.
const FRAME = { x: 0.1, y: 0.2, w: 0.4, h: 0.5 };
const TEXT = {
  id: 'at_props',
  content: 'Kalemo Folio 123',
  font: '',
  color: '#000000',
  sizeFrac: 0.06,
  align: 'left',
  valign: 'top',
  tracking: 0,
  lineHeight: 1.12,
  caps: 'none',
  opacity: 1,
  boxW: 0.4,
  rotDeg: 0,
  scaleX: 1,
  scaleY: 1,
  x: 0.55,
  y: 0.15,
};
const PAGE_PT = (30 / 2.54) * 72;

interface StoredSpread {
  slotRects?: Record<string, { x: number; y: number; w: number; h: number }>;
  addedTexts: { bold?: boolean; sizeFrac: number; font: string }[];
}
const storedSpread = () => (JSON.parse(readFileSync(albumPath, 'utf8')) as { spreads: StoredSpread[] }).spreads[0];

async function saved(check: (spread: StoredSpread) => boolean, what: string): Promise<StoredSpread> {
  return waitForValue(program.browser, storedSpread, check, what);
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}
const hostBox = () =>
  program.browser.execute(() => {
    const r = document.querySelector('.stage-host')!.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  }) as Promise<Box>;
const selection = () =>
  program.browser.execute(() => document.querySelector('.canvas-wrap')?.getAttribute('data-selection') ?? '');
const at = (box: Box, fx: number, fy: number) => [String(Math.round(box.left + fx * box.width)), String(Math.round(box.top + fy * box.height))];
async function click(box: Box, fx: number, fy: number) {
  await xdotool('mousemove', '--window', windowId, ...at(box, fx, fy));
  await xdotool('click', '1');
  await sleep(200);
}

// The columns of the text's box that hold ink on the stage's canvas: how wide the text is drawn.
const inkWidth = () =>
  program.browser.execute(
    (x0: number, y0: number, x1: number, y1: number) => {
      const canvas = document.querySelector('.stage-host canvas') as HTMLCanvasElement;
      const ctx = canvas.getContext('2d')!;
      const left = Math.round(x0 * canvas.width);
      const top = Math.round(y0 * canvas.height);
      const w = Math.round((x1 - x0) * canvas.width);
      const h = Math.round((y1 - y0) * canvas.height);
      const d = ctx.getImageData(left, top, w, h).data;
      let first = -1;
      let last = -1;
      for (let x = 0; x < w; x++)
        for (let y = 0; y < h; y++) {
          const i = (y * w + x) * 4;
          if (d[i] < 100 && d[i + 1] < 100 && d[i + 2] < 100) {
            if (first < 0) first = x;
            last = x;
            break;
          }
        }
      return first < 0 ? 0 : last - first + 1;
    },
    TEXT.x,
    TEXT.y,
    0.99,
    TEXT.y + 0.2,
  );

beforeAll(async () => {
  program = await startProgram();
  const { browser, dataHome } = program;
  await closeResourceHub(browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  const folder = path.join(dataHome, 'photos');
  mkdirSync(folder);
  const photo = path.join(folder, 'IMG_0.png');
  writeFileSync(photo, solidPng(300, 200, [200, 40, 40, 255]));
  const answer = await invokeInPage(browser, 'reload_image', { path: photo });
  expect(answer.ok, answer.failure).toBe(true);
  const id = (answer.value as { id: string }).id;
  albumPath = path.join(dataHome, 'Properties.album');
  writeFileSync(
    albumPath,
    JSON.stringify({
      version: 1,
      size: '30x30',
      imagePaths: [photo],
      spreads: [
        {
          id: 'sp_props',
          templateId: 'no/such/template',
          margin: 0,
          imageIds: [id],
          transforms: {},
          textEdits: {},
          addedTexts: [TEXT],
          typos: [],
          slotRects: { 0: FRAME },
        },
      ],
      settings: {},
    }),
  );
  await browser.$('button=Mở album').click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
  await xdotool('windowfocus', '--sync', windowId);
  await browser.$('.props-tab[data-tab="layout"]').click();
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential('the properties panel in the window', () => {
  it('shows a selected frame with its printed size in centimetres', async () => {
    await click(await hostBox(), 0.3, 0.45);
    await program.browser.waitUntil(async () => (await selection()) === 's0', { timeout: 5_000, timeoutMsg: 'the frame was not selected' });
    const size = program.browser.$('[data-testid="frame-size-cm"]');
    await size.waitForExist({ timeout: 5_000 });
    // 0.4 of 60 cm by 0.5 of 30 cm, no padding and no gap
    expect(await size.getText()).toBe('24.0 × 15.0 cm');
  });

  it('moves the frame when a new x is typed', async () => {
    // A click on the page outside the frame switches the layout mode on, which shows the frame's position.
    await click(await hostBox(), 0.3, 0.9);
    await program.browser.$('.canvas-wrap.layout-mode').waitForExist({ timeout: 5_000 });
    await sleep(200);
    await click(await hostBox(), 0.3, 0.45);
    const x = program.browser.$('[data-testid="frame-x"]');
    await x.waitForExist({ timeout: 5_000 });
    expect(await x.getValue()).toBe('6');
    await x.click();
    await program.browser.keys(['Control', 'a']);
    await program.browser.keys(['2', '0', 'Enter']);
    const spread = await saved((s) => Math.abs((s.slotRects?.['0']?.x ?? 0) - FRAME.x) > 0.01, 'the typed x was not saved');
    expect(spread.slotRects!['0'].x).toBeCloseTo(20 / 60, 4);
    expect(spread.slotRects!['0'].w).toBeCloseTo(FRAME.w, 6);
    expect(await x.getValue()).toBe('20');
  });

  it('makes the selected text bold and larger from the toolbar', async () => {
    await click(await hostBox(), TEXT.x + 0.05, TEXT.y + 0.03);
    await program.browser.waitUntil(async () => (await selection()) === 'a' + TEXT.id, {
      timeout: 5_000,
      timeoutMsg: 'the text was not selected',
    });
    await program.browser.$('[data-testid="text-bold"]').click();
    await saved((s) => s.addedTexts[0]?.bold === true, 'bold was not saved');
    const size = program.browser.$('[data-testid="font-size"]');
    await size.click();
    await program.browser.keys(['Control', 'a']);
    await program.browser.keys(['6', '0', 'Enter']);
    const spread = await saved((s) => Math.abs(s.addedTexts[0].sizeFrac - TEXT.sizeFrac) > 0.001, 'the size was not saved');
    expect(spread.addedTexts[0].sizeFrac).toBeCloseTo(60 / PAGE_PT, 6);
  });

  it('applies a font chosen in the picker and draws the text in it', async () => {
    const before = await inkWidth();
    expect(before).toBeGreaterThan(20);
    await program.browser.$('[data-testid="font-picker"]').click();
    const search = program.browser.$('.fp-search input');
    await search.waitForExist({ timeout: 5_000 });
    await search.setValue('DejaVu Sans Mono');
    const entry = program.browser.$('.fp-item[data-font="DejaVu Sans Mono"]');
    await entry.waitForExist({ timeout: 10_000 });
    await entry.click();
    await saved((s) => s.addedTexts[0]?.font === 'DejaVu Sans Mono', 'the font was not saved');
    expect(await program.browser.$('[data-testid="font-picker"]').getProperty('textContent')).toBe('DejaVu Sans Mono');
    // The monospaced face draws the same words clearly wider than the serif fallback did.
    let after = before;
    await program.browser.waitUntil(
      async () => {
        after = await inkWidth();
        return after > before * 1.08;
      },
      { timeout: 10_000, timeoutMsg: `the text was not drawn in the new font: ${before} → ${after} px` },
    );
    const out = path.join(path.dirname(process.env.KALEMO_BIN!), 'e2e-artifacts');
    mkdirSync(out, { recursive: true });
    await program.browser.saveScreenshot(path.join(out, 'properties-text.png'));
  });
});
