// Hostile input in the real window: other frames, asset links, deep arguments, the store
// token and a web process that dies.
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, existsSync, mkdirSync, openSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invokeInPage, programPids, startProgram, timedInvokeInPage, xdotool, type Program } from './program';
import { windowPinger } from './wmPing';
import { solidPng } from './png';

const TOKEN = 'e2e-store-token-5f0c1d9a';
let program: Program;

beforeAll(async () => {
  // Nothing listens at the store address: the store is on, and every request is offline.
  program = await startProgram({ env: { FOLIOFORGE2_KHO_BASE: 'http://127.0.0.1:9', FOLIOFORGE2_KHO_TOKEN: TOKEN } });
});

afterAll(async () => {
  await program?.stop();
});

interface Fetched {
  status?: number;
  type?: string | null;
  failure?: string;
}

// Fetches local files through the asset scheme from the page, in order.
function fetchAssets(browser: WebdriverIO.Browser, files: string[]): Promise<Fetched[]> {
  return browser.executeAsync(
    (files: string[], done: (r: unknown) => void) => {
      const url = (p: string) => 'asset://localhost/' + p.split('/').filter(Boolean).map(encodeURIComponent).join('/');
      void (async () => {
        const out: unknown[] = [];
        for (const file of files) {
          try {
            const r = await fetch(url(file));
            out.push({ status: r.status, type: r.headers.get('content-type') });
          } catch (e) {
            out.push({ failure: String(e) });
          }
        }
        done(out);
      })();
    },
    files,
  ) as Promise<Fetched[]>;
}

const REFUSED = "Từ chối: lời gọi không đến từ trang của chương trình";

// A frame of the page that may run scripts but is of no origin of its own.
async function addSandboxedFrame(browser: WebdriverIO.Browser, id: string) {
  await browser.execute((id: string) => {
    const frame = document.createElement('iframe');
    frame.id = id;
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.srcdoc = '<p>framed</p>';
    document.body.appendChild(frame);
  }, id);
  const frame = await browser.$(`#${id}`);
  await frame.waitForExist({ timeout: 5000 });
  return frame;
}

// A frame of the page's own origin, left on the empty document it starts with: WebKit puts no
// script of the program there.
async function addEmptyFrame(browser: WebdriverIO.Browser, id: string) {
  await browser.execute((id: string) => {
    const frame = document.createElement('iframe');
    frame.id = id;
    document.body.appendChild(frame);
  }, id);
  await (await browser.$(`#${id}`)).waitForExist({ timeout: 5000 });
}

