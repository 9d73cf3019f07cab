// Two albums open in tabs: an edit made just before switching away is neither lost
// on the way out nor on the way back, on screen or in the files.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { answerFolderDialog, closeResourceHub, startProgram, xdotool, type Program } from './program';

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
});
