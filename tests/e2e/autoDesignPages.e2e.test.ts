// The auto-design dialog's page count on an album whose pages are not spreads,
// against the pages the design then makes, driven with the real pointer.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { translate } from '../../frontend/shared/translate';
import { canvasDriver, openPhotoAlbum, savedAlbum } from './canvas';
import { closeResourceHub, startProgram, xdotool, type Program } from './program';

let program: Program;
let windowId: string;
let driver: ReturnType<typeof canvasDriver>;

// Ten photos: the dialog suggests more than one spread for them.
const COLOURS = Array.from({ length: 10 }, (_, i) => [20 * i, 120, 200 - 20 * i, 255] as [number, number, number, number]);

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  driver = canvasDriver(program, windowId);
});

afterAll(async () => {
  await program?.stop();
});

describe('automatic design of a single-page album', () => {
  it('the preview\'s "spreads = {pages} pages" counts the pages as the album has them, and the design makes that many', async () => {
    const { browser } = program;
    // A pixel size: every spread of the album is one page, and it has no cover.
    const albumPath = await openPhotoAlbum(program, windowId, COLOURS, (_ids, paths) => ({
      version: 1,
      size: '1080x1350px',
      imagePaths: paths,
      spreads: [{ id: 'sp_blank', templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [] }],
      settings: {},
    }));
    // The photos come back one by one as the album opens: the dialog counts them all once they are in.
    const status = browser.$('[data-testid="album-status"]');
    const allIn = translate('{used}/{total} photos used', { used: 0, total: COLOURS.length });
    await browser.waitUntil(async () => (await status.getText()).endsWith(allIn), {
      timeout: 15_000,
      timeoutMsg: 'the photos did not come back',
    });
    const openButton = '[data-testid="auto-design-open"]';
    await browser.waitUntil(() => browser.$(openButton).isEnabled(), {
      timeout: 10_000,
      timeoutMsg: 'Auto Design stayed disabled',
    });
    await driver.click(await driver.boxOf(openButton), 0.5, 0.5);
    const runButton = '[data-testid="auto-design-run"]';
    await browser.$(runButton).waitForExist({ timeout: 5_000 });
    await browser.waitUntil(() => browser.$(runButton).isEnabled(), {
      timeout: 10_000,
      timeoutMsg: 'the dialog did not settle on the photos',
    });
    expect(await browser.$('[data-testid="auto-design-count"]').getText()).toBe(translate('{n} photos', { n: COLOURS.length }));
    const card = browser.$('.ad-preview .ad-card');
    const spreads = Number(await card.$('b').getText());
    const preview = await card.getText();
    expect(spreads).toBeGreaterThan(1);

    await browser.$(runButton).scrollIntoView({ block: 'center' });
    await driver.click(await driver.boxOf(runButton), 0.5, 0.5);
    await browser.$(runButton).waitForExist({ timeout: 5_000, reverse: true });
    const saved = await savedAlbum<{ spreads: { id: string; templateId: string }[] }>(
      program,
      albumPath,
      (a) => a.spreads.length > 0 && a.spreads.every((s) => s.id !== 'sp_blank' && s.templateId !== ''),
      'the design was not saved',
    );
    // One page per saved spread: the preview promised as many, and the status line counts them so.
    const pages = saved.spreads.length;
    expect(pages).toBe(spreads);
    expect(preview).toBe(`${spreads} ${translate('spreads = {pages} pages', { pages })}`);
    const counted = translate('{n} spreads ({pages} pages)', { n: pages, pages });
    expect((await status.getText()).slice(0, counted.length)).toBe(counted);
  });
});
