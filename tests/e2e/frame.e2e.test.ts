import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it, onTestFinished } from 'vitest';
import { answerFolderDialog, closeResourceHub, startProgram, xdotool, type Program } from './program';
import { dragFromOtherProgram } from './canvas';
import { gradientPng } from './png';

let program: Program;
let windowId: string;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The album store as the page holds it, reduced to what the tests look at.
async function album() {
  return program.browser.execute(() => {
    const text = document.querySelector('[data-testid="album-status"]')?.textContent ?? '';
    const cells = [...document.querySelectorAll<HTMLElement>('.tray-cell')].map((c) => ({
      id: c.dataset.photoId,
      classes: c.className,
      stars: c.querySelector('.cell-stars')?.textContent ?? '',
      name: c.getAttribute('title')?.split('\n')[0],
    }));
    return { status: text, cells, count: document.querySelector('[data-testid="tray-count"]')?.textContent ?? '' };
  });
}

// The grid draws only the rows in view: every cell is gathered by scrolling it
// from the top to the end, as a user would, and the view goes back to the top.
async function allCells() {
  const { browser } = program;
  const grid = await browser.$('.tray-grid');
  const seen = new Map<string, Awaited<ReturnType<typeof album>>['cells'][number]>();
  const scrollTo = (top: number | 'next') =>
    browser.executeAsync(
      (el: HTMLElement, top: number | 'next', done: (moved: boolean) => void) => {
        const before = el.scrollTop;
        el.scrollTop = top === 'next' ? before + el.clientHeight / 2 : top;
        const moved = el.scrollTop !== before;
        // Two frames: the scroll event's render has landed by then.
        requestAnimationFrame(() => requestAnimationFrame(() => done(moved)));
      },
      grid,
      top,
    );
  await scrollTo(0);
  do {
    for (const cell of (await album()).cells) seen.set(cell.id!, cell);
  } while (await scrollTo('next'));
  await scrollTo(0);
  return [...seen.values()];
}

