// A layout of the user library built from a PSD, edited in the image editor: a
// script stands in for the editor and saves the PSD anew, and the program rebuilds
// the layout, shows its new thumbnail and draws the spread that uses it again.
import { chmodSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { solidLayersPsd, type Rgba } from './psd';
import { grantFolders, answerFolderDialog, closeResourceHub, invokeInPage, startProgram, xdotool, waitForValue, type Program } from './program';

let program: Program;
let windowId: string;
let psdPath: string;
let layoutId: string;
let editorLog: string;
let outDir: string;

const RED: Rgba = [200, 40, 40, 255];
const BLUE: Rgba = [40, 60, 200, 255];
const GREY: Rgba = [128, 128, 128, 255];
const MINE_KEY = 'folioforge2.userLibrary';
const SUB = 'layout-30x30';
const STEM = 'me-bia-0';

// A two-page spread: a plain background and one photo frame on its right half.
const spreadPsd = (background: Rgba) =>
  solidLayersPsd(1200, 600, [
    { name: 'background', top: 0, left: 0, bottom: 600, right: 1200, rgba: background },
    { name: 'spot', top: 100, left: 700, bottom: 500, right: 1100, rgba: GREY },
  ]);

// Saved as an image editor saves: a new file renamed over the old one.
function saveFromEditor(background: Rgba) {
  const next = `${psdPath}.saving`;
  writeFileSync(next, spreadPsd(background));
  renameSync(next, psdPath);
}

// A stand-in image editor: the desktop's default application for PSD files,
// which notes the files it is asked to open.
function installFakeEditor(dataHome: string): string {
  const log = path.join(dataHome, 'editor-opened.txt');
  const script = path.join(dataHome, 'fake-editor.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(path.join(dataHome, 'applications'), { recursive: true });
  writeFileSync(
    path.join(dataHome, 'applications', 'kalemo-fake-editor.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake editor\nExec=${script} %f\nMimeType=image/vnd.adobe.photoshop;\nNoDisplay=true\n`,
  );
  mkdirSync(path.join(dataHome, 'config'), { recursive: true });
  writeFileSync(
    path.join(dataHome, 'config', 'mimeapps.list'),
    '[Default Applications]\nimage/vnd.adobe.photoshop=kalemo-fake-editor.desktop\n',
  );
  return log;
}

const near = (seen: number[], want: readonly number[]) => seen.every((v, i) => Math.abs(v - want[i]) < 14);

// The spread's canvas at a point given in fractions of it.
const canvasPixel = (fx: number, fy: number) =>
  program.browser.execute(
    (fx: number, fy: number) => {
      const canvas = document.querySelector('.stage-host canvas') as HTMLCanvasElement | null;
      if (!canvas) return [-1, -1, -1];
      const d = canvas.getContext('2d')!.getImageData(Math.round(fx * canvas.width), Math.round(fy * canvas.height), 1, 1).data;
      return [d[0], d[1], d[2]];
    },
    fx,
    fy,
  ) as Promise<number[]>;

// The middle of the picture the layout's cell shows, read from the URL the cell has now.
const cellPicture = (cell: string) =>
  program.browser.executeAsync(
    (sel: string, done: (r: unknown) => void) => {
      const shown = document.querySelector<HTMLImageElement>(`${sel} img`);
      if (!shown) return done({ src: null, pixel: [-1, -1, -1] });
      const probe = new Image();
      probe.crossOrigin = 'anonymous';
      probe.onload = () => {
        const canvas = document.createElement('canvas');
        canvas.width = probe.naturalWidth;
        canvas.height = probe.naturalHeight;
        const context = canvas.getContext('2d')!;
        context.drawImage(probe, 0, 0);
        const d = context.getImageData(Math.round(canvas.width * 0.1), Math.round(canvas.height * 0.1), 1, 1).data;
        done({ src: shown.src, pixel: [d[0], d[1], d[2]] });
      };
      probe.onerror = () => done({ src: shown.src, pixel: [-1, -1, -1] });
      probe.src = shown.src;
    },
    cell,
  ) as Promise<{ src: string | null; pixel: number[] }>;

const waitFor = <T>(read: () => Promise<T>, good: (value: T) => boolean, what: string) =>
  waitForValue(program.browser, read, good, what, { timeout: 20_000, interval: 250 });

const classOf = (selector: string) =>
  program.browser.execute((sel: string) => document.querySelector(sel)?.className ?? null, selector) as Promise<string | null>;

beforeAll(async () => {
  program = await startProgram();
  const { browser, dataHome } = program;
  editorLog = installFakeEditor(dataHome);
  await closeResourceHub(browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  await xdotool('windowmove', '--sync', windowId, '0', '0');

  // The layout, built into Mine from its PSD as the upload does.
  const mine = path.join(dataHome, 'Mine');
  outDir = path.join(mine, SUB);
  mkdirSync(outDir, { recursive: true });
  mkdirSync(path.join(dataHome, 'designs'));
  psdPath = path.join(dataHome, 'designs', 'Bia.psd');
  writeFileSync(psdPath, spreadPsd(RED));
  const built = await invokeInPage(browser, 'import_psd_layout', { psd: psdPath, outDir, id: STEM });
  expect(built.ok, built.failure).toBe(true);
  layoutId = `me/${SUB}/${STEM}`;

  // Mine is the folder chosen before; the page reads it again as it starts.
  grantFolders(program.dataHome, [mine]);
  await browser.execute((key: string, folder: string) => localStorage.setItem(key, folder), MINE_KEY, mine);
  await browser.refresh();
  await browser.waitUntil(async () => (await browser.execute(() => Boolean(window.__kf))) === true, {
    timeout: 20_000,
    timeoutMsg: 'the page did not load again',
  });
  await closeResourceHub(browser);

  const albumPath = path.join(dataHome, 'Bia.album');
  writeFileSync(
    albumPath,
    JSON.stringify({
      version: 1,
      size: '30x30',
      imagePaths: [],
      spreads: [
        {
          id: 'sp_psd',
          templateId: layoutId,
          margin: 0,
          imageIds: [''],
          transforms: {},
          textEdits: {},
          addedTexts: [],
          typos: [],
        },
      ],
      settings: {},
    }),
  );
  await browser.$('button=Mở album').click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
  await waitFor(() => canvasPixel(0.1, 0.1), (seen) => near(seen, RED), 'the spread does not show the layout');
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential('editing the source PSD of a library layout', () => {
  it('rebuilds the layout at each save and draws its new thumbnail and spread', async () => {
    const { browser } = program;
    await browser.$('[data-testid=library-tab-mine]').click();
    // Shown at once when it is the first category; chosen in the bar otherwise.
    const category = browser.$(`.kho-cat[data-cat="${SUB}"]`);
    if ((await category.isExisting()) && !(await category.getAttribute('class'))?.includes('active')) {
      await category.scrollIntoView();
      await category.click();
    }
    // Mine's one layout; a hover moves the cell's title into the page's own tooltip.
    const cell = '[data-testid=layout-cell]';
    await browser.$(cell).waitForExist({ timeout: 10_000 });
    expect(await browser.$$(cell).length).toBe(1);
    const before = await waitFor(() => cellPicture(cell), (p) => near(p.pixel, RED), 'the cell does not show the thumbnail');

    // The badge shows while the pointer is over its cell.
    await browser.$(cell).moveTo();
    await browser.$(`${cell} .item-ps`).click();
    await waitFor(
      () => Promise.resolve(existsSync(editorLog) ? readFileSync(editorLog, 'utf8') : ''),
      (log) => log.split('\n').includes(psdPath),
      'the image editor was not asked to open the PSD',
    );
    expect(await classOf(`${cell} .item-ps`)).toBe('item-ps ps-watching');

    saveFromEditor(BLUE);
    await waitFor(() => classOf(`${cell} .item-ps`), (c) => c === 'item-ps ps-done', 'the layout was not rebuilt');
    const after = await waitFor(() => cellPicture(cell), (p) => near(p.pixel, BLUE), 'the cell shows the old thumbnail');
    expect(before.src).toContain(`/${STEM}.`);
    expect(after.src).toBe(`${before.src}?v=1`);
    await waitFor(() => canvasPixel(0.1, 0.1), (seen) => near(seen, BLUE), 'the spread is not drawn again');
    expect(JSON.parse(readFileSync(path.join(outDir, `${STEM}.json`), 'utf8'))).toMatchObject({ source: psdPath });
  });
});
