// Library artwork in the views outside the editor, in the real window: a spread
// on a pack layout with a background plate and a pack element placed on it is
// drawn whole in its strip thumbnail, though the editor never drew that spread;
// a deleted text baked into a foreground plate is cut out of it on screen; and
// the resource hub shows its pictures.
import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { canvasDriver, savedAlbum, stagePixels } from './canvas';
import { solidPng } from './png';
import { grantFolders, answerFolderDialog, programPids, startProgram, xdotool, type Program } from './program';

const run = promisify(execFile);
let program: Program;
let windowId: string;

function artifact(name: string): string {
  const out = path.join(path.dirname(process.env.KALEMO_BIN!), 'e2e-artifacts');
  mkdirSync(out, { recursive: true });
  return path.join(out, name);
}

// A layout whose one small frame sits in a corner, its green background plate
// carrying the rest; and a red element in a category folder of the element folder.
async function writeLibrary(root: string) {
  const layouts = path.join(root, 'Layouts', 'cuoi-30x30');
  mkdirSync(layouts, { recursive: true });
  writeFileSync(
    path.join(layouts, 'nen-xanh.json'),
    JSON.stringify({
      photoSlots: [{ x: 0.02, y: 0.05, w: 0.12, h: 0.2 }],
      canvas: { ratioWH: 2 },
    }),
  );
  writeFileSync(path.join(layouts, 'nen-xanh.thumb.png'), solidPng(200, 100, [0, 180, 0, 255]));
  await run('vips', ['black', path.join(layouts, 'black.v'), '400', '200', '--bands', '3']);
  await run('vips', [
    'linear',
    path.join(layouts, 'black.v'),
    path.join(layouts, 'nen-xanh.bg.jpg'),
    '1 1 1',
    '0 180 0',
    '--uchar',
  ]);
  // A layout whose plates carry its text "ABC": baked into the foreground plate
  // as a black bar, over a light green background plate; the foreground plate is
  // transparent around it.
  writeFileSync(
    path.join(layouts, 'chu-fg.json'),
    JSON.stringify({
      photoSlots: [],
      canvas: { ratioWH: 2 },
      bgHasText: true,
      texts: [{ x: 0.4, y: 0.4, w: 0.2, h: 0.1, content: 'ABC', color: '#000000', band: 'fg' }],
    }),
  );
  await run('vips', [
    'linear',
    path.join(layouts, 'black.v'),
    path.join(layouts, 'chu-fg.bg.jpg'),
    '1 1 1',
    '120 220 120',
    '--uchar',
  ]);
  await run('vips', ['black', path.join(layouts, 'fg.v'), '400', '200', '--bands', '4']);
  await run('vips', ['draw_rect', path.join(layouts, 'fg.v'), '0 0 0 255', '168', '82', '64', '16', '--fill']);
  await run('vips', ['copy', path.join(layouts, 'fg.v'), path.join(layouts, 'chu-fg.fg.png')]);
  const elements = path.join(root, 'Elements', 'hoa');
  mkdirSync(elements, { recursive: true });
  writeFileSync(path.join(elements, 'tim.png'), solidPng(64, 64, [220, 0, 0, 255]));
}

async function closeHubIfShown(browser: WebdriverIO.Browser) {
  const close = browser.$('.hub-x');
  if (await close.waitForExist({ timeout: 5_000 }).catch(() => false)) {
    await close.click();
    await close.waitForExist({ timeout: 5_000, reverse: true });
  }
}

beforeAll(async () => {
  program = await startProgram();
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  await xdotool('windowmove', '--sync', windowId, '0', '0');
});

afterAll(async () => {
  await program?.stop();
  for (const pid of program ? programPids(program.marker) : []) process.kill(pid, 'SIGTERM');
});

// The colour at (fx, fy) of the picture an image element shows, in fractions of its size.
const colourIn = (selector: string, index: number, fx: number, fy: number) =>
  program.browser.execute(
    (sel: string, i: number, x: number, y: number) => {
      const img = document.querySelectorAll<HTMLImageElement>(sel)[i];
      if (!img?.complete || !img.naturalWidth) return null;
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(img, 0, 0);
      return Array.from(
        ctx.getImageData(Math.floor(x * canvas.width), Math.floor(y * canvas.height), 1, 1).data.slice(0, 3),
      );
    },
    selector,
    index,
    fx,
    fy,
  ) as Promise<number[] | null>;

const near = (c: number[] | null, want: number[]) => !!c && c.every((v, i) => Math.abs(v - want[i]) <= 40);