const answerFileDialog = (answer: string) => answerFolderDialog(windowId, answer);

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  await xdotool('windowmove', windowId, '0', '0');
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential('the main screen', () => {
  it('appears in Vietnamese with the empty canvas', async () => {
    const { browser } = program;
    await browser.$('[data-testid="empty-canvas"]').waitForExist({ timeout: 10_000 });
    const text = await browser.$('.app-shell').getText();
    expect(text).toContain('Tạo một album để bắt đầu thiết kế.');
    expect(text).toContain('Album mới');
    expect(text).toContain('Chọn ảnh');
    expect(await browser.$('button=Đặt lại').isEnabled()).toBe(false);
  });

  it('creates an album through the wizard', async () => {
    const { browser, dataHome } = program;
    await browser.$('[data-testid="new-album"]').click();
    await browser.$('[data-testid="wizard-name"]').setValue('Cưới Lan');
    await browser.$('[data-testid="wizard-spreads"]').setValue('6');
    await browser.$('[data-testid="wizard-continue"]').click();
    await browser.$('[data-testid="wizard-create"]').click();
    await answerFileDialog(path.join(dataHome, 'Cuoi Lan'));
    await browser.$('[data-testid="spread-sheet"]').waitForExist({ timeout: 10_000 });
    // The wizard closes once the new album's first save is written, after the album shows.
    await browser.$('[data-testid="new-album-wizard"]').waitForExist({ timeout: 10_000, reverse: true, timeoutMsg: 'the wizard stayed open' });
    // 25 × 35 cm: a cover and six spreads.
    expect((await album()).status).toContain('7 spread (14 trang)');
    expect(await browser.$('button=Đặt lại').isEnabled()).toBe(true);
  });

  it('imports a folder of generated photos into the tray', async () => {
    const { browser, dataHome } = program;
    // Typed into the file dialog, so plain ASCII.
    const folder = path.join(dataHome, 'anh-cuoi');
    mkdirSync(folder);
    const colours: [number, number, number][] = [
      [200, 120, 80], [60, 110, 170], [90, 160, 100], [180, 170, 150], [120, 80, 140], [230, 200, 120],
      [40, 60, 80], [170, 90, 90], [110, 150, 170], [210, 210, 200], [80, 120, 60], [150, 110, 70],
    ];
    colours.forEach((c, i) => {
      const portrait = i % 3 === 0;
      writeFileSync(path.join(folder, `IMG_${String(i + 1).padStart(4, '0')}.png`), gradientPng(portrait ? 240 : 360, portrait ? 360 : 240, c, [c[2], c[0], c[1]]));
    });
    await browser.$('[data-testid="tray-import-folder"]').click();
    await answerFileDialog(folder);
    await browser.waitUntil(async () => (await album()).count === '12/12 ảnh', { timeout: 20_000, timeoutMsg: 'the photos did not reach the tray' });
    const cells = await allCells();
    expect(cells).toHaveLength(12);
    expect(new Set(cells.map((c) => c.id)).size).toBe(12);
  });

  it('rates and rejects a photo from the keyboard', async () => {
    const { browser } = program;
    const first = (await album()).cells[0].id!;
    await browser.$(`[data-photo-id="${first}"]`).click();
    await xdotool('windowfocus', '--sync', windowId);
    await xdotool('key', '--clearmodifiers', '4');
    await browser.waitUntil(async () => (await album()).cells.find((c) => c.id === first)?.stars === '★★★★', { timeout: 5000, timeoutMsg: 'no rating' });
    await xdotool('key', '--clearmodifiers', 'x');
    // Rejected photos leave the "All" view.
    await browser.waitUntil(async () => !(await allCells()).some((c) => c.id === first), { timeout: 5000, timeoutMsg: 'not rejected' });
    await browser.$('[data-filter="rejected"]').click();
    const rejected = await album();
    expect(rejected.cells.map((c) => c.id)).toEqual([first]);
    expect(rejected.cells[0].classes).toContain('rejected');
    await browser.$('[data-filter="all"]').click();
  });

  it('imports files dragged onto the window from another program', async () => {
    const { browser } = program;
    // Not under the system temporary folder (where a CI clone may live too), whose
    // files are staged under new names.
    const folder = mkdtempSync(path.join(os.homedir(), '.kalemo-e2e-drop-'));
    expect(path.relative(os.tmpdir(), folder).startsWith('..')).toBe(true);
    onTestFinished(() => rmSync(folder, { recursive: true, force: true }));
    const files = ['Biển 1.png', 'Biển 2.png'].map((name, i) => {
      const file = path.join(folder, name);
      writeFileSync(file, gradientPng(300, 200, [20 + i * 100, 140, 200], [240, 220, 160]));
      return file;
    });
    writeFileSync(path.join(folder, 'ghi chú.txt'), 'not a photo');
    // Let go once the page saw the drag over the window, as a user waits for the pointer to get there.
    await dragFromOtherProgram(browser, [...files, path.join(folder, 'ghi chú.txt')], [630, 430], '.app-shell');
    await browser.waitUntil(async () => (await album()).count.startsWith('13/14'), { timeout: 20_000, timeoutMsg: 'the dropped photos did not arrive' });
    // Files of a normal folder are imported where they are; the text file is left out.
    const paths = (await allCells()).map((c) => c.name);
    expect(paths).toHaveLength(13);
    expect(paths).toEqual(expect.arrayContaining(['Biển 1.png', 'Biển 2.png']));
  });

  it('keeps a screenshot of the main screen with photos', async () => {
    const { browser } = program;
    await sleep(500);
    const out = path.join(path.dirname(process.env.KALEMO_BIN!), 'e2e-artifacts');
    mkdirSync(out, { recursive: true });
    const file = path.join(out, 'main-screen-with-photos.png');
    await browser.saveScreenshot(file);
    const png = readFileSync(file);
    // A full window picture: 1280 pixels wide at least.
    expect(png.readUInt32BE(16)).toBeGreaterThanOrEqual(1280);
  });
});
