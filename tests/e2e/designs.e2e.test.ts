import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { answerFolderDialog, closeResourceHub, startProgram, xdotool, type Program } from './program';

const run = promisify(execFile);
const PHOTOS = 24;
let program: Program;
let windowId: string;
let library: string;
// The layout of the spread saved as the page template, and how many photos it held.
let pageLayout: { templateId: string; slots: number };

interface AlbumView {
  imageIds: string[];
  currentIndex: number;
  spreads: { id: string; templateId: string; isCover: boolean; imageIds: string[] }[];
}

const albumView = () =>
  program.browser.execute(() => (window as unknown as { __kfAlbumView: () => unknown }).__kfAlbumView()) as Promise<AlbumView>;
const photosOf = (spread: AlbumView['spreads'][number]) => spread.imageIds.filter((id) => id);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Answers the yes/no message box the window opened last.
async function answerQuestion(key: string) {
  let box = '';
  for (let i = 0; i < 50 && !box; i++) {
    const ids = (await xdotool('search', '--onlyvisible', '--name', '.').catch(() => '')).split('\n');
    box = ids.filter((id) => id && id !== windowId).pop() ?? '';
    if (!box) await sleep(100);
  }
  expect(box).not.toBe('');
  await sleep(300);
  await xdotool('windowfocus', '--sync', box);
  await xdotool('key', '--clearmodifiers', key);
  await sleep(300);
  await xdotool('windowfocus', '--sync', windowId);
}

// Photos of an album's own: noise, so no two albums share a picture; upright and lying by turns.
async function shootPhotos(folder: string) {
  mkdirSync(folder, { recursive: true });
  await Promise.all(
    Array.from({ length: PHOTOS }, (_, i) =>
      run('vips', ['gaussnoise', path.join(folder, `IMG_${String(i).padStart(3, '0')}.jpg`), i % 2 ? '90' : '60', i % 2 ? '60' : '90']),
    ),
  );
}

// With the new-album wizard on its way: a 30 × 30 album saved in the folder `album`, its own
// photos imported from `shoot` and laid out by the automatic design.
async function designNewAlbum(album: string, shoot: string) {
  const { browser, dataHome } = program;
  const folder = path.join(dataHome, shoot);
  await shootPhotos(folder);
  await browser.$('[data-testid="new-album-wizard"]').waitForExist({ timeout: 5_000 });
  await browser.$('[data-testid="wizard-size"]').selectByAttribute('value', '30x30');
  await browser.$('[data-testid="wizard-continue"]').click();
  await browser.$('[data-testid="wizard-create"]').click();
  await answerFolderDialog(windowId, path.join(dataHome, album));
  await browser.$('[data-testid="spread-sheet"]').waitForExist({ timeout: 10_000 });
  await browser.$('[data-testid="tray-import-folder"]').click();
  await answerFolderDialog(windowId, folder);
  await browser.waitUntil(async () => (await albumView()).imageIds.length === PHOTOS, { timeout: 30_000 });
  const openButton = browser.$('[data-testid="auto-design-open"]');
  await browser.waitUntil(() => openButton.isEnabled(), { timeout: 10_000 });
  await openButton.click();
  const runButton = browser.$('[data-testid="auto-design-run"]');
  await browser.waitUntil(() => runButton.isEnabled(), { timeout: 5_000 });
  await runButton.click();
  await runButton.waitForExist({ timeout: 5_000, reverse: true });
}

// Brings the spread at `index` to the front with the keys a user pages with.
async function goToSpread(index: number) {
  const { browser } = program;
  const steps = index - (await albumView()).currentIndex;
  await browser.$('[data-testid="work-zone"]').click();
  for (let i = 0; i < Math.abs(steps); i++) await browser.keys(steps > 0 ? 'PageDown' : 'PageUp');
  await browser.waitUntil(async () => (await albumView()).currentIndex === index, { timeout: 5_000 });
}

