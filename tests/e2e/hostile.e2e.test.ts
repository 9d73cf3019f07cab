// Hostile input in the real window: other frames, asset links, deep arguments, the store
// token and a web process that dies.
import { execFileSync } from 'node:child_process';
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

const REFUSED = "Refused: the call did not come from the program's page";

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
    expect(answer).toEqual({ ok: false, failure: 'Malformed request: recursion limit exceeded' });
    expect(await invokeInPage(browser, 'update_recent_menu', { recents: [] })).toEqual({ ok: true, value: null });
  });

  // The program's main thread is probed from outside the page (its window is pinged every
  // 100 ms, as a window manager does) while the messages are on their way and answered.
  it('keeps answering within 250 ms while a 50 MB and a 100,000-deep message arrive', async () => {
    const { browser } = program;
    const ping = await windowPinger((await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0]);
    const TOO_LARGE = 'Malformed request: the message is too large';
    const TOO_DEEP = 'Malformed request: recursion limit exceeded';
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
    const { browser } = program;
    // Operations that open dialogs or end the window are left to their own tests.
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
    ];
    for (const [cmd, args, ok] of calls) {
      const answer = await timedInvokeInPage(browser, cmd, args);
      expect(answer.ms, cmd).toBeLessThan(2000);
      if (ok !== null) expect(answer.ok, `${cmd}: ${answer.failure ?? ''}`).toBe(ok);
      expect(JSON.stringify(answer)).not.toContain(TOKEN);
    }
    expect(await invokeInPage(browser, 'update_recent_menu', { recents: [] })).toEqual({ ok: true, value: null });
  });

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
});
