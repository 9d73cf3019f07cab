import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { closeNewestDialog, invokeInPage, programPids, startProgram, xdotool, type Program } from './program';
import { solidPng } from './png';

let program: Program;

beforeAll(async () => {
  program = await startProgram();
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential('the program window', () => {
  it('shows the embedded page from app://localhost', async () => {
    const { browser } = program;
    expect(await browser.getUrl()).toBe('app://localhost/index.html');
    expect(await browser.getTitle()).toBe('Kalemo Folio');
    expect(await browser.$('[data-testid="app-root"]').isExisting()).toBe(true);
  });

  it('answers commands with values and failure texts', async () => {
    const { browser } = program;
    expect(await invokeInPage(browser, 'update_recent_menu', { recents: [['/a.album', 'a']] })).toEqual({
      ok: true,
      value: null,
    });
    expect(await invokeInPage(browser, 'update_recent_menu', {})).toEqual({
      ok: false,
      failure:
        'Tham số `recents` của lệnh `update_recent_menu` không hợp lệ: thiếu tham số bắt buộc này',
    });
    expect(await invokeInPage(browser, 'Update_recent_menu', {})).toEqual({
      ok: false,
      failure: 'Không có lệnh Update_recent_menu',
    });
    expect(await invokeInPage(browser, 'plugin:window|set_title', { title: 'x' })).toEqual({
      ok: false,
      failure: 'Không được phép dùng thao tác plugin:window|set_title',
    });
  });

  it('stays on its own origin', async () => {
    const { browser } = program;
    await browser.execute(() => {
      location.href = 'file:///etc/hostname';
    });
    await new Promise((r) => setTimeout(r, 500));
    expect(await browser.getUrl()).toBe('app://localhost/index.html');
  });

  it('loads a local image through the asset scheme onto a readable canvas', async () => {
    const { browser, dataHome } = program;
    const image = path.join(dataHome, 'Ảnh cưới #1.png');
    writeFileSync(image, solidPng(4, 3, [200, 30, 60, 255]));
    writeFileSync(path.join(dataHome, 'notes.txt'), 'private');
    const result = await browser.executeAsync(
      (file: string, done: (r: unknown) => void) => {
        const url = (p: string) => 'asset://localhost/' + p.split('/').filter(Boolean).map(encodeURIComponent).join('/');
        const img = new Image();
        img.crossOrigin = 'anonymous';
        img.onload = async () => {
          const canvas = document.createElement('canvas');
          canvas.width = img.width;
          canvas.height = img.height;
          const ctx = canvas.getContext('2d')!;
          ctx.drawImage(img, 0, 0);
          const pixel = Array.from(ctx.getImageData(1, 1, 1, 1).data);
          const refused = await fetch(url(file.replace(/[^/]*$/, 'notes.txt'))).then((r) => r.status);
          done({ size: [img.width, img.height], pixel, refused });
        };
        img.onerror = () => done({ failure: 'image did not load' });
        img.src = url(file);
      },
      image,
    );
    expect(result).toEqual({ size: [4, 3], pixel: [200, 30, 60, 255], refused: 403 });
  });

  it('sends "zoom-cmd" when a zoom key is pressed in the focused window', async () => {
    const { browser } = program;
    await browser.execute(() => {
      const w = window as unknown as { zooms: unknown[] };
      w.zooms = [];
      window.__kf!.listen('zoom-cmd', (p) => w.zooms.push(p));
    });
    const id = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    await xdotool('windowfocus', '--sync', id);
    await xdotool('key', '--clearmodifiers', 'ctrl+equal');
    await xdotool('key', '--clearmodifiers', 'ctrl+1');
    await browser.waitUntil(
      async () => ((await browser.execute(() => (window as unknown as { zooms: unknown[] }).zooms.length)) as number) >= 2,
      { timeout: 5000, timeoutMsg: 'no zoom-cmd arrived' },
    );
    expect(await browser.execute(() => (window as unknown as { zooms: unknown[] }).zooms)).toEqual(['zoom_in', 'zoom_100']);
  });

  it('answers confirm() from a native question box, alert() at once, and tells the page of focus changes', async () => {
    const { browser } = program;
    const main = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    await browser.execute(() => {
      const w = window as unknown as { focus: unknown[] };
      w.focus = [];
      window.__kf!.listen('window:focus', (p) => w.focus.push(p));
    });
    const alerted = await browser.execute(() => {
      const w = window as unknown as { answer?: unknown };
      delete w.answer;
      const before = performance.now();
      const result = window.alert('Đã lưu');
      return { result: result === undefined, quick: performance.now() - before < 100 };
    });
    expect(alerted).toEqual({ result: true, quick: true });
    await closeNewestDialog(main, 'Return');
    await browser.execute(() => {
      const w = window as unknown as { answer?: unknown };
      void (window.confirm('Xoá trang này?') as unknown as Promise<boolean>).then((a) => (w.answer = a));
    });
    await closeNewestDialog(main, 'Return');
    await browser.waitUntil(async () => (await browser.execute(() => (window as unknown as { answer?: unknown }).answer)) !== undefined, {
      timeout: 5000,
      timeoutMsg: 'confirm() was not answered',
    });
    expect(await browser.execute(() => (window as unknown as { answer?: unknown }).answer)).toBe(true);
    await xdotool('windowfocus', '--sync', main);
    await browser.waitUntil(
      async () => ((await browser.execute(() => (window as unknown as { focus: unknown[] }).focus)) as unknown[]).at(-1) === true,
      { timeout: 5000, timeoutMsg: 'the page was not told the window has the focus again' },
    );
    expect(await browser.execute(() => (window as unknown as { focus: unknown[] }).focus)).toContain(false);
  });

  it('refuses to shrink below 1024 × 680', async () => {
    const id = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    await xdotool('windowsize', id, '800', '500');
    await new Promise((r) => setTimeout(r, 500));
    const geometry = await xdotool('getwindowgeometry', id);
    const [, w, h] = /Geometry: (\d+)x(\d+)/.exec(geometry) ?? [];
    expect(Number(w)).toBeGreaterThanOrEqual(1024);
    expect(Number(h)).toBeGreaterThanOrEqual(680);
  });

  it('closes when the page answers a close request, and the process ends', async () => {
    const { browser, marker } = program;
    expect(programPids(marker).length).toBe(1);
    await browser.execute(() => {
      void window.__kf!.invoke('plugin:window|close', {});
    });
    const deadline = Date.now() + 3000; // well inside the 4 s watchdog: the page answered
    while (programPids(marker).length > 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    expect(programPids(marker)).toEqual([]);
  });
});
