// A font that arrives after the album is open, in the real window: the album's
// text is set in a family the page can draw only once its face is registered and
// loaded ("DejaVuSansMono", the file's own name, which the system's families do
// not carry). The text is laid out again in that face when it comes, and no
// "missing font" notice is shown while it is on its way.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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

// The left and right ends of the dark ink on one row of the stage (fractions of
// the stage height), and the widths the text has at the stage's size in the
// album's face and in the fallback, all in stage pixels.
const inkAndWidths = () =>
  program.browser.execute(
    (fy: number, family: string, text: string, sizeFrac: number) => {
      const layers = [...document.querySelectorAll('.stage-host canvas')] as HTMLCanvasElement[];
      const host = document.querySelector('.stage-host')!.getBoundingClientRect();
      const out = document.createElement('canvas');
      out.width = layers[0].width;
      out.height = layers[0].height;
      const ctx = out.getContext('2d')!;
      for (const layer of layers) ctx.drawImage(layer, 0, 0);
      const ratio = out.width / host.width;
      const row = ctx.getImageData(0, Math.round(fy * out.height), out.width, 1).data;
      let left = -1;
      let right = -1;
      for (let x = 0; x < out.width; x++) {
        const dark = 0.299 * row[x * 4] + 0.587 * row[x * 4 + 1] + 0.114 * row[x * 4 + 2] < 100;
        if (!dark) continue;
        if (left < 0) left = x;
        right = x;
      }
      const fs = sizeFrac * host.height;
      const width = (font: string) => {
        ctx.font = `${fs}px ${font}`;
        return ctx.measureText(text).width;
      };
      return {
        ink: left < 0 ? 0 : (right - left + 1) / ratio,
        face: width(`"${family}"`),
        fallback: width('"EB Garamond"'),
        loaded: document.fonts.check(`${fs}px "${family}"`),
      };
    },
    0.3 + SIZE_FRAC * 0.5,
    FAMILY,
    TEXT,
    SIZE_FRAC,
  ) as Promise<{ ink: number; face: number; fallback: number; loaded: boolean }>;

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
        last = await inkAndWidths();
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
