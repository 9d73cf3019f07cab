import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { solidPng } from './png';
import { answerFolderDialog, closeResourceHub, invokeInPage, startProgram, xdotool, waitForValue, type Program } from './program';

// The views of the whole album in the real window: the pages strip (reorder
// by holding and dragging, delete after the question), the slide show, the
// grid of all spreads, and the photo viewer and compare view from the tray.
let program: Program;
let windowId: string;
let albumPath: string;
const photoIds: string[] = [];

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const COLOURS: [number, number, number, number][] = [
  [200, 40, 40, 255],
  [40, 160, 60, 255],
  [40, 60, 200, 255],
];
const FRAME = { 0: { x: 0.1, y: 0.1, w: 0.8, h: 0.8 } };

function storedIds(): string[] {
  try {
    return (JSON.parse(readFileSync(albumPath, 'utf8')) as { spreads: { id: string }[] }).spreads.map((s) => s.id);
  } catch (error) {
    return [String(error)];
  }
}

async function savedIds(want: string[], what: string) {
  await waitForValue(program.browser, storedIds, (ids) => JSON.stringify(ids) === JSON.stringify(want), what);
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}
const boxOf = (selector: string) =>
  program.browser.execute((sel: string) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  }, selector) as Promise<Box | null>;
const text = (selector: string) =>
  program.browser.execute((sel: string) => document.querySelector(sel)?.textContent ?? null, selector) as Promise<string | null>;
const exists = (selector: string) =>
  program.browser.execute((sel: string) => document.querySelector(sel) !== null, selector) as Promise<boolean>;

// The window is frameless and the page fills it, so page points are window points.
const moveTo = (x: number, y: number) => xdotool('mousemove', '--window', windowId, String(Math.round(x)), String(Math.round(y)));
const centre = (b: Box) => [b.left + b.width / 2, b.top + b.height / 2] as const;
async function clickAt(x: number, y: number, count = 1) {
  await moveTo(x, y);
  await xdotool('click', '--repeat', String(count), '--delay', '80', '1');
  await sleep(200);
}
async function waitFor(check: () => Promise<boolean>, what: string, timeout = 10_000) {
  await program.browser.waitUntil(check, { timeout, interval: 100, timeoutMsg: what });
}
// One click on a photo of the tray; its cell must lie in the window, or the click would land outside it.
async function clickPhoto(id: string, check: () => Promise<boolean>, what: string) {
  const box = (await boxOf(`.tray-cell[data-photo-id="${id}"]`))!;
  const [x, y] = centre(box);
  const [width, height] = (await program.browser.execute(() => [innerWidth, innerHeight])) as [number, number];
  expect(x > 0 && x < width && y > 0 && y < height, `the photo's cell lies outside the window at ${x}, ${y}`).toBe(true);
  await clickAt(x, y);
  await waitFor(check, what, 5_000);
}

// The question box is a window of its own; Return answers it with the default (yes).
async function answerQuestion(key: string) {
  let dialog = '';
  for (let i = 0; i < 50 && !dialog; i++) {
    const ids = (await xdotool('search', '--onlyvisible', '--name', '^Kalemo Folio$').catch(() => '')).split('\n');
    dialog = ids.filter((id) => id && id !== windowId).pop() ?? '';
    if (!dialog) await sleep(100);
  }
  expect(dialog, 'no question was asked').not.toBe('');
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', '--clearmodifiers', key);
  await xdotool('windowfocus', '--sync', windowId);
}

const card = (id: string) => `.fs2-card[data-spread-id="${id}"]`;

// The strip scrolls smoothly to centre the current card: cards are measured once it rests.
async function stripAtRest() {
  const scroll = () => program.browser.execute(() => document.querySelector('.fs2-track')?.scrollLeft ?? -1) as Promise<number>;
  let last = await scroll();
  for (let i = 0; i < 50; i++) {
    await sleep(150);
    const now = await scroll();
    if (now === last) return;
    last = now;
  }
}

