import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it, onTestFinished } from 'vitest';
import { dragFromOtherProgram, dragOnScreen, sleep } from './canvas';
import { solidPng } from './png';
import { answerFolderDialog, closeResourceHub, invokeInPage, startProgram, xdotool, waitForValue, type Program } from './program';

let program: Program;
let windowId: string;
let albumPath: string;
let photoPaths: string[];
let ids: string[];
let editorLog: string;


// Three frames of a spread whose template the catalogue does not know, so they
// are extra frames of the blank template; the third is empty.
const FRAMES = {
  0: { x: 0.05, y: 0.1, w: 0.2, h: 0.5 },
  1: { x: 0.4, y: 0.3, w: 0.2, h: 0.4 },
  2: { x: 0.7, y: 0.2, w: 0.2, h: 0.5 },
};
const centre = (i: 0 | 1 | 2): [number, number] => [FRAMES[i].x + FRAMES[i].w / 2, FRAMES[i].y + FRAMES[i].h / 2];
const COLOURS: [number, number, number, number][] = [
  [200, 40, 40, 255],
  [40, 60, 200, 255],
  [40, 170, 60, 255],
];
const DROPPED: [number, number, number, number] = [230, 190, 30, 255];
const EDITED: [number, number, number, number] = [120, 20, 160, 255];

interface StoredSpread {
  imageIds: string[];
  transforms?: Record<string, { rot?: number }>;
  hidden?: string[];
  locks?: Record<string, { all?: boolean }>;
}
const storedSpread = () => (JSON.parse(readFileSync(albumPath, 'utf8')) as { spreads: StoredSpread[] }).spreads[0];

async function saved(check: (spread: StoredSpread) => boolean, what: string): Promise<StoredSpread> {
  const read = () => {
    try {
      return storedSpread();
    } catch (error) {
      // Read while it is being replaced.
      return String(error);
    }
  };
  return (await waitForValue(program.browser, read, (spread) => typeof spread !== 'string' && check(spread), what, { timeout: 15_000 })) as StoredSpread;
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}
const boxOf = (selector: string) =>
  program.browser.execute((sel: string) => {
    const r = document.querySelector(sel)!.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  }, selector) as Promise<Box>;
const hostBox = () => boxOf('.stage-host');
// The window sits at the screen's origin and the page fills it: page points are screen points.
const point = (box: Box, fx: number, fy: number) => [Math.round(box.left + fx * box.width), Math.round(box.top + fy * box.height)];

const pixelAt = (fx: number, fy: number) =>
  program.browser.execute(
    (fx: number, fy: number) => {
      const canvas = document.querySelector('.stage-host canvas') as HTMLCanvasElement;
      const d = canvas.getContext('2d')!.getImageData(Math.round(fx * canvas.width), Math.round(fy * canvas.height), 1, 1).data;
      return [d[0], d[1], d[2]];
    },
    fx,
    fy,
  );
const near = (seen: number[], want: readonly number[]) => seen.every((v, i) => Math.abs(v - want[i]) < 14);
async function waitForColour(at: [number, number], want: readonly number[], what: string) {
  let seen: number[] = [];
  await program.browser.waitUntil(
    async () => {
      seen = await pixelAt(...at);
      return near(seen, want);
    },
    { timeout: 15_000, interval: 250, timeoutMsg: `${what}: the canvas shows ${seen}` },
  );
}

// Drags what a separate X client offers onto a point of the spread.
const dragOntoSpread = async (args: string[], to: [number, number]) =>
  dragFromOtherProgram(program.browser, args, point(await hostBox(), ...to), '.stage-host');

// Without waiting for the pointer to move: it may already be there.
async function rightClick(at: number[]) {
  await xdotool('mousemove', String(at[0]), String(at[1]));
  await sleep(150);
  await xdotool('click', '3');
}

