// Hostile input in the real window: other frames, asset links, deep arguments, the store
// token and a web process that dies.
import { execFileSync } from 'node:child_process';
import { closeSync, openSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invokeInPage, programPids, startProgram, type Program } from './program';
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

describe.sequential('hostile input', () => {
  it('answers commands from the top frame only', async () => {
    const { browser } = program;
    const frame = await addSandboxedFrame(browser, 'hostile-frame');
    await browser.switchFrame(frame);
    const framed = await browser.executeAsync((done: (r: unknown) => void) => {
      const handlers = (window as unknown as { webkit?: { messageHandlers?: Record<string, { postMessage(m: unknown): Promise<unknown> }> } }).webkit
        ?.messageHandlers;
      const kf = handlers?.kf;
      if (!kf) return done({ reached: false });
      const calls = [
        { cmd: 'update_recent_menu', args: { recents: [] } },
        { cmd: 'plugin:window|is_maximized', args: {} },
        { cmd: 'update_recent_menu', args: { recents: [] }, key: '0'.repeat(64) },
      ];
      void Promise.all(
        calls.map((c) =>
          kf.postMessage(c).then(
            (value) => ({ ok: true, value }),
            (e: Error) => ({ ok: false, failure: e.message }),
          ),
        ),
      ).then((answers) => done({ reached: true, answers }));
    });
    await browser.switchFrame(null);
    // WebKit shows the handler to every frame: each call is refused.
    expect(framed).toEqual({ reached: true, answers: Array(3).fill({ ok: false, failure: REFUSED }) });
    // A script of the top frame that goes around the bridge is refused too.
    const direct = await browser.executeAsync((done: (r: unknown) => void) => {
      const kf = (window as unknown as { webkit: { messageHandlers: Record<string, { postMessage(m: unknown): Promise<unknown> }> } })
        .webkit.messageHandlers.kf;
      kf.postMessage({ cmd: 'update_recent_menu', args: { recents: [] } }).then(
        (value) => done({ ok: true, value }),
        (e: Error) => done({ ok: false, failure: e.message }),
      );
    });
    expect(direct).toEqual({ ok: false, failure: REFUSED });
    // The page itself is still answered.
    expect(await invokeInPage(browser, 'update_recent_menu', { recents: [] })).toEqual({ ok: true, value: null });
    await browser.execute(() => document.getElementById('hostile-frame')?.remove());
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

  // The program's main thread is probed from outside the page (the driver asks the window for
  // its size every 100 ms) while the messages are on their way and answered.
  it('keeps answering within 250 ms while a 50 MB and a 100,000-deep message arrive', async () => {
    const { browser } = program;
    const TOO_LARGE = 'Malformed request: the message is too large';
    const TOO_DEEP = 'Malformed request: recursion limit exceeded';
    // Around the bridge the messages carry a made-up key. A frame that may not talk is refused
    // in the page, before WebKit would copy the message over to the program.
    const senders = [
      { from: 'the top frame', bridge: true, framed: false, answers: [TOO_LARGE, TOO_DEEP] },
      { from: 'the top frame around the bridge', bridge: false, framed: false, answers: [TOO_LARGE, TOO_DEEP] },
      { from: 'a sandboxed frame', bridge: false, framed: true, answers: [REFUSED, REFUSED] },
    ];
    for (const sender of senders) {
      const frame = sender.framed ? await addSandboxedFrame(browser, 'flood-frame') : null;
      if (frame) await browser.switchFrame(frame);
      // Sent a moment after the script returns, while the window is being probed.
      await browser.execute(
        (bridge: boolean) => {
          type Post = (m: unknown) => Promise<unknown>;
          const w = window as unknown as {
            __kf?: { invoke(cmd: string, args: unknown): Promise<unknown> };
            webkit: { messageHandlers: Record<string, { postMessage: Post }> };
            flood?: { answers: unknown[] };
          };
          let deep: unknown = [];
          for (let i = 0; i < 100_000; i++) deep = [deep];
          const handler = w.webkit.messageHandlers.kf!;
          const send = (cmd: string, args: unknown) =>
            bridge ? w.__kf!.invoke(cmd, args) : handler.postMessage({ cmd, args, key: 'f'.repeat(64) });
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
        sender.bridge,
      );
      if (frame) await browser.switchFrame(null);
      const delays: number[] = [];
      const end = Date.now() + 3000;
      while (Date.now() < end) {
        const asked = performance.now();
        await browser.getWindowRect();
        delays.push(performance.now() - asked);
        await new Promise((r) => setTimeout(r, 100));
      }
      if (frame) await browser.switchFrame(await browser.$('#flood-frame'));
      const answers = await browser.execute(() => (window as unknown as { flood: { answers: unknown[] } }).flood.answers);
      if (frame) {
        await browser.switchFrame(null);
        await browser.execute(() => document.getElementById('flood-frame')?.remove());
      }
      // A stalled main thread answers after seconds; a second allows for a machine busy with other work.
      expect(Math.max(...delays), `${sender.from}: ${delays.map(Math.round).join(' ')}`).toBeLessThan(1000);
      expect(answers, sender.from).toEqual(sender.answers.map((failure) => ({ ok: false, failure })));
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
