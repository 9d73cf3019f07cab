// The settings dialog in the real window: it opens on the resource tab, and its cache
// tab measures the program's caches, clears them and then shows the new size.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { closeResourceHub, startProgram, type Program } from './program';

let program: Program | undefined;

afterEach(async () => {
  await program?.stop();
  program = undefined;
});

const MiB = 1024 * 1024;

describe('the settings dialog', () => {
  it('clears the caches and shows their new size, leaving what is not a cache', async () => {
    // The program keeps its temporary entries in a private folder of the runtime folder,
    // here one of this run alone.
    const runtime = mkdtempSync(path.join(os.tmpdir(), 'kalemo-e2e-run-'));
    const tmp = path.join(runtime, 'com.orvak.folioforge2');
    mkdirSync(tmp, { mode: 0o700 });
    program = await startProgram({ env: { XDG_RUNTIME_DIR: runtime } });
    const { browser, dataHome } = program;
    const data = path.join(dataHome, 'com.orvak.folioforge2');
    const thumbs = path.join(data, 'photo-thumbs');
    mkdirSync(thumbs, { recursive: true });
    for (const name of ['0000000000000001.json', '0000000000000002.json']) writeFileSync(path.join(thumbs, name), Buffer.alloc(MiB));
    mkdirSync(path.join(tmp, 'kalemo-psd-thumbs'), { recursive: true });
    writeFileSync(path.join(tmp, 'kalemo-psd-thumbs', 'a.png'), Buffer.alloc(MiB));
    // Not a cache: a photo dropped into the window waits here for its album.
    const dropped = path.join(data, 'dropped-imports');
    mkdirSync(dropped, { recursive: true });
    writeFileSync(path.join(dropped, 'kept.jpg'), Buffer.alloc(MiB));

    await closeResourceHub(browser);
    const openCacheTab = async () => {
      // The tooltip layer takes the title over once the pointer was there.
      await browser.$('.topbar-right button[title^="Cài đặt"], .topbar-right button[data-tip^="Cài đặt"]').click();
      await browser.$('.modal.settings').waitForExist({ timeout: 5_000 });
      // The dialog always opens on the resources.
      expect(await browser.$('.settings-tab.active').getText()).toBe('Tài nguyên phần mềm – Tài nguyên của tôi');
      expect(await browser.$('[data-testid="resource-settings"]').isDisplayed()).toBe(true);
      // The settings file names no release link: no pack offers a download.
      expect(await browser.$('[data-testid="pack-layout"]').isDisplayed()).toBe(true);
      expect(await browser.$$('[data-testid^="download-"]').length).toBe(0);
      await browser.$('.settings-tab=Bộ nhớ đệm').click();
    };
    let shown = '';
    const figure = async () => (shown = await browser.$('[data-testid="cache-figure"]').getText());
    const showsFigure = (text: string, what: string) =>
      browser.waitUntil(async () => (await figure()) === text, { timeout: 10_000 }).catch(() => {
        throw new Error(`${what}: the figure read ${JSON.stringify(shown)}`);
      });

    await openCacheTab();
    await showsFigure('3 MB ảnh xem trước và ảnh đệm', 'the cache size was not shown');
    await browser.$('[data-testid="cache-settings"] button').click();
    await showsFigure('Đã giải phóng 3 MB.', 'the freed size was not shown');
    expect(readdirSync(thumbs)).toEqual([]);
    expect(existsSync(path.join(tmp, 'kalemo-psd-thumbs'))).toBe(false);
    expect(readdirSync(dropped)).toEqual(['kept.jpg']);

    // Opened again, the dialog measures anew.
    await browser.$('.modal.settings .modal-foot .btn').click();
    await browser.$('.modal.settings').waitForExist({ timeout: 5_000, reverse: true });
    await openCacheTab();
    await showsFigure('0 KB ảnh xem trước và ảnh đệm', 'the new size was not shown');
    rmSync(runtime, { recursive: true, force: true });
  }, 60_000);
});