// A stand-in image editor: the desktop's default application for PNG files,
// which notes the files it is asked to open.
function installFakeEditor(dataHome: string): string {
  const log = path.join(dataHome, 'editor-opened.txt');
  const script = path.join(dataHome, 'fake-editor.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(path.join(dataHome, 'applications'), { recursive: true });
  writeFileSync(
    path.join(dataHome, 'applications', 'kalemo-fake-editor.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake editor\nExec=${script} %f\nMimeType=image/png;\nNoDisplay=true\n`,
  );
  mkdirSync(path.join(dataHome, 'config'), { recursive: true });
  writeFileSync(path.join(dataHome, 'config', 'mimeapps.list'), '[Default Applications]\nimage/png=kalemo-fake-editor.desktop\n');
  return log;
}

beforeAll(async () => {
  program = await startProgram();
  const { browser, dataHome } = program;
  editorLog = installFakeEditor(dataHome);
  await closeResourceHub(browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  await xdotool('windowmove', '--sync', windowId, '0', '0');
  const folder = path.join(dataHome, 'photos');
  mkdirSync(folder);
  photoPaths = COLOURS.map((c, i) => {
    const file = path.join(folder, `IMG_${i}.png`);
    writeFileSync(file, solidPng(300, 200, c));
    return file;
  });
  ids = [];
  for (const p of photoPaths) {
    const answer = await invokeInPage(browser, 'reload_image', { path: p });
    expect(answer.ok, answer.failure).toBe(true);
    ids.push((answer.value as { id: string }).id);
  }
  albumPath = path.join(dataHome, 'Panels.album');
  writeFileSync(
    albumPath,
    JSON.stringify({
      version: 1,
      size: '30x30',
      // The third photo waits in the tray.
      imagePaths: photoPaths,
      spreads: [
        {
          id: 'sp_panels',
          templateId: 'no/such/template',
          margin: 0,
          imageIds: [ids[0], ids[1], ''],
          transforms: {},
          textEdits: {},
          addedTexts: [],
          typos: [],
          slotRects: FRAMES,
        },
      ],
      settings: {},
    }),
  );
  await browser.$('button=Mở album').click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
  await xdotool('windowfocus', '--sync', windowId);
  await waitForColour(centre(0), COLOURS[0], 'the first photo is not drawn');
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential('panels, drops and menus around the canvas', () => {
  it('fills a frame with a photo dragged from the tray', async () => {
    const cell = `.tray-cell[data-photo-id="${ids[2]}"]`;
    await program.browser.$(cell).waitForExist({ timeout: 15_000 });
    await program.browser.execute((sel: string) => document.querySelector(sel)!.scrollIntoView({ block: 'center' }), cell);
    await sleep(300);
    const from = point(await boxOf(cell), 0.5, 0.5);
    await dragOnScreen(program.browser, from, point(await hostBox(), ...centre(2)), { over: '.stage-host' });
    const spread = await saved((s) => s.imageIds[2] === ids[2], 'the dropped photo did not fill the empty frame');
    expect(spread.imageIds.slice(0, 2)).toEqual([ids[0], ids[1]]);
    await waitForColour(centre(2), COLOURS[2], 'the filled frame does not show the photo');
  });

  it('imports a file dragged from another program and places it in the frame under the drop', async () => {
    // Not under the system temporary folder, whose files are staged under new names.
    const folder = path.join(os.homedir(), `.kalemo-e2e-canvas-drop-${process.pid}`);
    mkdirSync(folder, { recursive: true });
    onTestFinished(() => rmSync(folder, { recursive: true, force: true }));
    const file = path.join(folder, 'Hoàng hôn.png');
    writeFileSync(file, solidPng(300, 200, DROPPED));
    const id = ((await invokeInPage(program.browser, 'reload_image', { path: file })).value as { id: string }).id;
    await dragOntoSpread([file], centre(1));
    const spread = await saved((s) => s.imageIds[1] === id, 'the dropped file was not placed in the second frame');
    expect(spread.imageIds).toEqual([ids[0], id, ids[2]]);
    await waitForColour(centre(1), DROPPED, 'the placed file is not drawn');
  });

  it("refuses another program's text dropped under the page's own type, changing nothing", async () => {
    const before = readFileSync(albumPath, 'utf8');
    await dragOntoSpread(['--text', '/etc/hostname'], centre(0));
    const notice = program.browser.$('.canvas-notice');
    await notice.waitForExist({ timeout: 5_000 });
    expect(await notice.getText()).toBe('Chỉ thả được ảnh hoặc mục từ thư viện vào đây.');
    await sleep(2500);
    expect(readFileSync(albumPath, 'utf8')).toBe(before);
  });

  it('hides and locks a layer from the layers panel', async () => {
    const { browser } = program;
    await browser.$('.side-head.tabs [data-tab="layers"]').click();
    const row = browser.$('.layer-row[data-layer-key="s1"]');
    await row.waitForExist({ timeout: 5_000 });
    expect(await browser.$$('.layers-list .layer-row').length).toBe(3);
    await row.click();
    await browser.waitUntil(async () => ((await row.getAttribute('class')) ?? '').includes('selected'), {
      timeout: 5_000,
      timeoutMsg: 'the row was not selected',
    });
    await browser.$('.layer-row[data-layer-key="s1"] .layer-eye').click();
    await saved((s) => (s.hidden ?? []).includes('s1'), 'the layer was not hidden');
    await waitForColour(centre(1), [255, 255, 255], 'the hidden layer is still drawn');
    await browser.$('.lo-lock[data-lock="all"]').click();
    const spread = await saved((s) => !!s.locks?.s1?.all, 'the layer was not locked');
    expect(spread.hidden).toEqual(['s1']);
    expect(await browser.$('.layer-row[data-layer-key="s1"] .layer-lock').isExisting()).toBe(true);
    await browser.$('.side-head.tabs [data-tab="photos"]').click();
  });

  it('turns a photo from the frame menu', async () => {
    const { browser } = program;
    const at = point(await hostBox(), ...centre(0));
    await rightClick(at);
    const menu = browser.$('.ctx-menu[data-menu="slot"]');
    await menu.waitForExist({ timeout: 5_000 });
    await browser.$('.ctx-menu').$('button*=Xoay 90°').click();
    await saved((s) => s.transforms?.['0']?.rot === 90, 'the frame menu did not turn the photo');
    expect(await menu.isExisting()).toBe(false);
  });

  it('opens a photo in the image editor and shows the file once it is saved there', async () => {
    const { browser } = program;
    const at = point(await hostBox(), ...centre(0));
    await rightClick(at);
    await browser.$('.ctx-menu[data-menu="slot"]').waitForExist({ timeout: 5_000 });
    await browser.$('.ctx-menu').$('button*=Sửa trong trình chỉnh ảnh').click();
    await browser.waitUntil(async () => existsSync(editorLog) && readFileSync(editorLog, 'utf8').includes(photoPaths[0]), {
      timeout: 10_000,
      timeoutMsg: 'the image editor was not asked to open the photo',
    });
    // The user saves the photo in the editor, a second later than it was.
    await sleep(1100);
    writeFileSync(photoPaths[0], solidPng(300, 200, EDITED));
    await waitForColour(centre(0), EDITED, 'the canvas did not pick up the edited file');
  });
});
