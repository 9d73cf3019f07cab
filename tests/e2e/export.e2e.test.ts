// Exports an album from the real window through the export dialog and reads
// the files back with tools of their own: vips decodes every JPEG in full and
// ImageMagick reads its density, pdfinfo reads the pages of the PDF and their boxes.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { solidPng } from './png';
import { answerFolderDialog, closeResourceHub, invokeInPage, startProgram, xdotool, type Program } from './program';

const run = promisify(execFile);
let program: Program;
let windowId: string;
let photoPaths: string[] = [];

const FRAMES = { 0: { x: 0.05, y: 0.1, w: 0.4, h: 0.8 }, 1: { x: 0.55, y: 0.1, w: 0.4, h: 0.8 } };
const CM_PER_INCH = 2.54;
// The album's size and the export's resolution and bleed, and what they make.
const PAGE_CM = 30;
const DPI = 150;
const BLEED_MM = 3;
const spreadPx = (dpi: number) => {
  const bleed = Math.round((dpi * BLEED_MM) / 10 / CM_PER_INCH);
  return {
    w: Math.round((dpi * 2 * PAGE_CM) / CM_PER_INCH) + 2 * bleed,
    h: Math.round((dpi * PAGE_CM) / CM_PER_INCH) + 2 * bleed,
  };
};
const SPREAD_PX = spreadPx(DPI);
const BLEED_PX = Math.round((DPI * BLEED_MM) / 10 / CM_PER_INCH);

