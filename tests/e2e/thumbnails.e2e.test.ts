// The pictures of spreads in the pages strip follow every edit the spread itself shows.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { canvasDriver } from './canvas';
import { answerFolderDialog, closeResourceHub, startProgram, waitForValue, xdotool, type Program } from './program';

let program: Program | undefined;

afterEach(async () => {
  await program?.stop();
  program = undefined;
});

const spread = (id: string, extra: object = {}) => ({ id, templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [], ...extra });

describe('strip thumbnails', () => {
  it('a cover switched from two pages to one gets a picture of one page', async () => {
    program = await startProgram();
    const { browser, dataHome } = program;
    const albumPath = path.join(dataHome, 'Cover.album');
    writeFileSync(
      albumPath,
      JSON.stringify({ version: 1, size: '30x30', imagePaths: [], spreads: [spread('sp_cover', { isCover: true, pages: 2 }), spread('sp_inner')], settings: {} }),
    );
    await closeResourceHub(browser);
    const windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    await browser.$('button=Mở album').click();
    await answerFolderDialog(windowId, albumPath);
    const { boxOf, click } = canvasDriver(program, windowId);
    const thumb = '.fs2-card[data-spread-id="sp_cover"] [data-testid=strip-thumb]';
    const picture = () => browser.execute((sel: string) => document.querySelector<HTMLImageElement>(sel)?.src ?? '', thumb) as Promise<string>;
    const before = await waitForValue(browser, picture, (src) => src.startsWith('data:image/'), 'the cover has no picture', { timeout: 30_000 });

    await click(await boxOf('.fs2-card[data-spread-id="sp_cover"]'), 0.5, 0.5);
    // The editor side's layout tab holds the cover's size.
    await click(await boxOf('.props-tab[data-tab="layout"]'), 0.5, 0.5);
    const onePage = 'button.btn.small:not(.active)';
    await browser.waitUntil(
      async () => (await browser.execute((sel: string) => [...document.querySelectorAll(sel)].some((b) => b.textContent === '1 trang'), onePage)) === true,
      { timeout: 10_000, timeoutMsg: 'the cover size buttons did not show' },
    );
    const button = await browser.execute((sel: string) => {
      const b = [...document.querySelectorAll(sel)].find((e) => e.textContent === '1 trang')!;
      b.setAttribute('data-e2e', 'one-page');
      return true;
    }, onePage);
    expect(button).toBe(true);
    await click(await boxOf('[data-e2e="one-page"]'), 0.5, 0.5);
    const coverPages = () => (JSON.parse(readFileSync(albumPath, 'utf8')) as { spreads: { pages?: number }[] }).spreads[0].pages;
    await waitForValue(browser, coverPages, (pages) => pages === 1, 'the cover did not become one page');
    await waitForValue(browser, picture, (src) => src.startsWith('data:image/') && src !== before, 'the strip kept the two-page picture', { timeout: 15_000 });
  }, 90_000);
});
