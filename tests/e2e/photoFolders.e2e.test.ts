// An album whose photos moved: found again by pointing at their new folder; and
// an album packaged with its photos, moved as one folder and opened from there.
import { mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { solidPng } from './png';
import { answerFolderDialog, answerMessageBox, closeResourceHub, invokeInPage, startProgram, xdotool, type Program } from './program';

let program: Program | undefined;

afterEach(async () => {
  await program?.stop();
  program = undefined;
});

const NAMES = ['a.png', 'b.png', 'c.png'];
const FRAME = { 0: { x: 0.1, y: 0.1, w: 0.8, h: 0.8 } };

interface SavedAlbum {
  imagePaths: string[];
  spreads: { imageIds: string[] }[];
}
const readAlbum = (file: string) => JSON.parse(readFileSync(file, 'utf8')) as SavedAlbum;

function writePhotos(folder: string): string[] {
  mkdirSync(folder, { recursive: true });
  return NAMES.map((name, i) => {
    const file = path.join(folder, name);
    writeFileSync(file, solidPng(120 + i * 20, 90, [40 * i, 90, 200, 255]));
    return file;
  });
}

async function idsOf(browser: WebdriverIO.Browser, paths: string[]): Promise<string[]> {
  const answer = await invokeInPage(browser, 'path_ids', { paths });
  expect(answer.ok, answer.failure).toBe(true);
  return answer.value as string[];
}

// An album with one photo placed on each of its spreads.
async function writeAlbum(browser: WebdriverIO.Browser, file: string, photos: string[]): Promise<void> {
  const ids = await idsOf(browser, photos);
  const spreads = ids.map((id, i) => ({
    id: `sp_${i}`,
    templateId: 'no/such/template',
    margin: 0,
    imageIds: [id],
    transforms: {},
    textEdits: {},
    addedTexts: [],
    typos: [],
    slotRects: FRAME,
  }));
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify({ version: 1, size: '30x30', imagePaths: photos, spreads, settings: {} }));
}

// The saved album lists these photos (in this order unless told otherwise), and
// spread i shows the photo that took the place of photo i of the written album.
async function expectPhotos(browser: WebdriverIO.Browser, file: string, listed: string[], perSpread: string[], anyOrder = false): Promise<void> {
  const saved = readAlbum(file);
  if (anyOrder) expect([...saved.imagePaths].sort()).toEqual([...listed].sort());
  else expect(saved.imagePaths).toEqual(listed);
  expect(saved.spreads.map((s) => s.imageIds)).toEqual((await idsOf(browser, perSpread)).map((id) => [id]));
}

// The photo list of the open album as file names, in the page's order.
async function photoOrder(browser: WebdriverIO.Browser, photos: string[]): Promise<string[]> {
  const ids = await idsOf(browser, photos);
  const listed = await browser.execute(() => (window as unknown as { __kfAlbumView: () => { imageIds: string[] } }).__kfAlbumView().imageIds);
  return listed.map((id) => path.basename(photos[ids.indexOf(id)]));
}

async function openFromHome(browser: WebdriverIO.Browser, main: string, file: string, name: string): Promise<void> {
  await browser.$('button=Mở album').click();
  await answerFolderDialog(main, file);
  await browser.waitUntil(async () => (await browser.$('[data-testid="save-state"]').getText()) === name, { timeout: 15_000, timeoutMsg: `${name} did not open` });
}

const trayHolds = (browser: WebdriverIO.Browser, n: number) =>
  browser.waitUntil(
    async () => {
      const count = browser.$('[data-testid="tray-count"]');
      return (await count.isExisting()) && (await count.getText()).includes(`/${n}`);
    },
    { timeout: 20_000, timeoutMsg: `the tray does not hold ${n} photos` },
  );

async function start(): Promise<{ browser: WebdriverIO.Browser; dataHome: string; main: string }> {
  program = await startProgram();
  await closeResourceHub(program.browser);
  const main = (await xdotool('search', '--onlyvisible', '--name', '^Kalemo Folio$')).split('\n')[0];
  return { browser: program.browser, dataHome: program.dataHome, main };
}

