// Files dropped from the desktop onto Mine's element area, through the drop this web view
// really delivers: an address list, no File objects.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';
import { dragFromOtherProgram, sleep } from './canvas';
import { solidPng } from './png';
import { answerFolderDialog, closeResourceHub, startProgram, waitForValue, xdotool, type Program } from './program';

const run = promisify(execFile);
let program: Program | undefined;

afterEach(async () => {
  await program?.stop();
  program = undefined;
});

const spread = { id: 'sp_a', templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [] };

describe("Mine's element area", () => {
  it('"Dropping a JPEG and a PNG into the Mine element area adds the PNG and reports the JPEG as skipped; the photo tray imports nothing"', async () => {
    program = await startProgram();
    const { browser, dataHome } = program;
    const mine = path.join(dataHome, 'Mine');
    mkdirSync(mine);
    const desk = path.join(dataHome, 'desk');
    mkdirSync(desk);
    const png = path.join(desk, 'hoa.png');
    const jpeg = path.join(desk, 'anh.jpg');
    writeFileSync(png, solidPng(40, 30, [220, 30, 90, 255]));
    await run('vips', ['black', jpeg, '40', '30', '--bands', '3']);
    const albumPath = path.join(dataHome, 'Drop.album');
    writeFileSync(albumPath, JSON.stringify({ version: 1, size: '30x30', imagePaths: [], spreads: [spread], settings: {} }));

    await closeResourceHub(browser);
    await browser.execute((root: string) => localStorage.setItem('folioforge2.userLibrary', root), mine);
    const windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    await browser.$('button=Mở album').click();
    await answerFolderDialog(windowId, albumPath);
    await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
    await browser.$('[data-testid="library-tab-mine"]').click();
    await browser.$('.kho-cat[data-cat="element"]').click();
    await browser.$('.kho-drop-hint').waitForExist({ timeout: 5_000 });

    // The window sits at the screen's origin and the page fills it: page points are screen points.
    const area = (await browser.execute(() => {
      const r = document.querySelector('[data-testid="library-scroll"]')!.getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    })) as number[];
    await dragFromOtherProgram(browser, [jpeg, png], area, '[data-testid="library-scroll"]');

    const elements = path.join(mine, 'element');
    await waitForValue(browser, () => (existsSync(elements) ? readdirSync(elements) : []), (names) => names.includes('hoa.png'), 'the PNG did not reach Mine', { timeout: 15_000 });
    await waitForValue(
      browser,
      () => browser.execute(() => document.body.textContent?.includes('Đã bỏ qua: anh.jpg') ?? false),
      (shown) => shown,
      'the JPEG was not reported as skipped',
    );
    expect(readdirSync(elements)).toEqual(['hoa.png']);
    // Nothing reached the album: the drop was the library's.
    await sleep(1_500);
    expect(await browser.$('[data-testid="tray-count"]').isExisting()).toBe(false);
  }, 90_000);
});
