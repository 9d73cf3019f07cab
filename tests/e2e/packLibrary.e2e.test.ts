// A pack library in the real window: the layout dock's "✕" on a pack layout
// asks, then takes its files and its thumbnail away; a deletion that finds no
// file to remove is told in a message box and the layout stays; an element
// whose picture does not load is shown by its name.
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { solidPng } from './png';
import { grantFolders, answerFolderDialog, answerMessageBox, closeNewestDialog, programPids, startProgram, xdotool, type Program } from './program';

let program: Program;
let windowId: string;
let folder: string;

function artifact(name: string): string {
  const out = path.join(path.dirname(process.env.KALEMO_BIN!), 'e2e-artifacts');
  mkdirSync(out, { recursive: true });
  return path.join(out, name);
}

const thumbOf = (id: string) => `.dock-thumb.library[data-layout="${id}"]`;

// Two layouts of one category, as a pack folder holds them.
function writeLayouts(root: string): void {
  folder = path.join(root, 'cuoi-30x30');
  mkdirSync(folder, { recursive: true });
  const slots = (n: number) =>
    Array.from({ length: n }, (_, i) => ({ x: i / n + 0.02, y: 0.05, w: 1 / n - 0.04, h: 0.9 }));
  writeFileSync(path.join(folder, 'hai-anh.json'), JSON.stringify({ photoSlots: slots(2), canvas: { ratioWH: 2 } }));
  writeFileSync(path.join(folder, 'hai-anh.thumb.png'), solidPng(200, 100, [200, 60, 60, 255]));
  writeFileSync(path.join(folder, 'mot-anh.json'), JSON.stringify({ photoSlots: slots(1), canvas: { ratioWH: 2 } }));
}

// A category of two elements, one of them a picture cut short after its header:
// listed, since the header reads, but never drawn.
function writeElements(root: string): void {
  const flowers = path.join(root, 'hoa');
  mkdirSync(flowers, { recursive: true });
  writeFileSync(path.join(flowers, 'tim.png'), solidPng(64, 64, [220, 0, 0, 255]));
  writeFileSync(path.join(flowers, 'hong.png'), solidPng(64, 64, [0, 0, 220, 255]).subarray(0, 33));
}

async function closeHubIfShown(browser: WebdriverIO.Browser) {
  const close = browser.$('.hub-x');
  if (await close.waitForExist({ timeout: 5_000 }).catch(() => false)) {
    await close.click();
    await close.waitForExist({ timeout: 5_000, reverse: true });
  }
}

// Where an element's middle is on the screen (the window sits at the screen's corner).
const centreOf = (selector: string) =>
  program.browser.execute((sel: string) => {
    const r = document.querySelector(sel)!.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  }, selector) as Promise<[number, number]>;

// Hovers the layout's thumbnail, which shows its "✕", and clicks that.
async function clickDelete(id: string) {
  const [x, y] = await centreOf(thumbOf(id));
  await xdotool('mousemove', '--sync', String(x), String(y));
  const del = program.browser.$(`${thumbOf(id)} .dock-del`);
  await del.waitForDisplayed({ timeout: 5_000 });
  const [dx, dy] = await centreOf(`${thumbOf(id)} .dock-del`);
  await xdotool('mousemove', '--sync', String(dx), String(dy));
  await xdotool('click', '1');
}

// The program's windows other than the main one that carry its name: its message boxes.
const programBoxes = async () =>
  (await xdotool('search', '--onlyvisible', '--name', '^Kalemo Folio$').catch(() => ''))
    .split('\n')
    .filter((id) => id && id !== windowId);