beforeAll(async () => {
  program = await startProgram();
  const { browser, dataHome } = program;
  await closeResourceHub(browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  const folder = path.join(dataHome, 'photos');
  mkdirSync(folder);
  const paths = COLOURS.map((c, i) => {
    const file = path.join(folder, `IMG_${i}.png`);
    writeFileSync(file, solidPng(300, 200, c));
    return file;
  });
  for (const p of paths) {
    const answer = await invokeInPage(browser, 'reload_image', { path: p });
    expect(answer.ok, answer.failure).toBe(true);
    photoIds.push((answer.value as { id: string }).id);
  }
  const spread = (id: string, imageIds: string[]) => ({
    id,
    templateId: 'no/such/template',
    margin: 0,
    imageIds,
    transforms: {},
    textEdits: {},
    addedTexts: [],
    typos: [],
    slotRects: imageIds.length ? FRAME : undefined,
  });
  albumPath = path.join(dataHome, 'Views.album');
  writeFileSync(
    albumPath,
    JSON.stringify({
      version: 1,
      size: '30x30',
      imagePaths: paths,
      spreads: [spread('sp_a', [photoIds[0]]), spread('sp_b', []), spread('sp_c', [photoIds[1]]), spread('sp_d', [photoIds[2]])],
      settings: {},
    }),
  );
  await browser.$('button=Mở album').click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$('[data-testid=pages-strip]').waitForExist({ timeout: 15_000 });
  await xdotool('windowfocus', '--sync', windowId);
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential('the views of the whole album', () => {
  it('draws a thumbnail on every card of the strip', async () => {
    await waitFor(
      async () => (await program.browser.execute(() => document.querySelectorAll('[data-testid=strip-thumb]').length)) === 4,
      'not every card of the strip got its thumbnail',
      30_000,
    );
  });

  it('moves a spread held and dragged before the first card of the strip', async () => {
    await stripAtRest();
    const from = (await boxOf(card('sp_c')))!;
    const first = (await boxOf(card('sp_a')))!;
    await moveTo(...centre(from));
    await xdotool('mousedown', '1');
    // Held past the hold time without moving: the card is lifted.
    await sleep(450);
    await waitFor(() => exists(`${card('sp_c')}.lifted`), 'the held card was not lifted', 3_000);
    const [x0, y] = centre(from);
    // Left of the first card's centre (the current card is centred, so in view).
    const x1 = first.left + first.width / 4;
    for (let i = 1; i <= 10; i++) {
      await moveTo(x0 + ((x1 - x0) * i) / 10, y);
      await sleep(30);
    }
    await waitFor(() => exists(`${card('sp_a')}.drop-before`), 'no insertion bar before the first card', 3_000);
    await xdotool('mouseup', '1');
    await savedIds(['sp_c', 'sp_a', 'sp_b', 'sp_d'], 'the dragged spread did not move to the front');
  });

  it('deletes a spread with a photo after the question', async () => {
    await stripAtRest();
    const target = (await boxOf(card('sp_c')))!;
    await moveTo(...centre(target));
    await sleep(200);
    const button = (await boxOf(`${card('sp_c')} .fs2-del`))!;
    expect(button.width, 'the delete button does not show on hover').toBeGreaterThan(0);
    await clickAt(...centre(button));
    await answerQuestion('Return');
    await savedIds(['sp_a', 'sp_b', 'sp_d'], 'the spread was not deleted after the question');
  });

  it('opens the slide show, steps through the spreads and closes with Escape', async () => {
    const { browser } = program;
    await stripAtRest();
    await clickAt(...centre((await boxOf(card('sp_a')))!));
    await browser.$('button=Slide Show').click();
    await browser.$('[data-testid=slide-show]').waitForExist({ timeout: 5_000 });
    await waitFor(() => exists('[data-testid=slide-shown] img'), 'the shown spread was not rendered', 20_000);
    expect(await text('[data-testid=slide-status]')).toBe('1 / 3 · Spread 1');
    await xdotool('key', '--clearmodifiers', 'Right');
    await waitFor(async () => (await text('[data-testid=slide-status]')) === '2 / 3 · Spread 2', 'Right did not step on');
    await xdotool('key', '--clearmodifiers', 'period');
    await waitFor(async () => (await text('[data-testid=slide-status]')) === '3 / 3 · Spread 3', '"." did not step on');
    await xdotool('key', '--clearmodifiers', 'Right');
    await sleep(300);
    expect(await text('[data-testid=slide-status]')).toBe('3 / 3 · Spread 3');
    await waitFor(() => exists('[data-testid=slide-shown] img'), 'the last spread was not rendered', 20_000);
    await xdotool('key', '--clearmodifiers', 'Escape');
    await waitFor(async () => !(await exists('[data-testid=slide-show]')), 'Escape did not close the show');
    // Stepping through the show leaves the album's current spread alone.
    expect(await exists(`${card('sp_a')}.active`)).toBe(true);
  });

  it('opens the grid of all spreads and jumps to the one clicked', async () => {
    const { browser } = program;
    await browser.$('button[title="Xem dạng lưới — tất cả spread"]').click();
    await browser.$('[data-testid=spreads-grid]').waitForExist({ timeout: 5_000 });
    await waitFor(
      async () => (await browser.execute(() => document.querySelectorAll('[data-testid=grid-thumb]').length)) === 3,
      'not every card of the grid got its thumbnail',
      20_000,
    );
    await clickAt(...centre((await boxOf('[data-sg-spread="2"]'))!));
    await waitFor(async () => !(await exists('[data-testid=spreads-grid]')), 'a click on a card did not close the grid');
    expect(await exists(`${card('sp_d')}.active`)).toBe(true);
  });

  it('compares two photos chosen in the tray', async () => {
    const { browser } = program;
    const selected = (id: string) => exists(`.tray-cell.selected[data-photo-id="${id}"]`);
    // The deleted spread held the second photo: the used ones are the first and the third.
    await browser.$('.tray-filters button[data-filter="used"]').click();
    await waitFor(async () => !(await exists(`.tray-cell[data-photo-id="${photoIds[1]}"]`)), 'the filter kept the unused photo');
    await clickPhoto(photoIds[0], () => selected(photoIds[0]), 'a click did not select a photo');
    // Ctrl+A takes the two shown (a click with Ctrl held never reaches the page under the test display).
    await xdotool('key', '--clearmodifiers', 'ctrl+a');
    await waitFor(async () => (await selected(photoIds[0])) && (await selected(photoIds[2])), 'Ctrl+A did not select the shown photos');
    await xdotool('key', '--clearmodifiers', 'e');
    await browser.$('[data-testid=photo-compare]').waitForExist({ timeout: 5_000 });
    const shown = (await browser.execute(() =>
      [...document.querySelectorAll<HTMLElement>('[data-testid=compare-cell]')].map((c) => c.dataset.photoId),
    )) as string[];
    expect(shown.sort()).toEqual([photoIds[0], photoIds[2]].sort());
    expect(await exists('.pc-cell.active')).toBe(true);
    await xdotool('key', '--clearmodifiers', 'Escape');
    await waitFor(async () => !(await exists('[data-testid=photo-compare]')), 'Escape did not close the compare view');
    await browser.$('.tray-filters button[data-filter="all"]').click();
  });

  it('opens a photo in the viewer from the tray with E, zooms and browses to the next', async () => {
    const only = (id: string) =>
      program.browser.execute(
        (id: string) => [...document.querySelectorAll<HTMLElement>('.tray-cell.selected')].map((c) => c.dataset.photoId).join() === id,
        id,
      ) as Promise<boolean>;
    await clickPhoto(photoIds[0], () => only(photoIds[0]), 'a click did not select the photo alone');
    // E opens the viewer at the one selected photo.
    await xdotool('key', '--clearmodifiers', 'e');
    await program.browser.$('[data-testid=photo-viewer]').waitForExist({ timeout: 5_000 });
    await waitFor(
      async () => (await program.browser.execute(() => document.querySelector<HTMLElement>('[data-testid=viewer-image]')?.dataset.display)) === 'display',
      'the display image did not replace the thumbnail',
    );
    const position = await text('[data-testid=viewer-position]');
    expect(position).toMatch(/^\d\/3$/);
    await xdotool('key', '--clearmodifiers', 'plus');
    await waitFor(async () => /^\d+%$/.test((await text('[data-testid=viewer-zoom]')) ?? ''), 'zooming in shows no percentage');
    const n = Number(position!.split('/')[0]);
    await xdotool('key', '--clearmodifiers', n < 3 ? 'Right' : 'Left');
    await waitFor(async () => (await text('[data-testid=viewer-position]')) === `${n < 3 ? n + 1 : n - 1}/3`, 'the arrow key did not browse');
    // Another photo starts at fit again.
    expect(await text('[data-testid=viewer-zoom]')).toBe('Vừa khung');
    await xdotool('key', '--clearmodifiers', 'Escape');
    await waitFor(async () => !(await exists('[data-testid=photo-viewer]')), 'Escape did not close the viewer');
  });

});
