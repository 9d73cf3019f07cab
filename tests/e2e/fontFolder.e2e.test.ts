// A font the album needs that this machine does not have, added while the album
// is open through "＋ Add a font folder…" of the settings: the album's text is
// laid out again in it at once, without reopening the album, and no "missing
// font" notice comes up for it meanwhile.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { canvasDriver, inkAndWidths } from './canvas';
import { answerFolderDialog, closeResourceHub, startProgram, xdotool, type Program } from './program';

// DejaVu Sans Mono under names no installed font carries: its family and its
// PostScript name swapped for ones of the same length, in both encodings of
// the name table, so every offset of the file stays as it is.
const FAMILY = 'Folio Probe Mono';
function writeRenamedMono(folder: string): void {
  const font = readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf');
  const swap = (from: string, to: string) => {
    for (const [f, t] of [
      [Buffer.from(from, 'latin1'), Buffer.from(to, 'latin1')],
      [Buffer.from(from, 'utf16le').swap16(), Buffer.from(to, 'utf16le').swap16()],
    ])
      for (let at = font.indexOf(f); at >= 0; at = font.indexOf(f, at + t.length)) t.copy(font, at);
  };
  swap('DejaVu Sans Mono', FAMILY);
  swap('DejaVuSansMono', 'FolioProbeMono');
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, 'FolioProbeMono.ttf'), font);
}

const TEXT = 'iiiiiiii';
const SIZE_FRAC = 0.08;
let program: Program;
let windowId: string;

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  await xdotool('windowmove', '--sync', windowId, '0', '0');
});

afterAll(async () => {
  await program?.stop();
});

// The ink of the text's row, its width in the added face (whose metrics are the
// installed DejaVu Sans Mono's) and in the fallback.
async function widths() {
  const { ink, widths } = await inkAndWidths(program, 0.3 + SIZE_FRAC * 0.5, ['"DejaVu Sans Mono"', '"EB Garamond"'], TEXT, SIZE_FRAC);
  return { ink, face: widths[0], fallback: widths[1] };
}

describe('a font folder added while the album is open', () => {
  it('lays the album\'s text out again in the family it names, without reopening and without a "missing font" notice', async () => {
    const { browser, dataHome } = program;
    const fonts = path.join(dataHome, 'my-fonts');
    writeRenamedMono(fonts);
    const albumPath = path.join(dataHome, 'Chu.album');
    const text = { id: 'at_1', content: TEXT, font: FAMILY, color: '#000000', sizeFrac: SIZE_FRAC, align: 'left', valign: 'top' };
    const added = { ...text, x: 0.1, y: 0.3, boxW: 0.6, tracking: 0, lineHeight: 1.2, caps: 'none', opacity: 1 };
    const spread = { id: 'sp_1', templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, typos: [], addedTexts: [added] };
    writeFileSync(albumPath, JSON.stringify({ version: 1, size: '30x30', bgColor: '#ffffff', imagePaths: [], spreads: [spread], settings: {} }));
    await browser.$('button=Mở album').click();
    await answerFolderDialog(windowId, albumPath);
    await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });

    // Not on this machine: the banner names it, and the text is drawn in a fallback.
    await browser.$('.health-banner').waitForExist({ timeout: 30_000, timeoutMsg: 'the missing family was not reported' });
    expect(await browser.$('.health-banner .hb-list').getText()).toContain(FAMILY);
    let last = await widths();
    expect(Math.abs(last.ink - last.face)).toBeGreaterThan(last.face / 4);

    // Every toast the page shows from now on is kept; the one that told of the
    // missing family when the album opened was right, and may still be shown.
    await browser.execute(() => {
      const w = window as unknown as { toasts: string[] };
      w.toasts = [];
      const before = new Set(document.querySelectorAll('.toast'));
      new MutationObserver(() => {
        for (const t of document.querySelectorAll('.toast'))
          if (!before.has(t) && !w.toasts.includes(t.textContent ?? '')) w.toasts.push(t.textContent ?? '');
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    const { boxOf, click } = canvasDriver(program, windowId);
    await click(await boxOf('.topbar-right button[title^="Cài đặt"], .topbar-right button[data-tip^="Cài đặt"]'), 0.5, 0.5);
    await browser.$('[data-testid="font-section"]').waitForExist({ timeout: 5_000 });
    await browser.$('[data-testid="font-section"]').scrollIntoView({ block: 'center' });
    await click(await boxOf('[data-testid="font-section"] > button'), 0.5, 0.5);
    await answerFolderDialog(windowId, fonts);
    await browser.$('[data-testid="font-section"] .settings-folders').waitForExist({ timeout: 10_000, timeoutMsg: 'the font folder was not added' });
    await xdotool('key', '--clearmodifiers', 'Escape');
    await browser.$('.modal.settings').waitForExist({ timeout: 5_000, reverse: true });

    // Drawn on one line as wide as the added face sets it: nearer that width than the fallback's.
    await browser.waitUntil(
      async () => {
        last = await widths();
        return Math.abs(last.ink - last.face) < Math.abs(last.ink - last.fallback) / 3;
      },
      { timeout: 30_000, interval: 300, timeoutMsg: `the text was not laid out again in the added family: ${JSON.stringify(last)}` },
    );
    expect(last.face).toBeGreaterThan(1.5 * last.fallback);
    await browser.$('.health-banner').waitForExist({ timeout: 10_000, reverse: true, timeoutMsg: 'the family is still called missing' });
    const toasts = (await browser.execute(() => (window as unknown as { toasts: string[] }).toasts)) as string[];
    expect(toasts.filter((t) => t.includes('Thiếu font'))).toEqual([]);
  });
});
