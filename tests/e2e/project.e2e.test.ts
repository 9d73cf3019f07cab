import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';
import { answerFileDialog, closeResourceHub, programPids, startProgram, xdotool, type Program } from './program';

const run = promisify(execFile);
let program: Program | undefined;

afterEach(async () => {
  await program?.stop();
  program = undefined;
});

const text = (browser: WebdriverIO.Browser, sel: string) => browser.$(sel).getText();

describe.sequential('an album kept in its project file', () => {
  it('is created, autosaved with its photos, and found again from the command line', async () => {
    program = await startProgram();
    const { browser, dataHome, marker } = program;
    // Typed into the file dialogs, so plain letters only.
    const folder = path.join(dataHome, 'photos');
    mkdirSync(folder, { recursive: true });
    for (const [i, name] of ['a.jpg', 'b.jpg'].entries())
      await run('vips', ['gaussnoise', path.join(folder, name), String(160 + i * 40), '120']);
    const albums = path.join(dataHome, 'Albums');
    mkdirSync(albums);
    const albumPath = path.join(albums, 'Cuoi-An.album');
    const main = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];

    await closeResourceHub(browser);
    await browser.$('[data-testid="new-album"]').click();
    await browser.$('[data-testid="wizard-name"]').setValue('Cưới An');
    await browser.$('[data-testid="wizard-continue"]').click();
    await browser.$('[data-testid="wizard-create"]').click();
    await answerFileDialog(main, albumPath, 'ctrl+a');
    await browser.$('[data-testid="save-state"]').waitForExist({ timeout: 10_000 });
    await browser.waitUntil(() => existsSync(albumPath), { timeout: 10_000, timeoutMsg: 'the new album was not saved' });

    // One photo per file dialog: a typed file path is what the dialog takes from the keyboard.
    for (const [i, name] of ['a.jpg', 'b.jpg'].entries()) {
      await browser.$('.tray-actions .btn.primary').click();
      await answerFileDialog(main, path.join(folder, name), 'ctrl+l');
      await browser.waitUntil(async () => (await browser.$('[data-testid="tray-count"]').isExisting()) && (await text(browser, '[data-testid="tray-count"]')).includes(`/${i + 1}`), {
        timeout: 20_000,
        timeoutMsg: `photo ${name} was not imported`,
      });
    }
    // The autosave writes the photos 1.5 s after the import.
    await browser.waitUntil(
      async () => {
        const saved = JSON.parse(readFileSync(albumPath, 'utf8'));
        return saved.imagePaths.length === 2 && (await browser.$('[data-testid="save-state"]').getAttribute('data-state')) === 'saved';
      },
      { timeout: 10_000, timeoutMsg: 'the autosave did not write the photos' },
    );
    const before = JSON.parse(readFileSync(albumPath, 'utf8'));
    const status = await text(browser, '[data-testid="album-status"]');

    await browser.$('.titlebar-close').click();
    await browser.waitUntil(async () => programPids(marker).length === 0, { timeout: 10_000, timeoutMsg: 'the program did not end' });
    await program.stop();
    expect(JSON.parse(readFileSync(albumPath, 'utf8'))).toEqual(before);
    expect(before).toMatchObject({ version: 1, imagePaths: ['a.jpg', 'b.jpg'].map((n) => path.join(folder, n)) });

    program = await startProgram({ args: [albumPath] });
    const again = program.browser;
    await closeResourceHub(again);
    await again.waitUntil(async () => (await again.$('[data-testid="save-state"]').isExisting()) && (await text(again, '[data-testid="save-state"]')) === 'Cuoi-An', {
      timeout: 10_000,
      timeoutMsg: 'the album named on the command line did not open',
    });
    await again.waitUntil(async () => (await again.$('[data-testid="tray-count"]').isExisting()) && (await text(again, '[data-testid="tray-count"]')).includes('/2'), {
      timeout: 20_000,
      timeoutMsg: 'the photos did not come back',
    });
    expect(await text(again, '[data-testid="album-status"]')).toBe(status);
  }, 120_000);
});