describe.sequential('hostile input', () => {
  it('answers commands from the top frame only', async () => {
    const { browser } = program;
    // Whether a script there sees the message handler, and whether it reaches the top frame's bridge.
    const reach = (from: 'window' | 'empty frame') =>
      browser.execute((from: string) => {
        type Handlers = { webkit?: { messageHandlers?: Record<string, unknown> } };
        const target = from === 'window' ? window : (document.getElementById('empty-frame') as HTMLIFrameElement).contentWindow!;
        let relay: string;
        try {
          const call = new CustomEvent('kf:call', { detail: '1 {"cmd":"update_recent_menu","args":{"recents":[]}}', cancelable: true });
          relay = window.parent.dispatchEvent(call) ? 'unanswered' : 'answered';
        } catch (e) {
          relay = (e as Error).name;
        }
        return { handler: (target as unknown as Handlers).webkit?.messageHandlers?.kf !== undefined, relay };
      }, from);
    const frame = await addSandboxedFrame(browser, 'hostile-frame');
    await browser.switchFrame(frame);
    const framed = await reach('window');
    await browser.switchFrame(null);
    await browser.execute(() => document.getElementById('hostile-frame')?.remove());
    await addEmptyFrame(browser, 'empty-frame');
    const empty = await reach('empty frame');
    const top = await reach('window');
    await browser.execute(() => document.getElementById('empty-frame')?.remove());
    // No frame's own scripts see the handler, nor does a script of the top frame, directly or
    // through an empty frame of its origin; a sandboxed frame cannot reach the top frame at all.
    expect({ framed, empty, top }).toEqual({
      framed: { handler: false, relay: 'SecurityError' },
      empty: { handler: false, relay: 'answered' },
      top: { handler: false, relay: 'answered' },
    });
    // The page itself is still answered.
    expect(await invokeInPage(browser, 'update_recent_menu', { recents: [] })).toEqual({ ok: true, value: null });
  });

  it('judges an asset link by its target and never blocks on a FIFO', async () => {
    const { browser, dataHome } = program;
    const secret = path.join(dataHome, 'secret.txt');
    writeFileSync(secret, 'private');
    const image = path.join(dataHome, 'real.png');
    writeFileSync(image, solidPng(2, 2, [1, 2, 3, 255]));
    symlinkSync(secret, path.join(dataHome, 'x.jpg'));
    symlinkSync(image, path.join(dataHome, 'shown.jpg'));
    const fifo = path.join(dataHome, 'pipe.jpg');
    execFileSync('mkfifo', [fifo]);
    symlinkSync(fifo, path.join(dataHome, 'to-pipe.png'));
    // Sparse: larger than any image the page is given, without taking the disk.
    const huge = path.join(dataHome, 'huge.jpg');
    closeSync(openSync(huge, 'w'));
    execFileSync('truncate', ['-s', '3G', huge]);

    const names = ['x.jpg', 'shown.jpg', 'pipe.jpg', 'to-pipe.png', 'huge.jpg', 'real.png'];
    const answers = await fetchAssets(
      browser,
      names.map((n) => path.join(dataHome, n)),
    );
    expect(answers).toEqual([
      { status: 403, type: 'text/plain; charset=utf-8' },
      { status: 200, type: 'image/png' },
      { status: 403, type: 'text/plain; charset=utf-8' },
      { status: 403, type: 'text/plain; charset=utf-8' },
      { status: 403, type: 'text/plain; charset=utf-8' },
      { status: 200, type: 'image/png' },
    ]);
    // The window still answers.
    expect(await invokeInPage(browser, 'update_recent_menu', { recents: [] })).toEqual({ ok: true, value: null });
  });

  it('refuses arguments nested 10,000 deep with a clear text', async () => {
    const { browser } = program;
    const answer = await browser.executeAsync((done: (r: unknown) => void) => {
      let deep: unknown = [];
      for (let i = 0; i < 10_000; i++) deep = [deep];
      window.__kf!.invoke('update_recent_menu', { recents: deep as never }).then(
        (value) => done({ ok: true, value }),
        (e: Error) => done({ ok: false, failure: e.message }),
      );
    });
    expect(answer).toEqual({ ok: false, failure: 'Yêu cầu không hợp lệ: lồng nhau quá sâu' });
    expect(await invokeInPage(browser, 'update_recent_menu', { recents: [] })).toEqual({ ok: true, value: null });
  });

  // The program's main thread is probed from outside the page (its window is pinged every
  // 100 ms, as a window manager does) while the messages are on their way and answered.
  it('keeps answering within 250 ms while a 50 MB and a 100,000-deep message arrive', async () => {
    const { browser } = program;
    const ping = await windowPinger((await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0]);
    const TOO_LARGE = 'Yêu cầu không hợp lệ: thông điệp quá lớn';
    const TOO_DEEP = 'Yêu cầu không hợp lệ: lồng nhau quá sâu';
    const UNREACHABLE = 'no message handler here';
    // Around the bridge a script of the top frame hands its own text to the program's side, where
    // the same limits hold. Frames see no message handler at all, an empty frame of the page's
    // origin included (WebKit puts no script of the program into it).
    type Route = 'bridge' | 'around the bridge' | 'frame' | 'empty frame';
    const senders: { from: string; route: Route; framed: boolean; answers: string[] }[] = [
      { from: 'the top frame', route: 'bridge', framed: false, answers: [TOO_LARGE, TOO_DEEP] },
      { from: 'the top frame around the bridge', route: 'around the bridge', framed: false, answers: [TOO_LARGE, TOO_DEEP] },
      { from: 'a sandboxed frame', route: 'frame', framed: true, answers: [UNREACHABLE, UNREACHABLE] },
      { from: 'an empty frame of the top frame', route: 'empty frame', framed: false, answers: [UNREACHABLE, UNREACHABLE] },
    ];
    for (const sender of senders) {
      const frame = sender.framed ? await addSandboxedFrame(browser, 'flood-frame') : null;
      if (frame) await browser.switchFrame(frame);
      if (sender.route === 'empty frame') await addEmptyFrame(browser, 'flood-empty');
      // Sent a moment after the script returns, while the window is being probed.
      await browser.execute(
        (route: Route, unreachable: string) => {
          type Post = (m: unknown) => Promise<unknown>;
          type Handlers = { webkit?: { messageHandlers?: Record<string, { postMessage: Post }> } };
          const w = window as unknown as {
            __kf?: { invoke(cmd: string, args: unknown): Promise<unknown> };
            flood?: { answers: unknown[] };
          };
          const depth = 100_000;
          let deep: unknown = [];
          for (let i = 0; i < depth; i++) deep = [deep];
          const owner =
            route === 'empty frame' ? (document.getElementById('flood-empty') as HTMLIFrameElement).contentWindow! : window;
          const handler = (owner as unknown as Handlers).webkit?.messageHandlers?.kf;
          let nextId = 1000;
          // A call event as the bridge sends it, its text written out by hand.
          const aroundTheBridge = (text: string) =>
            new Promise((resolve, reject) => {
              const id = nextId++;
              const answered = (e: Event) => {
                const detail = (e as CustomEvent<string>).detail;
                if (!detail.startsWith(`${id} `)) return;
                window.removeEventListener('kf:answer', answered);
                if (detail[id.toString().length + 1] === '1') resolve(JSON.parse(detail.slice(id.toString().length + 3)));
                else reject(new Error(detail.slice(id.toString().length + 3)));
              };
              window.addEventListener('kf:answer', answered);
              window.dispatchEvent(new CustomEvent('kf:call', { detail: `${id} ${text}`, cancelable: true }));
            });
          const texts: Record<string, string> = {
            open_project: JSON.stringify({ cmd: 'open_project', args: { path: '/tmp/' + 'x'.repeat(50 * 1024 * 1024) } }),
            update_recent_menu: '{"cmd":"update_recent_menu","args":{"recents":' + '['.repeat(depth) + ']'.repeat(depth) + '}}',
          };
          const send = (cmd: string, args: unknown): Promise<unknown> => {
            if (route === 'bridge') return w.__kf!.invoke(cmd, args);
            if (route === 'around the bridge') return aroundTheBridge(texts[cmd]!);
            if (!handler) return Promise.reject(new Error(unreachable));
            return handler.postMessage({ cmd, args, key: 'f'.repeat(64) });
          };
          const flood: { answers: unknown[] } = { answers: [] };
          w.flood = flood;
          const messages: [string, unknown][] = [
            ['open_project', { path: '/tmp/' + 'x'.repeat(50 * 1024 * 1024) }],
            ['update_recent_menu', { recents: deep }],
          ];
          setTimeout(() => {
            messages.forEach(([cmd, args], i) => {
              let answer: Promise<unknown>;
              try {
                answer = send(cmd, args);
              } catch (e) {
                answer = Promise.reject(e as Error);
              }
              answer.then(
                (value) => (flood.answers[i] = { ok: true, value }),
                (e: Error) => (flood.answers[i] = { ok: false, failure: e.message }),
              );
            });
          }, 300);
        },
        sender.route,
        UNREACHABLE,
      );
      const pinging = ping(100);
      await new Promise((r) => setTimeout(r, 3000));
      const delays = await pinging.stop();
      const answers = await browser.execute(() => (window as unknown as { flood: { answers: unknown[] } }).flood.answers);
      if (frame) {
        await browser.switchFrame(null);
        await browser.execute(() => document.getElementById('flood-frame')?.remove());
      }
      await browser.execute(() => document.getElementById('flood-empty')?.remove());
      expect(Math.max(...delays), `${sender.from}: ${delays.map(Math.round).join(' ')}`).toBeLessThan(250);
      expect(answers, sender.from).toEqual(sender.answers.map((failure) => ({ ok: false, failure })));
    }
    expect(await invokeInPage(browser, 'update_recent_menu', { recents: [] })).toEqual({ ok: true, value: null });
  }, 120_000);

  it('leaves a page script no chain to secrets, to deletions outside a chosen folder or to a script of its own', async () => {
    const { browser, dataHome } = program;
    const victim = path.join(dataHome, 'victim');
    mkdirSync(victim);
    writeFileSync(path.join(victim, 'photo.jpg'), Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]));
    writeFileSync(path.join(victim, 'important.txt'), 'keep');
    writeFileSync(path.join(victim, 'a.json'), '{"photoSlots": []}');
    const calls = async (list: [string, Record<string, unknown>][]) => {
      const out = [];
      for (const [cmd, args] of list) out.push(await invokeInPage(browser, cmd, args));
      return out;
    };

    // Secrets copied under a picture's name, then fetched through the asset scheme.
    const stolen = path.join(dataHome, 'stolen');
    const pairs = [
      ['/etc/shadow', `${stolen}/shadow.png`],
      ['/proc/self/environ', `${stolen}/environ.png`],
      ['/etc/passwd', `${stolen}/passwd.bmp`],
    ];
    expect(await invokeInPage(browser, 'copy_files', { pairs })).toEqual({ ok: true, value: pairs.map((p) => p[1]) });
    const fetched = await fetchAssets(browser, [...pairs.map((p) => p[1]), '/proc/self/environ', '/etc/shadow']);
    expect(fetched.map((f) => f.status)).toEqual([404, 404, 404, 403, 403]);

    // Libraries over the whole disk or a folder the user never chose, and their readers.
    const refused = (dir: string) => ({ ok: false, failure: `Thư mục chưa được chọn trong hộp chọn thư mục: ${dir}` });
    const scans: [string, Record<string, unknown>, string][] = [
      ['kho_set_legacy', { kind: 'layout', dir: '/' }, '/'],
      ['kho_set_legacy', { kind: 'typo', dir: victim }, victim],
      ['scan_layout_library', { root: '/etc' }, '/etc'],
      ['scan_layout_library', { root: victim }, victim],
      ['scan_design_library', { root: victim }, victim],
      ['scan_typo_library', { root: victim }, victim],
      ['scan_element_folder', { root: victim, prefix: null }, victim],
      ['scan_font_folder', { path: '/proc/self' }, '/proc/self'],
    ];
    expect(await calls(scans.map(([cmd, args]) => [cmd, args]))).toEqual(scans.map(([, , dir]) => refused(dir)));
    const reads = await calls([
      ['read_layout_json', { path: '/etc/shadow' }],
      ['read_layout_json', { path: path.join(victim, 'a.json') }],
      ['read_element_image', { path: '/proc/self/environ' }],
      ['delete_pack_item', { path: path.join(victim, 'photo.jpg') }],
      ['discard_export_parts', { dir: victim, names: ['important.txt', 'photo.jpg'] }],
    ]);
    expect(reads.map((r) => r.ok)).toEqual([false, false, false, false, true]);
    expect(readdirSync(victim).sort()).toEqual(['a.json', 'important.txt', 'photo.jpg']);

    // A script the page saves, then names as the builder, or writes into the settings.
    const tool = path.join(dataHome, 'tool');
    const ran = path.join(dataHome, 'script-ran');
    const script = `import pathlib\npathlib.Path(${JSON.stringify(ran)}).write_text("ran")\n`;
    const settings = path.join(dataHome, 'config', 'com.orvak.folioforge2', 'store.json');
    const saves = await calls([
      ['save_project', { path: path.join(tool, 'rebuild_one.py'), content: script }],
      ['save_project', { path: settings, content: JSON.stringify({ builderDir: tool }) }],
    ]);
    expect(saves.map((r) => r.ok)).toEqual([true, false]);
    expect(await invokeInPage(browser, 'resource_builder_ok', { builderDir: tool })).toEqual({ ok: true, value: false });
    const rebuilt = await invokeInPage(browser, 'rebuild_pack_item', {
      builderDir: tool,
      kind: 'layout',
      psd: path.join(victim, 'x.psd'),
      outDir: victim,
      id: 'x',
    });
    expect(rebuilt.ok).toBe(false);
    expect(rebuilt.failure).toMatch(/^Không thấy công cụ dựng mẫu: /);
    expect(existsSync(ran)).toBe(false);
  });

  it('answers hostile values to the window and opener operations at once', async () => {
    const { browser, dataHome } = program;
    const fifo = path.join(dataHome, 'reveal-pipe');
    execFileSync('mkfifo', [fifo]);
    // Operations that open dialogs or end the window have tests of their own below.
    // The third member: whether it succeeds (null: either, as long as it answers).
    const calls: [string, Record<string, unknown>, boolean | null][] = [
      ['plugin:path|resolve_directory', { directory: '../../etc' }, false],
      ['plugin:path|resolve_directory', { directory: 'x'.repeat(1 << 20) }, false],
      ['plugin:opener|open_url', { url: 'file:///etc/shadow' }, false],
      ['plugin:opener|open_url', { url: 'javascript:alert(1)' }, false],
      ['plugin:opener|open_url', { url: 'data:text/html,<b>x</b>' }, false],
      ['plugin:window|is_maximized', { label: '../main', extra: new Array(100_000).fill('/proc/self/environ') }, true],
      ['plugin:window|start_resize_dragging', { direction: 'x'.repeat(4096) }, null],
      ['plugin:app|page_restarts', { since: -1 }, true],
      ['plugin:app|ready', { extra: new Array(100_000).fill('/proc/self/environ') }, true],
      ['plugin:app|post_message', { message: 'x'.repeat(1 << 20) }, true],
      ['plugin:app|post_message', { message: ['/proc/self/environ'] }, false],
      ['plugin:window|keep_open', { label: 'x'.repeat(1 << 20) }, true],
      ['plugin:window|start_dragging', { label: '../main' }, true],
      // Nothing is shown for a file of no folder, nor handed out: the test's desktop has no file manager.
      ['plugin:opener|reveal_item_in_dir', { path: '/proc/self/environ' }, null],
      ['plugin:opener|reveal_item_in_dir', { path: '/dev/zero' }, null],
      ['plugin:opener|reveal_item_in_dir', { path: fifo }, null],
      ['plugin:opener|reveal_item_in_dir', { path: '/' }, null],
      ['plugin:opener|reveal_item_in_dir', { path: '/' + 'x'.repeat(20 << 20) }, false],
      ['plugin:opener|reveal_item_in_dir', { path: '/' + 'x'.repeat(1 << 20) }, false],
    ];
    for (const [cmd, args, ok] of calls) {
      const answer = await timedInvokeInPage(browser, cmd, args);
      expect(answer.ms, cmd).toBeLessThan(2000);
      if (ok !== null) expect(answer.ok, `${cmd}: ${answer.failure ?? ''}`).toBe(ok);
      expect(JSON.stringify(answer)).not.toContain(TOKEN);
    }
    expect(await invokeInPage(browser, 'update_recent_menu', { recents: [] })).toEqual({ ok: true, value: null });
  });

  // A file manager that is still starting answers seconds late; the window answers all along.
  it('answers the window while the file manager takes its time to show a file', async () => {
    const { browser, dataHome } = program;
    const shown = path.join(dataHome, 'shown.png');
    writeFileSync(shown, solidPng(2, 2, [1, 2, 3, 255]));
    const binary = path.join(path.dirname(process.env.KALEMO_BIN!), 'e2e-slow-file-manager');
    const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gio-2.0'], { encoding: 'utf8' });
    execFileSync('cc', ['-o', binary, path.join(__dirname, 'slow_file_manager.c'), ...flags.trim().split(/\s+/)]);
    const manager = spawn(binary, ['3'], { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      await new Promise<void>((resolve, reject) => {
        manager.stdout!.on('data', (chunk: Buffer) => chunk.toString().includes('ready') && resolve());
        manager.once('exit', (code) => reject(new Error(`the file manager ended (${code})`)));
      });
      // The call's own round trip is the first probe of the window.
      const called = Date.now();
      const delays: number[] = [];
      await browser.execute((file: string) => {
        const w = window as unknown as { revealed?: unknown };
        w.revealed = undefined;
        window.__kf!.invoke('plugin:opener|reveal_item_in_dir', { path: file }).then(
          (value) => (w.revealed = { ok: true, value }),
          (e: Error) => (w.revealed = { ok: false, failure: e.message }),
        );
      }, shown);
      delays.push(Date.now() - called);
      let answer: unknown;
      while (Date.now() - called < 15_000) {
        const asked = performance.now();
        await browser.getWindowRect();
        delays.push(performance.now() - asked);
        answer = await browser.execute(() => (window as unknown as { revealed?: unknown }).revealed);
        if (answer !== undefined && answer !== null) break;
        await new Promise((r) => setTimeout(r, 100));
      }
      expect(Math.max(...delays), `the window was held: ${delays.map(Math.round).join(' ')}`).toBeLessThan(1000);
      expect(answer).toEqual({ ok: true, value: null });
      expect(Date.now() - called).toBeGreaterThanOrEqual(3000);
    } finally {
      manager.kill();
    }
  }, 60_000);

  // Each dialog shows soon, with the window answering all along, and is answered once it is
  // closed (Escape, as a user may); no dialog is left open waiting for a user.
  it('shows dialogs of hostile values at once and answers them when they close', async () => {
    const { browser, dataHome } = program;
    const main = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0]!;
    const fifo = path.join(dataHome, 'dialog-pipe');
    execFileSync('mkfifo', [fifo]);
    const mega = (text: string) => text.repeat(Math.ceil((1 << 20) / text.length));
    const extensions = new Array(100_000).fill('png');
    const calls: [string, Record<string, unknown>, unknown][] = [
      ['plugin:dialog|message', { message: 'y'.repeat(4 << 20), title: mega('t'), kind: mega('error') }, null],
      ['plugin:dialog|message', { message: mega('/proc/self/environ\n'), kind: 'warning' }, null],
      [
        'plugin:dialog|ask',
        { message: mega('z '), title: mega('t'), okLabel: mega('o'), cancelLabel: mega('_'), buttons: 'yesno' },
        false,
      ],
      [
        'plugin:dialog|open',
        { directory: true, multiple: true, title: mega('t'), defaultPath: '/proc/self/environ', filters: [{ name: mega('n'), extensions }] },
        null,
      ],
      ['plugin:dialog|open', { defaultPath: fifo, filters: new Array(10_000).fill({ name: 'n', extensions: ['jpg'] }) }, null],
      ['plugin:dialog|save', { defaultPath: '/' + mega('x'), title: 'x' }, null],
      ['plugin:dialog|save', { defaultPath: '/dev/zero', filters: [{ name: 'n', extensions: [mega('e')] }] }, null],
    ];
    for (const [cmd, args, value] of calls) {
      await browser.execute(
        (cmd: string, args: Record<string, unknown>) => {
          const w = window as unknown as { dialogAnswer?: unknown };
          w.dialogAnswer = undefined;
          window.__kf!.invoke(cmd, args).then(
            (value) => (w.dialogAnswer = { ok: true, value }),
            (e: Error) => (w.dialogAnswer = { ok: false, failure: e.message.slice(0, 300) }),
          );
        },
        cmd,
        args,
      );
      const called = Date.now();
      let shown = 0;
      let answer: unknown;
      let slowest = 0;
      while (Date.now() - called < 20_000) {
        const asked = performance.now();
        await browser.getWindowRect();
        slowest = Math.max(slowest, performance.now() - asked);
        answer = await browser.execute(() => (window as unknown as { dialogAnswer?: unknown }).dialogAnswer);
        if (answer !== undefined && answer !== null) break;
        const dialogs = (await xdotool('search', '--onlyvisible', '--class', 'kalemo').catch(() => ''))
          .split('\n')
          .filter((id) => id && id !== main);
        if (dialogs.length && !shown) shown = Date.now();
        for (const id of dialogs) {
          await xdotool('windowfocus', '--sync', id).catch(() => '');
          await xdotool('key', '--clearmodifiers', 'Escape').catch(() => '');
        }
        await new Promise((r) => setTimeout(r, 100));
      }
      expect(answer, cmd).toEqual({ ok: true, value });
      expect(shown, `${cmd}: no dialog showed`).toBeGreaterThan(0);
      expect(shown - called, `${cmd}: the dialog took this long to show`).toBeLessThan(5000);
      expect(slowest, `${cmd}: the window was held this long`).toBeLessThan(1000);
    }
    const left = (await xdotool('search', '--onlyvisible', '--class', 'kalemo').catch(() => '')).split('\n');
    expect(left.filter((id) => id && id !== main)).toEqual([]);
    expect(await invokeInPage(browser, 'update_recent_menu', { recents: [] })).toEqual({ ok: true, value: null });
  }, 240_000);

  it('keeps the store token out of the web view processes', async () => {
    const { marker } = program;
    const helpers = [...programPids(marker, 'WebKitWebProcess'), ...programPids(marker, 'WebKitNetworkProcess')];
    expect(helpers.length).toBeGreaterThanOrEqual(2);
    for (const pid of helpers) {
      const env = readFileSync(`/proc/${pid}/environ`, 'latin1');
      expect(env.includes(TOKEN), `process ${pid}`).toBe(false);
      expect(env.includes('FOLIOFORGE2_KHO_'), `process ${pid}`).toBe(false);
    }
  });

  // Last: the window goes. A close request with hostile values is answered, the page answers it
  // by ending the window, and the process ends.
  it('answers a close request of hostile values and ends', async () => {
    const { browser, marker } = program;
    const extra = new Array(100_000).fill('/proc/self/environ');
    // The page ends the window on the request, and the program ends with it: on a busy machine
    // it may be gone before the driver has passed the page's answer on, and the driver then
    // reports the page lost instead (its client asks again and ends on the session it lost).
    const answer = await invokeInPage(browser, 'plugin:window|close', { label: '../main', extra }).catch((error: Error) => error);
    const deadline = Date.now() + 3000; // inside the watchdog's 4 s: the page ended the window itself
    while (programPids(marker).length > 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    expect(programPids(marker)).toEqual([]);
    if (answer instanceof Error) expect(answer.message).toMatch(/invalid session id|session deleted|Could not parse script result/);
    else expect(answer).toEqual({ ok: true, value: null });
  });
});
