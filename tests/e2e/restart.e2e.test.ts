// The page's process dies: the window loads the page again, tells the user, and the open
// album comes back from its file.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { closeResourceHub, programPids, startProgram, xdotool, type Program } from './program';

let program: Program;

beforeAll(async () => {
  program = await startProgram();
});

afterAll(async () => {
  await program?.stop();
  // The driver's session ends with the page it drove: the window is left to end here.
  for (const pid of program ? programPids(program.marker) : []) process.kill(pid, 'SIGTERM');
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The album's name in the title bar, or null while the page is away or shows none.
async function openAlbumName(browser: WebdriverIO.Browser): Promise<string | null> {
  try {
    const state = browser.$('[data-testid="save-state"]');
    return (await state.isExisting()) ? await state.getText() : null;
  } catch {
    return null;
  }
}

async function otherWindows(main: string): Promise<string[]> {
  const ids = (await xdotool('search', '--onlyvisible', '--name', '^Kalemo Folio$').catch(() => '')).split('\n');
  return ids.filter((id) => id && id !== main);
}

describe('a web process that dies', () => {
  it('is replaced: the page comes back with a notice and the open album', async () => {
    const { browser, dataHome, marker } = program;
    const albums = path.join(dataHome, 'Albums');
    mkdirSync(albums);
    const album = path.join(albums, 'Trip.album');
    const spread = { id: 's1', templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [] };
    const doc = { version: 1, size: '30x30', bgColor: '#ffffff', density: 'can', currentIndex: 0, imagePaths: [], spreads: [spread] };
    writeFileSync(album, JSON.stringify({ ...doc, photoMeta: {}, settings: {} }));

    // Opened from the home screen's recent albums, as a user would.
    await browser.execute((p: string) => {
      localStorage.setItem('folioforge2.recents', JSON.stringify([{ path: p, name: 'Trip', size: '30x30', openedAt: 1 }]));
      location.reload();
    }, album);
    await browser.waitUntil(async () => (await browser.execute(() => Boolean(window.__kf)).catch(() => false)) === true, {
      timeout: 20_000,
    });
    await closeResourceHub(browser);
    await browser.$('.empty-recent').click();
    await browser.waitUntil(async () => (await openAlbumName(browser)) === 'Trip', { timeout: 10_000, timeoutMsg: 'the album did not open' });
    const main = (await xdotool('search', '--onlyvisible', '--name', '^Kalemo Folio$')).split('\n')[0];
    expect(await otherWindows(main)).toEqual([]);

    const webProcesses = programPids(marker, 'WebKitWebProcess');
    expect(webProcesses.length).toBeGreaterThan(0);
    for (const pid of webProcesses) process.kill(pid, 'SIGKILL');

    // The driver ends its session with the page it drove; the window shows what the page
    // does next. A new page, told that it replaces one that stopped, opens the album again
    // and says so in a message box titled so.
    let notice = '';
    for (let i = 0; i < 200 && !notice; i++) {
      notice = (await xdotool('search', '--onlyvisible', '--name', '^Đã mở lại album$').catch(() => '')).split('\n')[0] ?? '';
      if (!notice) await sleep(100);
    }
    expect(notice, 'no notice that the album was opened again').not.toBe('');
    expect(programPids(marker)).toHaveLength(1);
    await xdotool('windowfocus', '--sync', notice);
    await xdotool('key', '--clearmodifiers', 'Return');
  });
});
