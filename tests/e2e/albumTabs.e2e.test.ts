// Two albums open in tabs: an edit made just before switching away is neither lost
// on the way out nor on the way back, on screen or in the files.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { answerFileDialog, answerFolderDialog, closeNewestDialog, closeResourceHub, programPids, startProgram, xdotool, type Program } from './program';

let program: Program | undefined;

afterEach(async () => {
  await program?.stop();
  program = undefined;
});

const spread = (id: string) => ({ id, templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [] });
const albumFile = (spreadId: string) => JSON.stringify({ version: 1, size: '30x30', imagePaths: [], spreads: [spread(spreadId)], settings: {} });
const savedSpreads = (file: string) => (JSON.parse(readFileSync(file, 'utf8')) as { spreads: { id: string }[] }).spreads.length;

describe('album tabs', () => {
  it('park an album with an edit not yet saved and bring it back whole', async () => {
    program = await startProgram();
    const { browser, dataHome } = program;
    // Typed into the file dialog, so plain ASCII.
    const trip = path.join(dataHome, 'Trip.album');
    const wedding = path.join(dataHome, 'Wedding.album');
    writeFileSync(trip, albumFile('sp_trip'));
    writeFileSync(wedding, albumFile('sp_wedding'));
    await closeResourceHub(browser);
    const main = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    const openName = () => browser.$('[data-testid="save-state"]').getText();
    const status = () => browser.$('[data-testid="album-status"]').getText();
    const waitOpen = (name: string) => browser.waitUntil(async () => (await openName()) === name, { timeout: 15_000, timeoutMsg: `${name} did not come to the front` });

    await browser.execute((entry: string) => {
      localStorage.setItem('folioforge2.recents', JSON.stringify([{ path: entry, name: 'Wedding', size: '30x30', openedAt: 1 }]));
    }, wedding);
    await browser.$('button=Mở album').click();
    await answerFolderDialog(main, trip);
    await waitOpen('Trip');
    // The second album opens in a tab of its own.
    await browser.$('.cmenu-anchor .cmenu-top').click();
    await browser.$('.cmenu-sub').moveTo();
    await browser.$(`.cmenu-recent[title="${wedding}"]`).click();
    await waitOpen('Wedding');
    await browser.waitUntil(async () => (await browser.$$('.ptab').length) === 2, { timeout: 5_000, timeoutMsg: 'the two albums do not have a tab each' });

    // An edit, and at once away to the other tab: well before the autosave.
    await xdotool('windowfocus', '--sync', main);
    await xdotool('key', '--clearmodifiers', 'ctrl+shift+p');
    await browser.waitUntil(async () => (await status()).startsWith('2 spread'), { timeout: 5_000, timeoutMsg: 'no spread was added' });
    await browser.$(`.ptab[title="${trip}"]`).click();
    await waitOpen('Trip');
    expect(await status()).toMatch(/^1 spread/);

    await browser.$(`.ptab[title="${wedding}"]`).click();
    await waitOpen('Wedding');
    expect(await status()).toMatch(/^2 spread/);
    // The switch saved the edited album; the other file is as it was.
    await browser.waitUntil(async () => (await browser.$('[data-testid="save-state"]').getAttribute('data-state')) === 'saved', { timeout: 5_000, timeoutMsg: 'the album is not saved' });
    expect(savedSpreads(wedding)).toBe(2);
    expect(savedSpreads(trip)).toBe(1);
  }, 90_000);

  // A folder that became a plain file: no save can land there, not even as root.
  const breakFolder = (folder: string) => {
    rmSync(folder, { recursive: true, force: true });
    writeFileSync(folder, 'not a folder');
  };
  const mendFolder = (folder: string, file: string, spreadId: string) => {
    rmSync(folder, { force: true });
    mkdirSync(folder);
    writeFileSync(file, albumFile(spreadId));
  };

  it('"Close anyway" after a failed save of the open album still writes the parked album first', async () => {
    program = await startProgram();
    const { browser, dataHome, marker } = program;
    const tripFolder = path.join(dataHome, 'trip');
    const weddingFolder = path.join(dataHome, 'wedding');
    const trip = path.join(tripFolder, 'Trip.album');
    const wedding = path.join(weddingFolder, 'Wedding.album');
    mendFolder(tripFolder, trip, 'sp_trip');
    mendFolder(weddingFolder, wedding, 'sp_wedding');
    await closeResourceHub(browser);
    const main = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    const openName = () => browser.$('[data-testid="save-state"]').getText();
    const status = () => browser.$('[data-testid="album-status"]').getText();
    const waitOpen = (name: string) => browser.waitUntil(async () => (await openName()) === name, { timeout: 15_000, timeoutMsg: `${name} did not come to the front` });
    const addSpread = async (count: string) => {
      await xdotool('windowfocus', '--sync', main);
      await xdotool('key', '--clearmodifiers', 'ctrl+shift+p');
      await browser.waitUntil(async () => (await status()).startsWith(count), { timeout: 5_000, timeoutMsg: 'no spread was added' });
    };

    await browser.execute((entry: string) => {
      localStorage.setItem('folioforge2.recents', JSON.stringify([{ path: entry, name: 'Trip', size: '30x30', openedAt: 1 }]));
    }, trip);
    await browser.$('button=Mở album').click();
    await answerFolderDialog(main, wedding);
    await waitOpen('Wedding');
    // Wedding gets a spread its file cannot take: parked, only its tab holds it.
    breakFolder(weddingFolder);
    await addSpread('2 spread');
    await browser.$('.cmenu-anchor .cmenu-top').click();
    await browser.$('.cmenu-sub').moveTo();
    await browser.$(`.cmenu-recent[title="${trip}"]`).click();
    await waitOpen('Trip');
    // Wedding's folder is back; now the open album's saves fail.
    mendFolder(weddingFolder, wedding, 'sp_wedding');
    breakFolder(tripFolder);
    await addSpread('2 spread');

    await browser.$('.titlebar-close').click();
    // The one question is about the open album; Return answers "close anyway".
    await closeNewestDialog(main, 'Return');
    await browser.waitUntil(async () => programPids(marker).length === 0, { timeout: 15_000, timeoutMsg: 'the program did not end' });
    await program.stop();
    program = undefined;
    expect(savedSpreads(wedding)).toBe(2);
  }, 90_000);

  it('"Save as Copy…" takes the tab to the copy, and the original opens again in a tab of its own', async () => {
    program = await startProgram();
    const { browser, dataHome } = program;
    const trip = path.join(dataHome, 'Trip.album');
    const copy = path.join(dataHome, 'Trip2.album');
    writeFileSync(trip, albumFile('sp_trip'));
    await closeResourceHub(browser);
    const main = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    const openName = () => browser.$('[data-testid="save-state"]').getText();
    const activeTab = () => browser.$('.ptab.active').getAttribute('title');
    await browser.$('button=Mở album').click();
    await answerFolderDialog(main, trip);
    await browser.waitUntil(async () => (await openName()) === 'Trip', { timeout: 15_000, timeoutMsg: 'Trip did not open' });

    await xdotool('windowfocus', '--sync', main);
    await xdotool('key', '--clearmodifiers', 'ctrl+shift+s');
    await answerFileDialog(main, copy, 'ctrl+a');
    await browser.waitUntil(async () => (await openName()) === 'Trip2', { timeout: 15_000, timeoutMsg: 'the copy did not become the open album' });
    expect(await activeTab()).toBe(copy);
    expect(await browser.$$('.ptab').length).toBe(1);
    expect(await browser.execute(() => document.querySelector('.ptab.active .ptab-name')?.textContent)).toMatch(/^Trip2/);

    // The original is no open tab: File › Open Recent opens it beside the copy.
    await browser.$('.cmenu-anchor .cmenu-top').click();
    await browser.$('.cmenu-sub').moveTo();
    await browser.$(`.cmenu-recent[title="${trip}"]`).click();
    await browser.waitUntil(async () => (await openName()) === 'Trip', { timeout: 15_000, timeoutMsg: 'the original did not open again' });
    expect(await activeTab()).toBe(trip);
    expect(await browser.$$('.ptab').length).toBe(2);
  }, 90_000);

  it('"Home" closes the active tab, and a click on it with the File menu open closes the menu', async () => {
    program = await startProgram();
    const { browser, dataHome } = program;
    const trip = path.join(dataHome, 'Trip.album');
    writeFileSync(trip, albumFile('sp_trip'));
    await closeResourceHub(browser);
    const main = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    await browser.$('button=Mở album').click();
    await answerFolderDialog(main, trip);
    await browser.waitUntil(async () => (await browser.$$('.ptab').length) === 1, { timeout: 15_000, timeoutMsg: 'Trip did not open in a tab' });
    // The window sits at the screen's origin and the page fills it: page points are screen points.
    const clickOn = async (selector: string) => {
      const [x, y] = (await browser.execute((sel: string) => {
        const r = document.querySelector(sel)!.getBoundingClientRect();
        return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
      }, selector)) as number[];
      await xdotool('mousemove', '--sync', String(x), String(y));
      await xdotool('click', '1');
    };
    await clickOn('.cmenu-anchor .cmenu-top');
    await browser.$('.cmenu-drop').waitForExist({ timeout: 5_000 });
    await clickOn('.cmenu > .cmenu-top');
    await browser.$('.cmenu-drop').waitForExist({ timeout: 5_000, reverse: true, timeoutMsg: 'the File menu stayed open' });
    await browser.waitUntil(async () => (await browser.$$('.ptab').length) === 0, { timeout: 10_000, timeoutMsg: 'the album kept its tab' });
    await browser.$('button=Mở album').waitForExist({ timeout: 5_000 });
  }, 90_000);
});