function today(): string {
  const d = new Date();
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

const $ = (id: string) => program.browser.$(`[data-testid="${id}"]`);

async function openExportDialog(folder: string, dpi: number) {
  const { browser } = program;
  // The dialog takes its folder from the page's storage when it opens.
  await browser.execute((f: string) => localStorage.setItem('folioforge2.exportFolder', f), folder);
  await browser.$('button=Xuất album').click();
  await $('export-dialog').waitForExist({ timeout: 5_000 });
  await $('export-dpi').selectByAttribute('value', String(dpi));
}

async function closeExportDialog() {
  await program.browser.$('[data-testid="export-dialog"] .close').click();
  await $('export-dialog').waitForExist({ timeout: 5_000, reverse: true });
}

async function exportWith(folder: string, format: string, prefix: string, dpi = DPI) {
  await openExportDialog(folder, dpi);
  await $('export-format').selectByAttribute('value', format);
  await $('export-prefix').setValue(prefix);
  await $('export-run').click();
}

async function decodedSize(file: string): Promise<{ w: number; h: number }> {
  // "vips avg" decodes every pixel, so a cut-off file fails here.
  await run('vips', ['avg', file]);
  const { stdout } = await run('vipsheader', ['-a', file]);
  const field = (name: string) => Number(new RegExp(`^${name}: (\\d+)`, 'm').exec(stdout)?.[1]);
  return { w: field('width'), h: field('height') };
}

beforeAll(async () => {
  program = await startProgram();
  const { browser, dataHome } = program;
  await closeResourceHub(browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  const photos = path.join(dataHome, 'photos');
  mkdirSync(photos);
  const paths = [
    [200, 40, 40, 255],
    [40, 60, 200, 255],
  ].map((c, i) => {
    const file = path.join(photos, `IMG_${i}.png`);
    writeFileSync(file, solidPng(600, 400, c as [number, number, number, number]));
    return file;
  });
  photoPaths = paths;
  const ids: string[] = [];
  for (const p of paths) {
    const answer = await invokeInPage(browser, 'reload_image', { path: p });
    expect(answer.ok, answer.failure).toBe(true);
    ids.push((answer.value as { id: string }).id);
  }
  const spread = (id: string) => ({
    id,
    templateId: 'no/such/template',
    margin: 0,
    imageIds: ids,
    transforms: {},
    textEdits: {},
    addedTexts: [],
    typos: [],
    slotRects: FRAMES,
  });
  const albumPath = path.join(dataHome, 'Export.album');
  writeFileSync(
    albumPath,
    JSON.stringify({
      version: 1,
      size: `${PAGE_CM}x${PAGE_CM}`,
      imagePaths: paths,
      spreads: [spread('sp_a'), spread('sp_b'), spread('sp_c')],
      settings: { dpi: 300 },
    }),
  );
  await browser.$('button=Mở album').click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
  // The photos arrive through the import; the export needs their records.
  await browser.waitUntil(
    async () =>
      ((await browser.execute(() => (window as unknown as { __kfAlbumView: () => { imageIds: string[] } }).__kfAlbumView().imageIds.length)) as number) === 2,
    { timeout: 20_000, timeoutMsg: 'the photos did not arrive' },
  );
}, 90_000);

afterAll(async () => {
  await program?.stop();
});

describe.sequential('exporting from the window', () => {
  it('counts in its title the files the chosen format writes', async () => {
    await openExportDialog(program.dataHome, DPI);
    const title = () => $('export-title').getText();
    for (const [format, pageMode, files] of [
      ['jpg', 'spread', 3],
      ['pdf', 'spread', 1],
      ['both', 'spread', 4],
      ['both', 'page', 7],
      ['jpg', 'page', 6],
    ] as const) {
      await $('export-format').selectByAttribute('value', format);
      if (format !== 'pdf') await $('export-page-mode').selectByAttribute('value', pageMode);
      await program.browser.waitUntil(async () => (await title()) === `Xuất album · ${files} file`, {
        timeout: 3_000,
        timeoutMsg: `${format} by ${pageMode} did not count ${files} files`,
      });
    }
    await $('export-page-mode').selectByAttribute('value', 'spread');
    await closeExportDialog();
  });

  it('writes three spreads as JPEG files of the size that centimetres and dpi give', async () => {
    const out = mkdtempSync(path.join(program.dataHome, 'out-'));
    await exportWith(out, 'jpg', 'Spread_');
    await $('export-done').waitForExist({ timeout: 60_000 });
    const dir = path.join(out, `Export_${today()}`);
    expect(await $('export-folder').getText()).toBe(dir);
    const names = readdirSync(dir).sort();
    expect(names).toEqual(['Spread_01.jpg', 'Spread_02.jpg', 'Spread_03.jpg']);
    // Print photos come as binary JPEGs from the program's scheme; a file the asset rules refuse is not read.
    const answers = (await program.browser.executeAsync(
      (photo: string, done: (v: unknown) => void) => {
        const ask = (p: string) =>
          fetch(`/export-image/600${p}`).then(async (r) => [r.status, r.headers.get('Content-Type'), (await r.arrayBuffer()).byteLength]);
        Promise.all([ask(photo), ask('/etc/passwd')]).then(done, (e) => done(String(e)));
      },
      photoPaths[0]!,
    )) as [number, string, number][];
    expect(answers[0]!.slice(0, 2)).toEqual([200, 'image/jpeg']);
    expect(answers[0]![2]).toBeGreaterThan(0);
    expect(answers[1]![0]).toBe(403);
    for (const name of names) {
      expect(await decodedSize(path.join(dir, name))).toEqual(SPREAD_PX);
      // The middle of the first frame, in the spread's pixels: the first photo's red.
      const frame = FRAMES[0];
      const x = Math.round(BLEED_PX + (frame.x + frame.w / 2) * (SPREAD_PX.w - 2 * BLEED_PX));
      const y = Math.round(BLEED_PX + (frame.y + frame.h / 2) * (SPREAD_PX.h - 2 * BLEED_PX));
      const { stdout: pixel } = await run('vips', ['getpoint', path.join(dir, name), String(x), String(y)]);
      const [r, g, b] = pixel.trim().split(/\s+/).map(Number);
      expect(Math.max(Math.abs(r! - 200), Math.abs(g! - 40), Math.abs(b! - 40))).toBeLessThan(6);
      // The density the lab's tools open the file at: the export's own.
      const { stdout } = await run('identify-im6.q16', ['-format', '%x %y %U', path.join(dir, name)]);
      expect(stdout.trim()).toBe(`${DPI} ${DPI} PixelsPerInch`);
    }
    await closeExportDialog();
  });

  // The ways a user leaves the dialog once the files are written: its ✕ and its "Close".
  it.each([
    ['its ✕', '[data-testid="export-dialog"] .modal-head .close'],
    ['"Close"', '[data-testid="export-dialog"] .modal-foot .btn:not(.primary)'],
  ])('opens again with the first click on "Xuất album" after an export, closed with %s', async (_, closer) => {
    const { browser } = program;
    const out = mkdtempSync(path.join(program.dataHome, 'out-'));
    await exportWith(out, 'jpg', 'Again_');
    await $('export-done').waitForExist({ timeout: 60_000 });
    // A shown element of the selector, whose text is `text` when one is given, clicked with the pointer.
    const clickOn = async (selector: string, text = '') => {
      const at = (await browser.execute(
        (sel: string, text: string) => {
          const el = [...document.querySelectorAll(sel)].find(
            (e) => (e as HTMLElement).offsetParent !== null && (!text || e.textContent === text),
          );
          const r = el!.getBoundingClientRect();
          return [String(Math.round(r.left + r.width / 2)), String(Math.round(r.top + r.height / 2))];
        },
        selector,
        text,
      )) as string[];
      await xdotool('mousemove', '--window', windowId, ...at);
      await xdotool('click', '1');
    };
    await clickOn(closer);
    await $('export-dialog').waitForExist({ timeout: 5_000, reverse: true, timeoutMsg: 'the dialog did not close' });
    await clickOn('button', 'Xuất album');
    await $('export-dialog').waitForExist({ timeout: 3_000, timeoutMsg: 'the first click on "Xuất album" opened no dialog' });
    await closeExportDialog();
  });

  it('writes one PDF whose pages have the size in points that the album size and bleed give', async () => {
    const out = mkdtempSync(path.join(program.dataHome, 'out-'));
    await exportWith(out, 'pdf', 'P_');
    await $('export-done').waitForExist({ timeout: 60_000 });
    const dir = path.join(out, `Export_${today()}`);
    expect(readdirSync(dir)).toEqual(['P_album.pdf']);
    const { stdout } = await run('pdfinfo', ['-f', '1', '-l', '3', path.join(dir, 'P_album.pdf')]);
    expect(stdout).toMatch(/^Pages:\s+3$/m);
    const pt = (cm: number) => ((cm + (2 * BLEED_MM) / 10) / CM_PER_INCH) * 72;
    const sizes = [...stdout.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm)].map((m) => [Number(m[1]), Number(m[2])]);
    expect(sizes).toHaveLength(3);
    // Each page is the rendered image's pixels over dpi: the trim rounded to whole pixels, plus the bleed.
    for (const [w, h] of sizes) {
      expect(w).toBeCloseTo((SPREAD_PX.w / DPI) * 72, 1);
      expect(h).toBeCloseTo((SPREAD_PX.h / DPI) * 72, 1);
      expect(Math.abs(w - pt(2 * PAGE_CM))).toBeLessThan(1);
      expect(Math.abs(h - pt(PAGE_CM))).toBeLessThan(1);
    }
    // Media and bleed box are the whole page; the trim box is the album's page inside the bleed.
    const boxes = (await run('pdfinfo', ['-box', '-f', '1', '-l', '3', path.join(dir, 'P_album.pdf')])).stdout;
    const box = (page: number, name: string) =>
      new RegExp(`^Page\\s+${page} ${name}:\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)$`, 'm')
        .exec(boxes)
        ?.slice(1)
        .map(Number);
    const page = [0, 0, (SPREAD_PX.w / DPI) * 72, (SPREAD_PX.h / DPI) * 72];
    const b = (BLEED_PX / DPI) * 72;
    const trim = [b, b, page[2]! - b, page[3]! - b];
    for (const n of [1, 2, 3])
      for (const [name, want] of [
        ['MediaBox', page],
        ['BleedBox', page],
        ['TrimBox', trim],
      ] as const) {
        const got = box(n, name);
        expect(got, `page ${n} ${name}`).toHaveLength(4);
        got!.forEach((v, i) => expect(v).toBeCloseTo(want[i]!, 1));
      }
    await closeExportDialog();
  });

  it('a cancelled export stops after the spread it was on and leaves only whole files', async () => {
    const out = mkdtempSync(path.join(program.dataHome, 'out-'));
    // More spreads than a quick machine exports before the click lands: the cancel must
    // come before the last one, or nothing would be left to stop.
    const spreadCount = async () =>
      (await program.browser.execute(
        () => (window as unknown as { __kfAlbumView: () => { spreads: unknown[] } }).__kfAlbumView().spreads.length,
      )) as number;
    const before = await spreadCount();
    await xdotool('windowfocus', '--sync', windowId);
    for (let i = 0; i < 5; i++) await xdotool('key', '--clearmodifiers', 'ctrl+shift+p');
    await program.browser.waitUntil(async () => (await spreadCount()) === before + 5, {
      timeout: 10_000,
      timeoutMsg: 'the spreads were not added',
    });
    const total = before + 5;
    await exportWith(out, 'both', 'C_', 300);
    const cancel = $('export-cancel');
    await cancel.waitForExist({ timeout: 10_000 });
    await cancel.click();
    // Back to idle without a message: the export button returns and no result is shown.
    await $('export-run').waitForExist({ timeout: 60_000 });
    expect(await $('export-done').isExisting()).toBe(false);
    expect(await $('export-failure').isExisting()).toBe(false);
    // Writes already started finish after the export went idle (a loaded machine takes its
    // time): once no temporary file is left, every file there must be whole.
    const dir = path.join(out, `Export_${today()}`);
    const settled = () =>
      existsSync(dir) && readdirSync(dir).length > 0 && !readdirSync(dir).some((n) => n.includes('.tmp'));
    await program.browser.waitUntil(async () => settled(), {
      timeout: 60_000,
      timeoutMsg: 'the started write did not finish',
    });
    const names = readdirSync(dir).sort();
    expect(names.length).toBeGreaterThan(0);
    expect(names.length).toBeLessThan(total);
    for (const name of names) {
      expect(name).toMatch(/^C_\d\d\.jpg$/);
      expect(await decodedSize(path.join(dir, name))).toEqual(spreadPx(300));
    }
    await closeExportDialog();
  });

  it('an export into a folder the system refuses to write shows the failure and writes nothing', async () => {
    // Tests run as root, which permission bits do not stop; sysfs refuses every new
    // folder to root too, so the dated subfolder cannot be made there.
    await exportWith('/sys', 'jpg', 'R_');
    const failure = $('export-failure');
    await failure.waitForExist({ timeout: 60_000 });
    expect(await failure.getText()).toMatch(/^Lỗi: Tạo thư mục lỗi: .+/);
    await program.browser.$('[data-testid="export-dialog"] .close').click();
    // The main window keeps the failure after the dialog is gone.
    expect(await $('export-result').getText()).toContain('Xuất lỗi');
  });

  it('names an element whose picture cannot be read in the result, and still writes the spread', async () => {
    const { browser, dataHome } = program;
    // An album of one spread with a picked element whose file has gone since.
    const albumPath = path.join(dataHome, 'Lost element.album');
    writeFileSync(
      albumPath,
      JSON.stringify({
        version: 1,
        size: `${PAGE_CM}x${PAGE_CM}`,
        imagePaths: [],
        spreads: [
          {
            id: 'sp_e',
            templateId: 'no/such/template',
            margin: 0,
            imageIds: [],
            transforms: {},
            textEdits: {},
            addedTexts: [],
            typos: [],
            elements: [
              { id: 'el_1', elementId: 'file/hoa', srcPath: path.join(dataHome, 'gone', 'hoa-cuoi.png'), x: 0.1, y: 0.1, w: 0.2 },
            ],
          },
        ],
        settings: { dpi: 300 },
      }),
    );
    // Opened beside the first album, from the recent albums of the program's menu.
    await browser.execute((entry: string) => {
      localStorage.setItem('folioforge2.recents', JSON.stringify([{ path: entry, name: 'Lost element', size: '30x30', openedAt: 1 }]));
    }, albumPath);
    await browser.$('.cmenu-anchor .cmenu-top').click();
    await browser.$('.cmenu-sub').moveTo();
    await browser.$(`.cmenu-recent[title="${albumPath}"]`).click();
    await browser.waitUntil(
      async () =>
        ((await browser.execute(() =>
          (window as unknown as { __kfAlbumView: () => { spreads: { id: string }[] } }).__kfAlbumView().spreads.map((sp) => sp.id).join(','),
        )) as string) === 'sp_e',
      { timeout: 20_000, timeoutMsg: 'the album did not open' },
    );
    const out = mkdtempSync(path.join(dataHome, 'out-'));
    await exportWith(out, 'jpg', 'E_');
    await $('export-done').waitForExist({ timeout: 60_000 });
    expect(await browser.$('[data-testid="export-dialog"] .export-warning').getText()).toMatch(
      /^⚠ 1 element, typo hoặc lớp ảnh của layout không đọc được, bị thiếu trong bản xuất:\nhoa-cuoi\.png$/,
    );
    expect(readdirSync(path.join(out, `Export_${today()}`))).toEqual(['E_01.jpg']);
    await closeExportDialog();
  });
});
