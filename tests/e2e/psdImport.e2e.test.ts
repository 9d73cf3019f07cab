// Layered PSD files brought into Mine through the library panel in the real window:
// one built into a layout from its image / text / element groups, which the panel
// lists and a click gives the spread, and one placed from the element folder as
// its visible layers, each an element of the spread, grouped; and a spread saved
// into Mine through the save dialog, which the panel lists beside them.
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { solidLayersPsd, type Rgba } from './psd';
import { grantFolders, answerFolderDialog, closeResourceHub, startProgram, xdotool, waitForValue, type Program } from './program';

let program: Program;
let windowId: string;
let mine: string;
let albumPath: string;
let psdFolder: string;

const RED: Rgba = [200, 40, 40, 255];
const GREEN: Rgba = [40, 160, 60, 255];
const BLUE: Rgba = [40, 60, 200, 255];
const GREY: Rgba = [128, 128, 128, 255];
const SUB = 'layout-30x30';
const UPLOAD = 'Tải lên';

interface SavedSpread {
  templateId: string;
  elements?: { id: string; srcPath?: string }[];
  groups?: { name: string; keys: string[] }[];
}

// The album as the program last wrote it; undefined while it is being written.
function savedSpread(): SavedSpread | undefined {
  try {
    return (JSON.parse(readFileSync(albumPath, 'utf8')) as { spreads: SavedSpread[] }).spreads[0];
  } catch {
    return undefined;
  }
}

const waitFor = <T>(read: () => Promise<T> | T, good: (value: T) => boolean, what: string) =>
  waitForValue(program.browser, read, good, what, { timeout: 20_000, interval: 250 });

async function showMineCategory(cat: string) {
  const category = program.browser.$(`.kho-cat[data-cat="${cat}"]`);
  await category.waitForExist({ timeout: 10_000 });
  if (!(await category.getAttribute('class'))?.includes('active')) {
    // A pointer click: the bar overflows at this window size, and its buttons must take clicks over their whole face.
    await category.click();
  }
  await waitFor(
    () => category.getAttribute('class'),
    (c) => c === 'kho-cat active',
    `Mine's ${cat} is not shown`,
  );
}

// The panel's upload action of the category shown, answered with one file in the file dialog.
async function upload(file: string) {
  await program.browser.$('.kho-actions').$(`button=${UPLOAD}`).click();
  await answerFolderDialog(windowId, file);
}

// The pictures the cells show: their address and whether it loaded.
const cellPictures = (cell: string) =>
  program.browser.execute(
    (sel: string) =>
      Array.from(document.querySelectorAll<HTMLImageElement>(`${sel} img`), (img) => ({
        src: img.getAttribute('src') ?? '',
        loaded: img.complete && img.naturalWidth > 0,
      })),
    cell,
  ) as Promise<{ src: string; loaded: boolean }[]>;