// Opens the saved page template from the library panel onto the current spread.
async function applySavedPageTemplate() {
  const { browser } = program;
  await browser.$('.kho-cat[data-cat="other"]').click();
  await browser.$('[data-testid="design-card"][data-name="Trang mau"]').click();
}

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  library = path.join(program.dataHome, 'Designs');
  mkdirSync(library, { recursive: true });
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential('saved designs in the window', () => {
  it('starts from a designed album', async () => {
    await program.browser.$('[data-testid="new-album"]').click();
    await designNewAlbum('Album', 'Shoot');
    const view = await albumView();
    expect(view.spreads.filter((s) => photosOf(s).length > 0).length).toBeGreaterThan(2);
  });

  it('saves the current spread as a page template, listed with its thumbnail', async () => {
    const { browser } = program;
    const saved = await albumView();
    const spread = saved.spreads[saved.currentIndex];
    pageLayout = { templateId: spread.templateId, slots: photosOf(spread).length };
    // The saved templates are the library panel's TEMPLATE tab.
    await browser.$('[data-testid="library-tab-design"]').click();
    await browser.$('[data-testid="save-template-open"]').click();
    await browser.$('[data-testid="save-template-dialog"]').waitForExist({ timeout: 5_000 });
    await browser.$('[data-testid="save-scope-page"]').click();
    const name = browser.$('[data-testid="save-template-name"]');
    await name.clearValue();
    await name.setValue('Trang mau');
    // No library folder yet: saving asks for one.
    await browser.$('[data-testid="save-template-run"]').click();
    await answerFolderDialog(windowId, library);
    await browser.$('[data-testid="save-template-dialog"]').waitForExist({ timeout: 15_000, reverse: true });

    // A page template names no album size: it is listed under the other sizes.
    const otherSizes = browser.$('.kho-cat[data-cat="other"]');
    await otherSizes.waitForExist({ timeout: 10_000 });
    await otherSizes.click();
    const card = browser.$('[data-testid="design-card"][data-name="Trang mau"]');
    await card.waitForExist({ timeout: 10_000 });
    expect(await card.getAttribute('data-kind')).toBe('page');
    // The listed thumbnail is the picture the save drew, read back through the asset protocol.
    const thumbSize = () =>
      browser.execute(() => {
        const img = document.querySelector<HTMLImageElement>('[data-name="Trang mau"] img');
        return [img?.naturalWidth ?? 0, img?.naturalHeight ?? 0];
      });
    await browser.waitUntil(async () => (await thumbSize())[0] > 0, { timeout: 10_000, timeoutMsg: 'the thumbnail did not load' });
    // A 30 × 30 spread: two square pages side by side.
    const [w, h] = await thumbSize();
    expect(w).toBeGreaterThanOrEqual(900);
    expect(w / h).toBeCloseTo(2, 1);
    expect(readdirSync(library)).toEqual(['Trang mau.kqmau']);
  });

  it('saves the whole album as an album template beside it', async () => {
    const { browser } = program;
    await browser.$('[data-testid="save-template-open"]').click();
    await browser.$('[data-testid="save-template-dialog"]').waitForExist({ timeout: 5_000 });
    const name = browser.$('[data-testid="save-template-name"]');
    await name.clearValue();
    await name.setValue('Album mau');
    // The folder is known now: no question.
    await browser.$('[data-testid="save-template-run"]').click();
    await browser.$('[data-testid="save-template-dialog"]').waitForExist({ timeout: 15_000, reverse: true });
    await browser.$('.kho-cat[data-cat="30x30"]').click();
    const card = browser.$('[data-testid="design-card"][data-name="Album mau"]');
    await card.waitForExist({ timeout: 10_000 });
    expect(await card.getAttribute('data-kind')).toBe('album');
    await card.$('img').waitForExist({ timeout: 5_000 });
    expect(readdirSync(library).sort()).toEqual(['Album mau.kqmau', 'Trang mau.kqmau']);
  });

  it('applies it to another spread: same layout, that spread\'s own photos', async () => {
    const { browser } = program;
    const before = await albumView();
    const source = before.spreads[before.currentIndex];
    const slots = photosOf(source).length;
    // Another spread that has as many photos as the template has slots, so none are left over.
    const targetIndex = before.spreads.findIndex(
      (s, i) => i !== before.currentIndex && !s.isCover && s.templateId !== source.templateId && photosOf(s).length === slots,
    );
    const fallback = before.spreads.findIndex((s, i) => i !== before.currentIndex && !s.isCover && photosOf(s).length <= slots && photosOf(s).length > 0);
    const index = targetIndex >= 0 ? targetIndex : fallback;
    expect(index).toBeGreaterThanOrEqual(0);
    const target = before.spreads[index];
    await goToSpread(index);
    await applySavedPageTemplate();
    await browser.waitUntil(async () => (await albumView()).spreads[index].templateId === source.templateId, {
      timeout: 10_000,
      timeoutMsg: 'the page template was not applied',
    });
    const after = await albumView();
    expect(after.spreads[index].id).toBe(target.id);
    expect(photosOf(after.spreads[index]).sort()).toEqual(photosOf(target).sort());
    // The spread the design came from and every other spread stay as they were.
    const others = (v: AlbumView) => v.spreads.filter((_, i) => i !== index);
    expect(others(after)).toEqual(others(before));
  });

  it('applies it in another album: same layout, that album\'s own photos', async () => {
    const { browser } = program;
    const firstAlbum = await albumView();
    // A second album, made with the File menu's key while the first stays open in its tab.
    await xdotool('windowfocus', '--sync', windowId);
    await xdotool('key', '--clearmodifiers', 'ctrl+n');
    await designNewAlbum('Album2', 'Shoot2');
    await browser.waitUntil(async () => (await browser.$$('.ptab').length) === 2, { timeout: 5_000, timeoutMsg: 'the two albums do not have a tab each' });
    const before = await albumView();
    expect(before.imageIds.filter((id) => firstAlbum.imageIds.includes(id))).toEqual([]);
    // A spread of another layout whose photos all find a slot in the template.
    const index = before.spreads.findIndex(
      (s) => !s.isCover && s.templateId !== pageLayout.templateId && photosOf(s).length > 0 && photosOf(s).length <= pageLayout.slots,
    );
    expect(index).toBeGreaterThanOrEqual(0);
    const target = before.spreads[index];
    await goToSpread(index);
    await applySavedPageTemplate();
    await browser.waitUntil(async () => (await albumView()).spreads[index].templateId === pageLayout.templateId, {
      timeout: 10_000,
      timeoutMsg: 'the page template was not applied in the second album',
    });
    const after = await albumView();
    expect(after.spreads[index].id).toBe(target.id);
    // That album's own photos, all of them, in the template's layout; its other spreads untouched.
    expect(photosOf(after.spreads[index]).sort()).toEqual(photosOf(target).sort());
    expect(photosOf(after.spreads[index]).every((id) => before.imageIds.includes(id))).toBe(true);
    const others = (v: AlbumView) => v.spreads.filter((_, i) => i !== index);
    expect(others(after)).toEqual(others(before));
  });

  it('deletes the page template after a yes: its file goes, the album template stays', async () => {
    const { browser } = program;
    const card = browser.$('[data-testid="design-card"][data-name="Trang mau"]');
    // The delete button shows on the hovered cell.
    await card.moveTo();
    await card.$('[data-testid="item-del"]').click();
    await answerQuestion('Return');
    await browser.$('[data-testid="design-card"][data-name="Trang mau"]').waitForExist({ timeout: 10_000, reverse: true });
    expect(existsSync(path.join(library, 'Trang mau.kqmau'))).toBe(false);
    expect(readdirSync(library)).toEqual(['Album mau.kqmau']);
    expect(await browser.$$('[data-testid="design-card"]').length).toBe(1);
  });
});