describe.sequential('photos that moved', () => {
  it('are found again in the folder the user points at', async () => {
    const { browser, dataHome, main } = await start();
    // Typed into the file dialogs, so plain ASCII.
    const shoot = path.join(dataHome, 'shoot');
    const album = path.join(dataHome, 'Albums', 'Trip.album');
    await writeAlbum(browser, album, writePhotos(shoot));
    const moved = path.join(dataHome, 'disk2', 'shoot-2026');
    mkdirSync(path.dirname(moved));
    renameSync(shoot, moved);

    await openFromHome(browser, main, album, 'Trip');
    const relink = browser.$('.health-banner .hb-btn.primary');
    await relink.waitForExist({ timeout: 15_000, timeoutMsg: 'the missing photos were not reported' });
    expect(await browser.$('.health-banner').getText()).toContain('3');
    // The open first looks beside the album by itself; the button waits for that.
    await browser.waitUntil(async () => (await relink.isEnabled()) && (await relink.getText()) === 'Tìm ảnh…', { timeout: 15_000, timeoutMsg: 'the relink button stayed busy' });
    await relink.click();
    await answerFolderDialog(main, moved);
    // The outcome comes in a message box; when the relink is quick, the folder dialog's
    // second Return (for a folder that was only entered) may already have closed it.
    await answerMessageBox('Nối lại ảnh', 'Return', 5_000).catch(() => undefined);
    await browser.$('.health-banner').waitForExist({ timeout: 15_000, reverse: true, timeoutMsg: 'photos are still missing' });
    await trayHolds(browser, 3);
    await browser.waitUntil(async () => readAlbum(album).imagePaths.every((p) => p.startsWith(moved + path.sep)), { timeout: 10_000, timeoutMsg: 'the relinked album was not saved' });
    // Missing at the open, the photos join the list as they are found again.
    const found = NAMES.map((name) => path.join(moved, name));
    await expectPhotos(browser, album, found, found, true);
  }, 120_000);

  it('are packaged beside the album, and the copy opens with every photo from its new folder', async () => {
    const { browser, dataHome, main } = await start();
    const shoot = path.join(dataHome, 'shoot');
    const work = path.join(dataHome, 'work');
    const album = path.join(work, 'Trip.album');
    await writeAlbum(browser, album, writePhotos(shoot));
    // The folder beside the album already holds another file of a photo's name.
    const packaged = path.join(work, 'Trip - Ảnh');
    mkdirSync(packaged);
    const stranger = solidPng(50, 50, [0, 0, 0, 255]);
    writeFileSync(path.join(packaged, 'a.png'), stranger);
    await openFromHome(browser, main, album, 'Trip');
    await trayHolds(browser, 3);
    const order = await photoOrder(browser, NAMES.map((name) => path.join(shoot, name)));

    await browser.$('.cmenu-anchor .cmenu-top').click();
    await browser.$('.cmenu-item*=Đóng gói dự án').click();
    await answerMessageBox('Đóng gói dự án', 'Return');
    await browser.waitUntil(async () => readAlbum(album).imagePaths.every((p) => p.startsWith(packaged + path.sep)), { timeout: 15_000, timeoutMsg: 'the packaged album was not saved' });
    const copies = readAlbum(album).imagePaths.map((p) => path.basename(p));
    // The photo whose name the folder held takes another; every photo keeps its place.
    expect(copies).toEqual(order.map((name) => (name === 'a.png' ? expect.stringMatching(/^a_[0-9a-f]{6}\.png$/) : name)));
    expect(readdirSync(packaged).sort()).toEqual(['a.png', ...copies].sort());
    expect(readFileSync(path.join(packaged, 'a.png')).equals(stranger)).toBe(true);
    await program!.stop();

    // The album folder goes elsewhere as one; the original photos are gone.
    const elsewhere = path.join(dataHome, 'handed-over');
    renameSync(work, elsewhere);
    rmSync(shoot, { recursive: true });
    const again = await start();
    const copy = path.join(elsewhere, 'Trip.album');
    await openFromHome(again.browser, again.main, copy, 'Trip');
    await trayHolds(again.browser, 3);
    await again.browser.waitUntil(async () => readAlbum(copy).imagePaths.every((p) => p.startsWith(path.join(elsewhere, 'Trip - Ảnh') + path.sep)), {
      timeout: 15_000,
      timeoutMsg: 'the moved copy did not find its photos',
    });
    expect(await again.browser.$('.health-banner').isExisting()).toBe(false);
    const inCopy = (name: string) => path.join(elsewhere, 'Trip - Ảnh', name);
    const copyOf = new Map(order.map((name, i) => [name, copies[i]]));
    // Opened again, the photos join the list as they are read.
    await expectPhotos(again.browser, copy, copies.map(inCopy), NAMES.map((name) => inCopy(copyOf.get(name)!)), true);
  }, 150_000);
});