beforeAll(async () => {
  program = await startProgram();
  const { browser, dataHome } = program;
  await closeResourceHub(browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  await xdotool('windowmove', '--sync', windowId, '0', '0');

  mine = path.join(dataHome, 'Mine');
  mkdirSync(mine, { recursive: true });
  psdFolder = path.join(dataHome, 'designs');
  mkdirSync(psdFolder);
  grantFolders(dataHome, [mine]);
  await browser.execute((folder: string) => localStorage.setItem('folioforge2.userLibrary', folder), mine);

  albumPath = path.join(dataHome, 'Psd.album');
  const spread = {
    id: 'sp_psd',
    templateId: '',
    margin: 0,
    imageIds: [],
    transforms: {},
    textEdits: {},
    addedTexts: [],
    typos: [],
  };
  writeFileSync(
    albumPath,
    JSON.stringify({
      version: 1,
      size: '30x30',
      imagePaths: [],
      spreads: [spread],
      settings: {},
    }),
  );
  await browser.$('button=Mở album').click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
  await browser.$('[data-testid=library-tab-mine]').click();
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential('layered PSD files brought into Mine in the window', () => {
  it('builds a layout from the groups of an uploaded PSD, lists it with its thumbnail and gives it to the spread', async () => {
    // A two-page spread: a background, two photos in the image group, a title in
    // the text group and an ornament in the element group.
    const psd = path.join(psdFolder, 'Bia cuoi.psd');
    writeFileSync(
      psd,
      solidLayersPsd(1200, 600, [
        { name: 'nen', top: 0, left: 0, bottom: 600, right: 1200, rgba: RED },
        {
          group: 'image',
          children: [
            {
              name: 'anh 1',
              top: 60,
              left: 60,
              bottom: 540,
              right: 540,
              rgba: GREY,
            },
            {
              name: 'anh 2',
              top: 60,
              left: 660,
              bottom: 300,
              right: 1140,
              rgba: GREY,
            },
          ],
        },
        {
          group: 'text',
          children: [
            {
              name: 'tieu de',
              top: 360,
              left: 700,
              bottom: 420,
              right: 1100,
              rgba: BLUE,
              text: 'Ngày cưới',
            },
          ],
        },
        {
          group: 'element',
          children: [
            {
              name: 'hoa',
              top: 450,
              left: 900,
              bottom: 530,
              right: 980,
              rgba: GREEN,
            },
          ],
        },
      ]),
    );
    await showMineCategory(SUB);
    await upload(psd);

    const cell = '[data-testid=layout-cell]';
    const pictures = await waitFor(
      () => cellPictures(cell),
      (p) => p.length === 1 && p[0].loaded,
      'the built layout is not listed with its thumbnail',
    );
    const built = readdirSync(path.join(mine, SUB)).filter((f) => f.endsWith('.json'));
    expect(built).toHaveLength(1);
    const stem = built[0].slice(0, -'.json'.length);
    expect(stem).toMatch(/^me-bia-cuoi-/);
    expect(pictures[0].src).toContain(`/${SUB}/${stem}.`);
    const layout = JSON.parse(readFileSync(path.join(mine, SUB, built[0]), 'utf8')) as {
      photoSlots: unknown[];
      texts: { content: string }[];
      elements: unknown[];
      source: string;
    };
    expect(layout.photoSlots).toHaveLength(2);
    expect(layout.texts.map((t) => t.content)).toEqual(['Ngày cưới']);
    expect(layout.elements).toHaveLength(1);
    expect(layout.source).toBe(psd);

    await program.browser.$(cell).click();
    await waitFor(
      savedSpread,
      (s) => s?.templateId === `me/${SUB}/${stem}`,
      'the spread was not saved with the layout',
    );
  });

  it('places the visible layers of a PSD from the element folder as elements of the spread, grouped', async () => {
    const psd = path.join(psdFolder, 'Hoa la.psd');
    writeFileSync(
      psd,
      solidLayersPsd(400, 400, [
        { name: 'la', top: 20, left: 20, bottom: 200, right: 200, rgba: GREEN },
        {
          name: 'nhap',
          top: 50,
          left: 50,
          bottom: 150,
          right: 150,
          rgba: GREY,
          hidden: true,
        },
        {
          name: 'hoa',
          top: 200,
          left: 200,
          bottom: 380,
          right: 380,
          rgba: RED,
        },
        {
          name: 'nu',
          top: 100,
          left: 250,
          bottom: 160,
          right: 310,
          rgba: BLUE,
        },
      ]),
    );
    const before = savedSpread()?.elements?.length ?? 0;
    await showMineCategory('element');
    await upload(psd);
    const cell = program.browser.$('[data-testid=element-cell]');
    await cell.waitForExist({ timeout: 15_000 });
    expect(existsSync(path.join(mine, 'element', 'Hoa la.psd'))).toBe(true);
    await cell.click();

    const layers = path.join(mine, 'element', '.layers');
    const spread = await waitFor<SavedSpread | undefined>(
      savedSpread,
      (s) => (s?.elements?.length ?? 0) === before + 3,
      'the PSD layers were not saved on the spread',
    );
    const placed = spread!.elements!.slice(before);
    for (const element of placed) expect(element.srcPath?.startsWith(layers)).toBe(true);
    expect(new Set(placed.map((e) => e.srcPath)).size).toBe(3);
    expect(spread!.groups).toEqual([
      expect.objectContaining({
        name: 'PSD · Hoa la',
        keys: placed.map((e) => `e${e.id}`),
      }),
    ]);
  });

  it("saves the spread into the layout category through the panel's save dialog, and the panel lists it there", async () => {
    const { browser } = program;
    await showMineCategory(SUB);
    await browser.$('.kho-actions').$('button=Lưu layout').click();
    const dialog = browser.$('[data-testid="save-to-mine"]');
    await dialog.waitForExist({ timeout: 5_000 });
    const name = browser.$('[data-testid="save-to-mine-name"]');
    await name.clearValue();
    await name.setValue('Trang doi');
    await browser.$('[data-testid="save-to-mine-run"]').click();
    await dialog.waitForExist({ timeout: 15_000, reverse: true });

    // Opened from the panel, the dialog saves into the category the panel shows.
    expect(existsSync(path.join(mine, SUB, 'Trang doi.kqmau'))).toBe(true);
    const pageCell = browser.$('[data-testid="mine-page-cell"]');
    await pageCell.waitForExist({ timeout: 15_000 });
    expect(await browser.$$('[data-testid="mine-page-cell"]').length).toBe(1);
    // The page's tooltips move a hovered cell's title aside while they show it.
    const title = await browser.execute(() => {
      const cell = document.querySelector<HTMLElement>('[data-testid="mine-page-cell"]')!;
      return cell.title || (cell.dataset.tip ?? '');
    });
    expect(title).toMatch(/^Trang doi — /);
    // The layout built from the PSD is listed beside it still.
    expect(await browser.$$('[data-testid="layout-cell"]').length).toBe(1);
  });
});
