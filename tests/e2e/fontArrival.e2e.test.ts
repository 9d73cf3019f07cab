// A font that arrives after the album is open, in the real window: the album's
// text is set in a family the page can draw only once its face is registered and
// loaded ("DejaVuSansMono", the file's own name, which the system's families do
// not carry). The text is laid out again in that face when it comes, and no
// "missing font" notice is shown while it is on its way.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { inkAndWidths } from './canvas';
import { answerFolderDialog, closeResourceHub, programPids, startProgram, xdotool, type Program } from './program';

const FAMILY = 'DejaVuSansMono';
const TEXT = 'iiiiiiii';
const SIZE_FRAC = 0.08;
let program: Program;
let windowId: string;

function artifact(name: string): string {
  const out = path.join(path.dirname(process.env.KALEMO_BIN!), 'e2e-artifacts');
  mkdirSync(out, { recursive: true });
  return path.join(out, name);
}

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
});

afterAll(async () => {
  await program?.stop();
  for (const pid of program ? programPids(program.marker) : []) process.kill(pid, 'SIGTERM');
});

// The ink of the text's row, and its widths in the album's face and in the fallback.
async function inkAndFaceWidths() {
  const { ink, widths, loaded } = await inkAndWidths(program, 0.3 + SIZE_FRAC * 0.5, [`"${FAMILY}"`, '"EB Garamond"'], TEXT, SIZE_FRAC);
  return { ink, face: widths[0], fallback: widths[1], loaded };
}

describe('a font arriving after the album opens', () => {
  it('lays the text out again in the face once it loads, with no missing-font notice before', async () => {
    const { browser, dataHome } = program;
    // Every toast the page shows from now on is kept.
    await browser.execute(() => {
      const w = window as unknown as { toasts: string[] };
      w.toasts = [];
      new MutationObserver(() => {
        for (const t of document.querySelectorAll('.toast')) if (!w.toasts.includes(t.textContent ?? '')) w.toasts.push(t.textContent ?? '');
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    const albumPath = path.join(dataHome, 'Chu.album');
    const text = { id: 'at_1', content: TEXT, font: FAMILY, color: '#000000', sizeFrac: SIZE_FRAC, align: 'left', valign: 'top' };
    const spread = { id: 'sp_1', templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, typos: [] };
    writeFileSync(
      albumPath,
      JSON.stringify({
        version: 1,
        size: '30x30',
        bgColor: '#ffffff',
        imagePaths: [],
        spreads: [
          {
            ...spread,
            addedTexts: [{ ...text, x: 0.1, y: 0.3, boxW: 0.6, tracking: 0, lineHeight: 1.2, caps: 'none', opacity: 1 }],
          },
        ],
        settings: {},
      }),
    );
    await browser.$('button=Mở album').click();
    await answerFolderDialog(windowId, albumPath);
    await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });

    // Drawn on one line as wide as the face sets it: nearer that width than the fallback's.
    let last = { ink: 0, face: 0, fallback: 0, loaded: false };
    await browser.waitUntil(
      async () => {
        last = await inkAndFaceWidths();
        return last.loaded && Math.abs(last.ink - last.face) < Math.abs(last.ink - last.fallback) / 3;
      },
      { timeout: 30_000, interval: 300, timeoutMsg: 'the text was not laid out again in its face' },
    );
    expect(last.face).toBeGreaterThan(1.5 * last.fallback);
    await browser.saveScreenshot(artifact('font-arrived.png'));
    const toasts = (await browser.execute(() => (window as unknown as { toasts: string[] }).toasts)) as string[];
    expect(toasts.filter((t) => t.includes('Thiếu font'))).toEqual([]);
  });
});
