import { execFile } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';
import { answerFolderDialog, closeNewestDialog, closeResourceHub, startProgram, xdotool, type Program } from './program';

const run = promisify(execFile);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
let program: Program | undefined;

afterEach(async () => {
  await program?.stop();
  program = undefined;
});

const albumFile = (spreadId: string) =>
  JSON.stringify({
    version: 1,
    size: '30x30',
    imagePaths: [],
    spreads: [{ id: spreadId, templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [] }],
    settings: {},
  });
const readAlbum = (file: string) => JSON.parse(readFileSync(file, 'utf8')) as { imagePaths: string[]; spreads: unknown[] };

describe('switching albums while photos import', () => {
  it('refuses another album while photos come in, then keeps each album to its own photos once they stop', async () => {
    // Typed into the file dialogs, so plain ASCII.
    program = await startProgram();
    const { browser, dataHome } = program;
    const first = path.join(dataHome, 'Trip.album');
    const second = path.join(dataHome, 'Wedding.album');
    writeFileSync(first, albumFile('sp_trip'));
    writeFileSync(second, albumFile('sp_wedding'));
    // Enough large photos that the import is still running when the user switches.
    const folder = path.join(dataHome, 'photos');
    mkdirSync(folder);
    // Large plain PNGs: small files that take long to decode.
    await run('vips', ['black', path.join(folder, 'IMG_0000.png'), '6000', '4000', '--bands', '3']);
    for (let i = 1; i < 300; i++) copyFileSync(path.join(folder, 'IMG_0000.png'), path.join(folder, `IMG_${String(i).padStart(4, '0')}.png`));

    await closeResourceHub(browser);
    const windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    // The first album opens from the home screen's dialog; the second waits in the recent list.
    await browser.execute((entry: string) => {
      localStorage.setItem('folioforge2.recents', JSON.stringify([{ path: entry, name: 'Wedding', size: '30x30', openedAt: 1 }]));
    }, second);
    await browser.$('button=Mở album').click();
    await answerFolderDialog(windowId, first);
    await browser.waitUntil(async () => (await browser.$('[data-testid="save-state"]').getText()) === 'Trip', { timeout: 10_000, timeoutMsg: 'the first album did not open' });

    await browser.$('[data-testid="tray-import-folder"]').click();
    await answerFolderDialog(windowId, folder);
    const trayCount = async () => {
      const count = await browser.$('[data-testid="tray-count"]');
      return (await count.isExisting()) ? await count.getText() : '';
    };
    const toastText = async () => {
      const toast = await browser.$('[data-testid="import-toast"]');
      return (await toast.isExisting()) ? await toast.getText() : '';
    };
    // Some photos have arrived, the import is not over.
    let seen = '';
    await browser.waitUntil(async () => /\s[1-9]\d*\/300(?!\d)/.test((seen = await toastText())), { timeout: 60_000, timeoutMsg: 'the import did not start' }).catch((e) => {
      throw new Error(`${e.message}; the import toast read ${JSON.stringify(seen)}`);
    });

    // The last change of the first album: a spread added, then at once the other album.
    await xdotool('windowfocus', '--sync', windowId);
    await xdotool('key', '--clearmodifiers', 'ctrl+shift+p');
    await browser.waitUntil(async () => (await browser.$('[data-testid="album-status"]').getText()).startsWith('2 spread'), { timeout: 5_000, timeoutMsg: 'no spread was added' });
    const openSecond = async () => {
      await browser.$('.cmenu-anchor .cmenu-top').click();
      await browser.$('.cmenu-sub').moveTo();
      await browser.$(`.cmenu-recent[title="${second}"]`).click();
    };
    // While the photos still come in, the other album is refused with a notice: a parked
    // album would miss the photos still on their way.
    await openSecond();
    await closeNewestDialog(windowId, 'Return');
    await sleep(500);
    expect(await browser.$('[data-testid="save-state"]').getText()).toBe('Trip');
    // Stopped, the import lets the album go; photos it had begun may still land late.
    await browser.$('[data-testid="import-toast"] button').click();
    await browser.waitUntil(async () => (await toastText()) === '', { timeout: 10_000, timeoutMsg: 'the import did not stop' });
    await openSecond();
    await browser.waitUntil(async () => (await browser.$('[data-testid="save-state"]').getText()) === 'Wedding', { timeout: 15_000, timeoutMsg: 'the second album did not open' });

    // Whatever the first import still sends is over by now.
    await sleep(4_000);
    expect(await toastText()).toBe('');
    expect(await trayCount()).toBe('');
    await xdotool('windowfocus', '--sync', windowId);
    await xdotool('key', '--clearmodifiers', 'ctrl+s');
    await browser.waitUntil(async () => (await browser.$('[data-testid="save-state"]').getAttribute('data-state')) === 'saved', { timeout: 5_000 });
    await sleep(500);

    const wedding = readAlbum(second);
    expect(wedding.imagePaths).toEqual([]);
    expect(wedding.spreads).toHaveLength(1);
    const trip = readAlbum(first);
    expect(trip.spreads).toHaveLength(2);
    expect(trip.imagePaths.length).toBeGreaterThan(0);
    expect(trip.imagePaths.every((p) => p.startsWith(folder + '/'))).toBe(true);
  }, 120_000);
});