beforeAll(async () => {
  program = await startProgram();
  const { browser, dataHome } = program;
  await closeHubIfShown(browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  await xdotool('windowmove', '--sync', windowId, '0', '0');
  const layouts = path.join(dataHome, 'Layouts');
  writeLayouts(layouts);
  const elements = path.join(dataHome, 'Elements');
  writeElements(elements);
  grantFolders(dataHome, [layouts, elements]);
  await browser.execute(
    (dir: string, elementDir: string) => {
      localStorage.setItem('folioforge2.layoutLibrary', dir);
      localStorage.setItem('folioforge2.elementFolder', elementDir);
      location.reload();
    },
    layouts,
    elements,
  );
  await browser.waitUntil(async () => (await browser.execute(() => Boolean(window.__kf)).catch(() => false)) === true, {
    timeout: 20_000,
  });
  await closeHubIfShown(browser);
  const albumPath = path.join(dataHome, 'Dock.album');
  const spread = { id: 'sp1', templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [] };
  writeFileSync(albumPath, JSON.stringify({ version: 1, size: '30x30', imagePaths: [], spreads: [spread], settings: {} }));
  await browser.$('button=Mở album').click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
  await browser.$('[data-testid="layout-dock-toggle"]').click();
  await browser.$('.layout-dock .segments').$('button*=Kalemo').click();
  await browser.$(thumbOf('cuoi-30x30/hai-anh')).waitForExist({ timeout: 15_000 });
  await browser.$(thumbOf('cuoi-30x30/mot-anh')).waitForExist({ timeout: 15_000 });
});

afterAll(async () => {
  await program?.stop();
  for (const pid of program ? programPids(program.marker) : []) process.kill(pid, 'SIGTERM');
});

describe.sequential('deleting pack layouts from the layout dock', () => {
  it('asks, then deletes the layout\'s files and drops its thumbnail', async () => {
    const { browser } = program;
    await clickDelete('cuoi-30x30/hai-anh');
    await answerMessageBox('Xoá tài nguyên', 'Return');
    // Asked in the page: a handle to a thumbnail that goes while the driver makes it comes back stale.
    await browser.waitUntil(
      async () => !(await browser.execute((s: string) => !!document.querySelector(s), thumbOf('cuoi-30x30/hai-anh'))),
      { timeout: 10_000, timeoutMsg: "the deleted layout's thumbnail stays" },
    );
    expect([existsSync(path.join(folder, 'hai-anh.json')), existsSync(path.join(folder, 'hai-anh.thumb.png'))]).toEqual([
      false,
      false,
    ]);
    // Nothing else was touched: the other layout, its file, and the spread's own layout.
    expect(await browser.$(thumbOf('cuoi-30x30/mot-anh')).isExisting()).toBe(true);
    expect(existsSync(path.join(folder, 'mot-anh.json'))).toBe(true);
    const view = (await browser.execute(() =>
      (window as unknown as { __kfAlbumView: () => { spreads: { templateId: string }[] } }).__kfAlbumView(),
    )) as { spreads: { templateId: string }[] };
    expect(view.spreads.map((s) => s.templateId)).toEqual(['']);
  });

  it('tells in a message box that a layout whose files are gone could not be deleted, and keeps it', async () => {
    const { browser } = program;
    rmSync(path.join(folder, 'mot-anh.json'));
    await clickDelete('cuoi-30x30/mot-anh');
    await answerMessageBox('Xoá tài nguyên', 'Return');
    // The failure opens a box of its own, which the user closes; no toast stands in for it.
    await browser.waitUntil(async () => (await programBoxes()).length > 0, {
      timeout: 10_000,
      timeoutMsg: 'no message box told that the layout could not be deleted',
    });
    const toasts = (await browser.execute(() =>
      Array.from(document.querySelectorAll('.toast'), (t) => t.textContent ?? ''),
    )) as string[];
    expect(toasts.filter((t) => t.includes('Không xoá được'))).toEqual([]);
    await closeNewestDialog(windowId, 'Return');
    await browser.waitUntil(async () => (await programBoxes()).length === 0, {
      timeout: 10_000,
      timeoutMsg: 'the message box did not close',
    });
    expect(await browser.$(thumbOf('cuoi-30x30/mot-anh')).isExisting()).toBe(true);
  });
});

describe('pack elements in the library panel', () => {
  it('shows an element whose picture does not load by its name, beside one that loads', async () => {
    const { browser } = program;
    await browser.$('[data-testid="library-tab-element"]').click();
    const cell = (name: string) => browser.$(`[data-testid="element-cell"][title="${name}"]`);
    await cell('hong').waitForExist({ timeout: 15_000, timeoutMsg: 'the element "hong" is not listed' });
    await browser.waitUntil(async () => (await cell('hong').$('.kho-ph').isExisting()) === true, {
      timeout: 10_000,
      timeoutMsg: 'the element whose picture failed shows no name in its place',
    });
    const placeholder = cell('hong').$('.kho-ph');
    expect(await placeholder.isDisplayed()).toBe(true);
    const named = await browser.execute(
      (sel: string) => document.querySelector(sel)?.textContent ?? null,
      '[data-testid="element-cell"][title="hong"] .kho-ph',
    );
    expect(named).toBe('hong');
    expect(await cell('hong').$('img').isExisting()).toBe(false);
    await browser.waitUntil(
      () => cell('tim').$('img').isExisting().then((there) => there && browser.execute((sel: string) => {
        const img = document.querySelector<HTMLImageElement>(sel);
        return !!img && img.complete && img.naturalWidth > 0;
      }, '[data-testid="element-cell"][title="tim"] img')),
      { timeout: 10_000, timeoutMsg: 'the element that has a picture does not show it' },
    );
    await browser.saveScreenshot(artifact('element-without-picture.png'));
  });
});
