// Driving the spread workspace with the real pointer: where the stage is in
// the window, and clicks and drags at spread fractions of it.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { solidPng } from './png';
import { answerFolderDialog, invokeInPage, xdotool, waitForValue, type Program } from './program';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// A file under the build folder, where the screenshots of a run are kept.
export function artifact(name: string): string {
  const out = path.join(path.dirname(process.env.KALEMO_BIN!), 'e2e-artifacts');
  mkdirSync(out, { recursive: true });
  return path.join(out, name);
}

// A drag of the desktop's drag and drop with the real pointer, in screen points. With `over`,
// the button is let go only once the page has seen the drag over that element at the end
// point, as a user waits for the pointer to get there. Until the page answers a motion, the
// window system holds the later ones back and a drop lands where the page last saw the drag:
// a busy page sees it late, so the pointer keeps moving by a pixel meanwhile.
export async function dragOnScreen(
  browser: WebdriverIO.Browser,
  from: readonly number[],
  to: readonly number[],
  { steps = 14, over }: { steps?: number; over?: string } = {},
) {
  if (over)
    await browser.execute((selector: string) => {
      const page = window as { dragSeenAt?: number[] };
      delete page.dragSeenAt;
      const note = (e: DragEvent) => {
        if ((e.target as Element | null)?.closest?.(selector)) page.dragSeenAt = [e.screenX, e.screenY];
      };
      document.addEventListener('dragover', note, true);
      document.addEventListener('drop', () => document.removeEventListener('dragover', note, true), {
        capture: true,
        once: true,
      });
    }, over);
  await xdotool('mousemove', '--sync', String(from[0]), String(from[1]));
  await xdotool('mousedown', '1');
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(from[0] + ((to[0] - from[0]) * i) / steps);
    const y = Math.round(from[1] + ((to[1] - from[1]) * i) / steps);
    await xdotool('mousemove', '--sync', String(x), String(y));
    await sleep(60);
  }
  const seenAtEnd = async () => {
    const at = await browser.execute(() => (window as { dragSeenAt?: number[] }).dragSeenAt);
    return !!at && Math.abs(at[0] - to[0]) <= 2 && Math.abs(at[1] - to[1]) <= 2;
  };
  for (let nudge = 1, end = Date.now() + 20_000; over && !(await seenAtEnd()) && Date.now() < end; nudge = -nudge) {
    await xdotool('mousemove', '--sync', String(to[0] + nudge), String(to[1]));
    await sleep(100);
  }
  await sleep(200);
  await xdotool('mouseup', '1');
  await sleep(300);
}

// Files run side by side: each worker builds the source once, under a name of its own, so
// no file starts the binary another is still writing.
let dragSourceBuilt: Promise<string> | undefined;
function dragSourceBinary(): Promise<string> {
  dragSourceBuilt ??= (async () => {
    const run = promisify(execFile);
    const binary = path.join(path.dirname(process.env.KALEMO_BIN!), `e2e-drag-source-${process.pid}`);
    const { stdout: flags } = await run('pkg-config', ['--cflags', '--libs', 'gtk+-3.0']);
    await run('cc', ['-o', binary, path.join(__dirname, 'drag_source.c'), ...flags.trim().split(/\s+/)]);
    process.once('exit', () => rmSync(binary, { force: true }));
    return binary;
  })();
  return dragSourceBuilt;
}

// Drags what a separate X client (drag_source.c) offers, files or a text, onto a screen point,
// letting go once the page saw the drag over `over` there.
export async function dragFromOtherProgram(browser: WebdriverIO.Browser, args: string[], to: readonly number[], over: string) {
  const binary = await dragSourceBinary();
  const source: ChildProcess = spawn(binary, args, { stdio: 'ignore' });
  try {
    const sourceId = (await xdotool('search', '--sync', '--onlyvisible', '--name', '^kalemo-drag-source$')).split('\n')[0];
    await xdotool('windowmove', '--sync', sourceId, '1450', '100');
    await sleep(300);
    await dragOnScreen(browser, [1530, 160], to, { steps: 10, over });
  } finally {
    source.kill();
  }
}