describe.sequential('library artwork outside the editor', () => {
  it("shows the resource hub's banner and backdrop pictures", async () => {
    const { browser } = program;
    await browser.$('.hub-banner').waitForExist({ timeout: 15_000 });
    const loaded = await browser.executeAsync((done: (sizes: number[]) => void) => {
      const urls = ['.hub-banner', '.hub'].map((sel) => {
        const css = getComputedStyle(document.querySelector(sel)!).backgroundImage;
        return /url\("?([^")]+)"?\)/.exec(css)?.[1] ?? '';
      });
      Promise.all(
        urls.map(
          (url) =>
            new Promise<number>((resolve) => {
              const image = new Image();
              image.onload = () => resolve(image.naturalWidth);
              image.onerror = () => resolve(0);
              image.src = url;
            }),
        ),
      ).then(done);
    });
    expect(loaded.every((w) => w > 0)).toBe(true);
    // The screenshot once the loaded pictures have been painted.
    await browser.executeAsync((done: () => void) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
    await browser.saveScreenshot(artifact('resource-hub.png'));
  });

  it('draws a spread on a pack layout with its background plate and a pack element in the strip', async () => {
    const { browser, dataHome } = program;
    await writeLibrary(dataHome);
    grantFolders(dataHome, [path.join(dataHome, 'Layouts'), path.join(dataHome, 'Elements')]);
    await browser.execute((root: string) => {
      localStorage.setItem('folioforge2.layoutLibrary', `${root}/Layouts`);
      localStorage.setItem('folioforge2.elementFolder', `${root}/Elements`);
      location.reload();
    }, dataHome);
    await browser.waitUntil(
      async () => (await browser.execute(() => Boolean(window.__kf)).catch(() => false)) === true,
      {
        timeout: 20_000,
      },
    );
    await closeHubIfShown(browser);

    // The second spread uses the layout and carries the element; the first is shown in the editor.
    const albumPath = path.join(dataHome, 'Artwork.album');
    const spread = (id: string, templateId: string, elements: unknown[]) => ({
      id,
      templateId,
      margin: 0,
      imageIds: [],
      transforms: {},
      textEdits: {},
      addedTexts: [],
      typos: [],
      elements,
    });
    const heart = { id: 'e1', elementId: 'hoa/tim', x: 0.6, y: 0.3, w: 0.2 };
    writeFileSync(
      albumPath,
      JSON.stringify({
        version: 1,
        size: '30x30',
        imagePaths: [],
        spreads: [
          spread('sp_a', '', []),
          spread('sp_b', 'cuoi-30x30/nen-xanh', [heart]),
          spread('sp_c', 'cuoi-30x30/chu-fg', []),
        ],
        settings: {},
      }),
    );
    await browser.$('button=Mở album').click();
    await answerFolderDialog(windowId, albumPath);
    await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });

    const thumbs = '[data-testid="strip-thumb"]';
    let seen: (number[] | null)[] = [];
    await browser.waitUntil(
      async () => {
        seen = [await colourIn(thumbs, 1, 0.35, 0.6), await colourIn(thumbs, 1, 0.7, 0.5)];
        return near(seen[0], [0, 180, 0]) && near(seen[1], [220, 0, 0]);
      },
      {
        timeout: 30_000,
        interval: 300,
        timeoutMsg: `the second strip thumbnail lacks the plate or the element: ${JSON.stringify(seen)}`,
      },
    );
    const thumbUrl = (await browser.execute(
      (sel: string) => document.querySelectorAll<HTMLImageElement>(sel)[1].src,
      thumbs,
    )) as string;
    writeFileSync(artifact('strip-thumb-library.jpg'), Buffer.from(thumbUrl.split(',')[1], 'base64'));
    await browser.saveScreenshot(artifact('strip-library-artwork.png'));
  });

  it('cuts a deleted text baked into the foreground plate out of it on screen', async () => {
    const { browser } = program;
    await browser.$('[data-testid="work-zone"]').click();
    await browser.keys('PageDown');
    await browser.keys('PageDown');
    const view = () =>
      browser.execute(() =>
        (window as unknown as { __kfAlbumView: () => { currentIndex: number } }).__kfAlbumView(),
      ) as Promise<{ currentIndex: number }>;
    await browser.waitUntil(async () => (await view()).currentIndex === 2, {
      timeout: 10_000,
      timeoutMsg: 'the third spread was not shown',
    });
    // The baked bar shows where the text is (left of the spread's middle line), the light green plate around it.
    const LIGHT_GREEN = [120, 220, 120];
    await browser.waitUntil(
      async () => {
        const [bar, around] = (await stagePixels(program, [
          [0.45, 0.45],
          [0.3, 0.45],
        ])) as number[][];
        return near(bar, [0, 0, 0]) && near(around, LIGHT_GREEN);
      },
      { timeout: 30_000, interval: 300, timeoutMsg: 'the plates are not drawn' },
    );
    await browser.saveScreenshot(artifact('baked-text-before.png'));

    // Select the text where it shows and delete it with the key.
    const host = await canvasDriver(program, windowId).hostBox();
    await canvasDriver(program, windowId).click(host, 0.45, 0.45);
    await browser.keys('Delete');
    await browser.waitUntil(
      async () => near(((await stagePixels(program, [[0.45, 0.45]])) as number[][])[0], LIGHT_GREEN),
      { timeout: 15_000, interval: 300, timeoutMsg: 'the baked text still shows where it was' },
    );
    type Stored = { spreads: { textEdits: Record<string, { deleted?: boolean }> }[] };
    await savedAlbum<Stored>(
      program,
      path.join(program.dataHome, 'Artwork.album'),
      (album) => album.spreads[2]?.textEdits['0']?.deleted === true,
      'the deleted text was not saved',
    );
    await browser.saveScreenshot(artifact('baked-text-cut.png'));
  });
});
