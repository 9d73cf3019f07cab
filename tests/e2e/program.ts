// Starts the real program through WebKitWebDriver and gives the tests a session.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { remote } from 'webdriverio';

const run = promisify(execFile);

export interface Program {
  browser: WebdriverIO.Browser;
  dataHome: string;
  marker: string;
  stop(): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function waitForPort(port: number): Promise<void> {
  for (let i = 0; i < 100; i++) {
    const ok = await new Promise<boolean>((resolve) => {
      const s = net.connect(port, '127.0.0.1');
      s.once('connect', () => { s.end(); resolve(true); });
      s.once('error', () => { s.destroy(); resolve(false); });
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

function dropBrowserName<T extends { body?: unknown }>(request: T): T {
  if (typeof request.body !== 'string') return request;
  try {
    const body = JSON.parse(request.body);
    delete body?.capabilities?.alwaysMatch?.browserName;
    for (const c of body?.capabilities?.firstMatch ?? []) delete c.browserName;
    return { ...request, body: JSON.stringify(body) };
  } catch {
    return request;
  }
}

// Processes started for this run carry the marker in their environment: the program, or
// another of its processes (the web view's "WebKitWebProcess" and "WebKitNetworkProcess").
export function programPids(marker: string, name = 'kalemo-folio'): number[] {
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const env = readFileSync(`/proc/${entry}/environ`, 'latin1');
      const exe = readFileSync(`/proc/${entry}/cmdline`, 'latin1');
      if (env.includes(`KALEMO_E2E_RUN=${marker}`) && exe.includes(name)) pids.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

export interface StartOptions {
  // Arguments after the program's own, such as a project to open.
  args?: string[];
  // Extra environment of the program (and of what it starts).
  env?: Record<string, string>;
  // The data folder of an earlier run, to start the program again on what it kept.
  dataHome?: string;
}

// Folders of this program alone, so programs running side by side share no data, settings,
// cache or private temporary folder; kept with the data folder, so a restart finds them
// again. The home folder stays the user's: the drop tests hand over files from it.
function ownFolders(dataHome: string): Record<string, string> {
  const folders = { XDG_CACHE_HOME: 'cache', XDG_RUNTIME_DIR: 'runtime' };
  const env: Record<string, string> = { XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: path.join(dataHome, 'config') };
  for (const [name, folder] of Object.entries(folders)) {
    env[name] = path.join(dataHome, folder);
    mkdirSync(env[name], { recursive: true, mode: 0o700 });
  }
  return env;
}

// The data folders this file's programs were given: photos, exports and caches, a gigabyte
// over a whole run, removed when the file ends (display.ts). A web process that outlives its
// window may still be writing its shader cache there, so what cannot be removed stays.
const dataHomes = new Set<string>();

export function removeDataHomes(): void {
  for (const folder of dataHomes) {
    try {
      rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    } catch (e) {
      console.warn(`left ${folder}: ${(e as Error).message}`);
    }
  }
  dataHomes.clear();
}

export async function startProgram(options: StartOptions = {}): Promise<Program> {
  const binary = process.env.KALEMO_BIN;
  if (!binary) throw new Error('KALEMO_BIN must name the built program');
  const dataHome = options.dataHome ?? mkdtempSync(path.join(os.tmpdir(), 'kalemo-e2e-'));
  dataHomes.add(dataHome);
  const marker = path.basename(dataHome);
  const port = await freePort();
  const driver: ChildProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    // The page's console reaches stdout only when KALEMO_CONSOLE asks the web view for it.
    stdio: ['ignore', process.env.KALEMO_CONSOLE ? 'inherit' : 'ignore', 'inherit'],
    env: {
      ...process.env,
      ...ownFolders(dataHome),
      KALEMO_E2E_RUN: marker,
      ...options.env,
    },
  });
  await waitForPort(port);
  const browser = await remote({
    hostname: '127.0.0.1',
    port,
    logLevel: 'warn',
    capabilities: {
      'webkitgtk:browserOptions': { binary, args: ['--automation', ...(options.args ?? [])] },
    } as WebdriverIO.Capabilities,
    transformRequest: dropBrowserName as never,
  });
  // The bridge comes with the document; the page's root only once its script has run.
  await browser.waitUntil(
    async () => (await browser.execute(() => Boolean(window.__kf) && !!document.querySelector('[data-testid="app-root"]'))) === true,
    { timeout: 60_000, timeoutMsg: 'the page did not load' },
  );
  return {
    browser,
    dataHome,
    marker,
    async stop() {
      try {
        await browser.deleteSession();
      } catch {
        // the window may already be gone
      }
      driver.kill();
    },
  };
}

// What the program's record holds after the user chose these folders in its folder dialog
// (in an earlier run): the folders a test's stored library settings name are then granted
// as they are to a user who picked them.
export function grantFolders(dataHome: string, folders: string[]): void {
  const record = path.join(dataHome, 'config', 'com.orvak.folioforge2', 'chosen-folders.json');
  mkdirSync(path.dirname(record), { recursive: true });
  let kept: string[] = [];
  try {
    kept = (JSON.parse(readFileSync(record, 'utf8')) as { folders: string[] }).folders;
  } catch {
    // no record yet
  }
  const added = folders.map((f) => {
    mkdirSync(f, { recursive: true });
    return realpathSync(f);
  });
  writeFileSync(record, JSON.stringify({ folders: [...kept, ...added] }), { mode: 0o600 });
}

// Calls a program command from inside the page; resolves with {ok, value} or {ok: false, failure},
// and `ms`, how long the page waited for the answer (the driver's own round trip left out).
export async function timedInvokeInPage(browser: WebdriverIO.Browser, cmd: string, args: Record<string, unknown> = {}) {
  return browser.executeAsync(
    (cmd: string, args: Record<string, unknown>, done: (r: unknown) => void) => {
      const started = performance.now();
      // Not "error": the driver client takes a result with that key for its own failure.
      window.__kf!.invoke(cmd, args).then(
        (value) => done({ ok: true, value, ms: performance.now() - started }),
        (error: Error) => done({ ok: false, failure: error.message, ms: performance.now() - started }),
      );
    },
    cmd,
    args,
  ) as Promise<{ ok: boolean; value?: unknown; failure?: string; ms: number }>;
}

export async function invokeInPage(browser: WebdriverIO.Browser, cmd: string, args: Record<string, unknown> = {}) {
  const { ok, value, failure } = await timedInvokeInPage(browser, cmd, args);
  return { ok, value, failure };
}

// Polls `read` until `good` holds and gives that value; on time-out fails with `what` and the
// last value read (a `timeoutMsg` is built before the first poll, so it could not show it).
export async function waitForValue<T>(
  browser: WebdriverIO.Browser,
  read: () => T | Promise<T>,
  good: (value: T) => boolean,
  what: string,
  { timeout = 10_000, interval = 200 } = {},
): Promise<T> {
  let last: T | undefined;
  let seen = 'nothing';
  await browser
    .waitUntil(
      async () => {
        last = await read();
        seen = JSON.stringify(last);
        return good(last);
      },
      { timeout, interval },
    )
    .catch((error: unknown) => {
      throw new Error(`${what}; last seen ${seen}`, { cause: error });
    });
  return last as T;
}

export async function xdotool(...args: string[]): Promise<string> {
  const { stdout } = await run('xdotool', args);
  return stdout.trim();
}

// The resource hub opens over the main screen at start; tests that use the screen close it first.
export async function closeResourceHub(browser: WebdriverIO.Browser): Promise<void> {
  const close = browser.$('.hub-x');
  await close.waitForExist({ timeout: 10_000 });
  await close.click();
  await close.waitForExist({ timeout: 5_000, reverse: true });
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The windows of the program showing besides its main window: file dialogs.
const otherWindows = async (mainWindow: string) =>
  (await xdotool('search', '--onlyvisible', '--class', 'kalemo').catch(() => '')).split('\n').filter((id) => id && id !== mainWindow);

// The window of the program that is not its main window: a file dialog.
async function dialogWindow(mainWindow: string): Promise<string> {
  for (let i = 0; i < 50; i++) {
    const [id] = await otherWindows(mainWindow);
    if (id) return id;
    await pause(200);
  }
  throw new Error('no file dialog appeared');
}

// Whether the dialog closes within `ms`.
async function dialogCloses(mainWindow: string, dialog: string, ms: number): Promise<boolean> {
  for (const end = Date.now() + ms; Date.now() < end; await pause(100))
    if (!(await otherWindows(mainWindow)).includes(dialog)) return true;
  return false;
}

// Types a path into the file or folder dialog that is open over the main window.
export async function answerFolderDialog(mainWindow: string, answer: string): Promise<void> {
  const id = await dialogWindow(mainWindow);
  await xdotool('windowfocus', '--sync', id);
  // Out of the "Recent" view, where a typed folder is not taken.
  await xdotool('key', '--clearmodifiers', 'alt+Home');
  await pause(300);
  await xdotool('key', '--clearmodifiers', 'ctrl+l');
  await pause(200);
  await xdotool('type', '--delay', '5', answer);
  await pause(200);
  await xdotool('key', 'Return');
  // A folder typed in the location bar may first be entered; the next Return picks it. A busy
  // program closes a dialog that took the answer late, and a Return pressed meanwhile would reach
  // the main window: only a dialog still open well after the first Return gets the second.
  if (await dialogCloses(mainWindow, id, 5_000)) return;
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', 'Return');
  if (!(await dialogCloses(mainWindow, id, 20_000))) throw new Error('the file dialog did not take the answer');
}

// Types into the file dialog the window opened last: a path in its location field, then Enter.
export async function answerFileDialog(main: string, typed: string, locationKey: string) {
  let dialog = '';
  for (let i = 0; i < 100 && !dialog; i++) {
    const ids = (await xdotool('search', '--onlyvisible', '--name', '.').catch(() => '')).split('\n');
    const all = ids.filter((id) => id && id !== main);
    dialog = all.pop() ?? '';
    if (!dialog) await pause(100);
  }
  if (!dialog) throw new Error('no file dialog appeared');
  await pause(500);
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', '--clearmodifiers', locationKey);
  await xdotool('type', '--delay', '5', typed);
  await pause(300);
  await xdotool('key', '--clearmodifiers', 'Return');
  // A busy dialog may still be filling in the typed path's completion when Enter comes, and
  // keep the path in its field: as a user would, press Enter again once it is plainly still open.
  if (await dialogCloses(main, dialog, 5_000)) return;
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', '--clearmodifiers', 'Return');
  if (!(await dialogCloses(main, dialog, 20_000))) throw new Error('the file dialog did not take the answer');
}

// Presses a key in the dialog the window opened last (dialogs carry the product name as title too).
export async function closeNewestDialog(main: string, key: string) {
  let dialog = '';
  for (let i = 0; i < 50 && !dialog; i++) {
    const ids = (await xdotool('search', '--onlyvisible', '--name', '^Kalemo Folio$').catch(() => '')).split('\n');
    dialog = ids.filter((id) => id && id !== main).pop() ?? '';
    if (!dialog) await new Promise((r) => setTimeout(r, 100));
  }
  if (!dialog) throw new Error('no dialog of the program opened');
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', '--clearmodifiers', key);
}

// Presses a key in the message box of the given title once it shows (boxes with a title of their own).
export async function answerMessageBox(title: string, key: string, timeoutMs = 20_000) {
  let box = '';
  for (let waited = 0; waited < timeoutMs && !box; waited += 100) {
    box = (await xdotool('search', '--onlyvisible', '--name', `^${title}$`).catch(() => '')).split('\n')[0] ?? '';
    if (!box) await new Promise((r) => setTimeout(r, 100));
  }
  if (!box) throw new Error(`no message box "${title}" opened`);
  await xdotool('windowfocus', '--sync', box);
  await xdotool('key', '--clearmodifiers', key);
}