export function canvasDriver(program: Program, windowId: string) {
  const boxOf = (selector: string) =>
    program.browser.execute((selector: string) => {
      const r = document.querySelector(selector)!.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    }, selector) as Promise<Box>;
  // The window is frameless and the page fills it, so page points are window points.
  const at = (box: Box, fx: number, fy: number) => [
    String(Math.round(box.left + fx * box.width)),
    String(Math.round(box.top + fy * box.height)),
  ];
  const move = (box: Box, fx: number, fy: number) => xdotool('mousemove', '--window', windowId, ...at(box, fx, fy));
  async function click(box: Box, fx: number, fy: number) {
    await move(box, fx, fy);
    await xdotool('click', '1');
    await sleep(150);
  }
  async function drag(box: Box, from: [number, number], to: [number, number], steps = 12) {
    await move(box, ...from);
    await xdotool('mousedown', '1');
    for (let i = 1; i <= steps; i++) {
      await move(box, from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
      await sleep(20);
    }
    await sleep(100);
    await xdotool('mouseup', '1');
    await sleep(200);
  }
  // The stage's box once the page draws a frame without it changing: a change of mode measures
  // the stage again, and a pointer aimed by the old box would miss.
  const settledHostBox = () =>
    waitForValue(
      program.browser,
      () =>
        program.browser.executeAsync((done: (boxes: string[]) => void) => {
          const read = () => JSON.stringify(document.querySelector('.stage-host')!.getBoundingClientRect());
          const first = read();
          requestAnimationFrame(() => requestAnimationFrame(() => done([first, read()])));
        }),
      ([before, after]) => before === after,
      'the stage kept changing size',
    ).then(([box]) => JSON.parse(box) as Box);
  return { boxOf, hostBox: () => boxOf('.stage-host'), settledHostBox, at, move, click, drag };
}

// Writes one solid photo per colour, makes the album file that `album` builds
// from the photos' ids and paths, and opens it in the window.
export async function openPhotoAlbum(
  program: Program,
  windowId: string,
  colours: readonly [number, number, number, number][],
  album: (ids: string[], paths: string[]) => object,
): Promise<string> {
  const { browser, dataHome } = program;
  const folder = path.join(dataHome, 'photos');
  mkdirSync(folder);
  const paths = colours.map((c, i) => {
    const file = path.join(folder, `IMG_${i}.png`);
    writeFileSync(file, solidPng(300, 200, c));
    return file;
  });
  // The photos' ids as the program makes them.
  const ids: string[] = [];
  for (const p of paths) {
    const answer = await invokeInPage(browser, 'reload_image', { path: p });
    if (!answer.ok) throw new Error(`the photo ${p} was not read: ${answer.failure}`);
    ids.push((answer.value as { id: string }).id);
  }
  const albumPath = path.join(dataHome, 'Workspace.album');
  writeFileSync(albumPath, JSON.stringify(album(ids, paths)));
  await browser.$('button=Mở album').click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
  await xdotool('windowfocus', '--sync', windowId);
  return albumPath;
}

// The colours seen at spread fractions of the stage: every layer canvas of
// the stage drawn over the ones before it, as the window shows them.
export const stagePixels = (program: Program, points: readonly [number, number][]) =>
  program.browser.execute(
    (points: number[][]) => {
      const layers = [...document.querySelectorAll('.stage-host canvas')] as HTMLCanvasElement[];
      const out = document.createElement('canvas');
      out.width = layers[0].width;
      out.height = layers[0].height;
      const ctx = out.getContext('2d')!;
      for (const layer of layers) ctx.drawImage(layer, 0, 0);
      return points.map(([fx, fy]) => {
        const d = ctx.getImageData(Math.round(fx * out.width), Math.round(fy * out.height), 1, 1).data;
        return [d[0], d[1], d[2]];
      });
    },
    points.map(([x, y]) => [x, y]),
  );

export const stagePixel = async (program: Program, fx: number, fy: number) =>
  (await stagePixels(program, [[fx, fy]]))[0];

// Waits until the album file (as the autosave writes it) passes the check, and gives it.
export async function savedAlbum<T>(
  program: Program,
  albumPath: string,
  check: (album: T) => boolean,
  what: string,
): Promise<T> {
  return waitForValue(program.browser, () => JSON.parse(readFileSync(albumPath, 'utf8')) as T, check, what);
}

// The width of the dark ink on one row of the stage (at a fraction `fy` of its
// height), and the widths `text` has at the stage's size (`sizeFrac` of its
// height) in each of the fonts (CSS font families), all in stage pixels; and
// whether the first font is ready to draw at that size.
export const inkAndWidths = (program: Program, fy: number, fonts: readonly string[], text: string, sizeFrac: number) =>
  program.browser.execute(
    (fy: number, fonts: string[], text: string, sizeFrac: number) => {
      const layers = [...document.querySelectorAll('.stage-host canvas')] as HTMLCanvasElement[];
      const host = document.querySelector('.stage-host')!.getBoundingClientRect();
      const out = document.createElement('canvas');
      out.width = layers[0].width;
      out.height = layers[0].height;
      const ctx = out.getContext('2d')!;
      for (const layer of layers) ctx.drawImage(layer, 0, 0);
      const ratio = out.width / host.width;
      const row = ctx.getImageData(0, Math.round(fy * out.height), out.width, 1).data;
      let left = -1;
      let right = -1;
      for (let x = 0; x < out.width; x++) {
        const dark = 0.299 * row[x * 4] + 0.587 * row[x * 4 + 1] + 0.114 * row[x * 4 + 2] < 100;
        if (!dark) continue;
        if (left < 0) left = x;
        right = x;
      }
      const fs = sizeFrac * host.height;
      const widths = fonts.map((font) => {
        ctx.font = `${fs}px ${font}`;
        return ctx.measureText(text).width;
      });
      return { ink: left < 0 ? 0 : (right - left + 1) / ratio, widths, loaded: document.fonts.check(`${fs}px ${fonts[0]}`) };
    },
    fy,
    [...fonts],
    text,
    sizeFrac,
  ) as Promise<{ ink: number; widths: number[]; loaded: boolean }>;
