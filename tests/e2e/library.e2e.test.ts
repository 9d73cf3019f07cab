// The library panel in the real window: the layouts of a pack folder are listed,
// one dragged onto the spread is applied and saved, and a favourite outlives a
// restart of the program.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { dragOnScreen, sleep } from './canvas';
import { solidPng } from './png';
import { grantFolders, answerFolderDialog, programPids, startProgram, xdotool, type Program } from './program';

let program: Program;
let windowId: string;
let albumPath: string;

const CELL = '[data-testid="layout-cell"]';

// Two layouts of one category, as a pack folder holds them.
function writeLayouts(root: string): void {
  const folder = path.join(root, 'cuoi-30x30');
  mkdirSync(folder, { recursive: true });
  const slots = (n: number) =>
    Array.from({ length: n }, (_, i) => ({ x: i / n + 0.02, y: 0.05, w: 1 / n - 0.04, h: 0.9 }));
  writeFileSync(path.join(folder, 'hai-anh.json'), JSON.stringify({ photoSlots: slots(2), canvas: { ratioWH: 2 } }));
  writeFileSync(path.join(folder, 'hai-anh.thumb.png'), solidPng(200, 100, [200, 60, 60, 255]));
  writeFileSync(path.join(folder, 'mot-anh.json'), JSON.stringify({ photoSlots: slots(1), canvas: { ratioWH: 2 } }));
}

async function closeHubIfShown(browser: WebdriverIO.Browser) {
  const close = browser.$('.hub-x');
  if (await close.waitForExist({ timeout: 5_000 }).catch(() => false)) {
    await close.click();
    await close.waitForExist({ timeout: 5_000, reverse: true });
  }
}

async function start(dataHome?: string) {
  program = await startProgram({ dataHome });
  await closeHubIfShown(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  await xdotool('windowmove', '--sync', windowId, '0', '0');
}

// The frame's tooltips move a hovered element's title aside while they show it.
const cellTitles = () =>
  program.browser.execute(
    (sel: string) => Array.from(document.querySelectorAll<HTMLElement>(sel), (c) => c.title || (c.dataset.tip ?? '')),
    CELL,
  ) as Promise<string[]>;
const cellOf = (id: string) => `.kho-slot[data-key="${id}"] ${CELL}`;

async function waitForTitles(want: string[], what: string) {
  let seen: string[] = [];
  await program.browser.waitUntil(
    async () => {
      seen = await cellTitles();
      return JSON.stringify(seen) === JSON.stringify(want);
    },
    { timeout: 15_000, interval: 200, timeoutMsg: `${what}: the panel lists ${JSON.stringify(seen)}` },
  );
}

const boxOf = (selector: string) =>
  program.browser.execute((sel: string) => {
    const r = document.querySelector(sel)!.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  }, selector) as Promise<[number, number]>;

beforeAll(async () => {
  await start();
  const { browser, dataHome } = program;
  const layouts = path.join(dataHome, 'Layouts');
  writeLayouts(layouts);
  grantFolders(dataHome, [layouts]);
  // A pack folder picked once in the settings is read again at every start.
  await browser.execute((folder: string) => {
    localStorage.setItem('folioforge2.layoutLibrary', folder);
    location.reload();
  }, layouts);
  await browser.waitUntil(async () => (await browser.execute(() => Boolean(window.__kf)).catch(() => false)) === true, {
    timeout: 20_000,
  });
  await closeHubIfShown(browser);
});

afterAll(async () => {
  await program?.stop();
  for (const pid of program ? programPids(program.marker) : []) process.kill(pid, 'SIGTERM');
});

describe.sequential('the library panel in the window', () => {
  it('lists the layouts of the pack folder with their slot counts and thumbnails', async () => {
    await waitForTitles(['hai-anh · 2 ô', 'mot-anh · 1 ô'], 'the layouts are not listed');
    const thumb = await program.browser.execute(
      (sel: string) => document.querySelector<HTMLImageElement>(`${sel} img`)?.getAttribute('src') ?? '',
      CELL,
    );
    expect(thumb).toMatch(/^asset:\/\/localhost\/.*\/cuoi-30x30\/hai-anh\.thumb\.png$/);
  });

  it('applies a layout dragged onto the spread and saves it with the album', async () => {
    const { browser, dataHome } = program;
    albumPath = path.join(dataHome, 'Lib.album');
    const spread = { id: 'sp_lib', templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [] };
    writeFileSync(albumPath, JSON.stringify({ version: 1, size: '30x30', imagePaths: [], spreads: [spread], settings: {} }));
    await browser.$('button=Mở album').click();
    await answerFolderDialog(windowId, albumPath);
    await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
    await sleep(500);

    await dragOnScreen(program.browser, await boxOf(cellOf('cuoi-30x30/hai-anh')), await boxOf('.stage-host'), {
      over: '.stage-host',
    });
    let stored = '';
    await browser.waitUntil(
      async () => {
        try {
          stored = (JSON.parse(readFileSync(albumPath, 'utf8')) as { spreads: { templateId: string }[] }).spreads[0]
            .templateId;
        } catch {
          stored = '(being written)';
        }
        return stored === 'cuoi-30x30/hai-anh';
      },
      { timeout: 20_000, interval: 250, timeoutMsg: `the dropped layout was not saved; the file has "${stored}"` },
    );
    const view = (await browser.execute(() =>
      (window as unknown as { __kfAlbumView: () => { spreads: { templateId: string }[] } }).__kfAlbumView(),
    )) as { spreads: { templateId: string }[] };
    expect(view.spreads.map((s) => s.templateId)).toEqual(['cuoi-30x30/hai-anh']);
  });

  it('keeps a favourite first after the program starts again', async () => {
    const { browser, dataHome } = program;
    const cell = browser.$(cellOf('cuoi-30x30/mot-anh'));
    await cell.moveTo();
    await cell.$('[data-testid="item-fav"]').click();
    await waitForTitles(['mot-anh · 1 ô', 'hai-anh · 2 ô'], 'the favourite did not move first');
    // The web view writes its storage to disk a moment later.
    await sleep(2_000);

    await program.stop();
    for (const pid of programPids(program.marker)) process.kill(pid, 'SIGTERM');
    await sleep(1_000);
    await start(dataHome);
    await waitForTitles(['mot-anh · 1 ô', 'hai-anh · 2 ô'], 'the favourite was forgotten');
    expect(await program.browser.$(`${cellOf('cuoi-30x30/mot-anh')} [data-testid="item-fav"]`).getText()).toBe('♥');
  });
});
