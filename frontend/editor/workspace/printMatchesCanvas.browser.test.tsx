// The print renderer against the editor's canvas in WebKitGTK: small spreads
// shown in the real workspace and rendered by the export's own steps at the
// same size must give the same pixels, up to the JPEG encoding and the
// anti-aliasing of edges.
import Konva from 'konva';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AddedText, Rect, Spread } from '../../album/model';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import type { ImageMeta } from '../../shared/records';
import { testSpread } from '../../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { useTypos } from '../../library/libraryItems';
import { useLibrary } from '../../library/libraryStore';
import type { LayoutEntry } from '../../shared/layoutCommands';
import { pageExportServices } from '../../render/export/exportServices';
import { clearDisplayImages } from '../../shared/imageCache';
import { testRoot } from '../../shared/testRoot';
import { BLANK_TEMPLATE, type Template } from '../../templates';
import { registerLibraryTemplate } from '../../templates/registry';
import { SpreadWorkspace } from './SpreadWorkspace';
import type { LoadedTypo } from '../nodes/DecorNodes';
import { pictureUri } from '../nodes/testStage';

// A 10 x 10 cm album at 50.8 dpi: a spread of two pages is 400 x 200 pixels.
const SIZE = '10x10';
const DPI = 50.8;
const W = 400;
const H = 200;
const BG = '#f4f1ea';
const view = testRoot();
let host: MemoryHost;
let area: HTMLDivElement | null = null;

// Left half red, right half blue, so turns and fits show.
const PHOTO = pictureUri(60, 40, (ctx) => {
  ctx.fillStyle = '#e01010';
  ctx.fillRect(0, 0, 30, 40);
  ctx.fillStyle = '#1020e0';
  ctx.fillRect(30, 0, 30, 40);
});
const STAR = pictureUri(40, 40, (ctx) => {
  ctx.fillStyle = '#20a040';
  ctx.beginPath();
  ctx.arc(20, 20, 18, 0, 2 * Math.PI);
  ctx.fill();
});

// Recorded at full size, so the canvas shows no low-resolution badge on the small picture.
const photo = (id: string): ImageMeta =>
  ({
    id,
    path: `/p/${id}.png`,
    name: id,
    width: 6000,
    height: 4000,
    ratio: 1.5,
    capturedAt: '',
    thumb: '',
  }) as ImageMeta;
const IMAGES = [photo('p1'), photo('p2')];

// Registered, as a loaded library template is, so the spread's layer order knows its texts.
let fixtureCount = 0;
const template = (fields: Partial<Template>): Template =>
  registerLibraryTemplate({ ...BLANK_TEMPLATE, id: `fixture/${++fixtureCount}`, ratioWH: 2, ...fields });

const added = (id: string, fields: Partial<AddedText>): AddedText => ({
  id,
  content: 'Folio',
  font: '',
  color: '#202020',
  sizeFrac: 0.12,
  align: 'center',
  valign: 'top',
  tracking: 0,
  lineHeight: 1.12,
  caps: 'none',
  opacity: 1,
  rotDeg: 0,
  scaleX: 1,
  scaleY: 1,
  x: 0.1,
  y: 0.1,
  ...fields,
});

const TYPO: LoadedTypo = {
  id: 'kho/typo-1',
  ratioWH: 2,
  deco: STAR,
  texts: [{ x: 0.1, y: 0.55, w: 0.8, h: 0.4, content: 'Love', font: '', color: '#ffffff' }],
} as LoadedTypo;

beforeEach(() => {
  host = installMemoryHost();
  host.handle('get_display_image', () => PHOTO);
  host.handle('get_export_image', () => PHOTO);
  host.handle('read_layout_bg_path', ({ path }) => libraryPlates.get(path as string) ?? null);
  useLibrary.setState({ layouts: libraryEntries });
  clearDisplayImages();
  useTypos.setState({ typos: [{ category: '', preview: '', ...TYPO } as never] });
});
afterEach(() => {
  host.reset();
  area?.remove();
});

const stage = () => Konva.stages[Konva.stages.length - 1];

// An album of the one spread: the export reads its elements back from the album.
function openAlbumOf(spread: Spread) {
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: SIZE,
    bgColor: BG,
    images: IMAGES,
    spreads: [spread],
  });
}

// The editor's canvas: the album's spread in the program's own workspace.
async function showInWorkspace() {
  // The stage fits the area's width less its margins: 400 pixels, the print's size.
  area = document.createElement('div');
  area.style.cssText = 'position: relative; width: 456px; height: 596px';
  document.body.append(area);
  await view.render(<SpreadWorkspace />);
  area.append(view.container);
  view.container.style.cssText = 'position: absolute; inset: 0';
}

const BAND_ROWS = 16;
const bandHeights = (h: number) =>
  Array.from({ length: Math.ceil(h / BAND_ROWS) }, (_, k) => Math.min(BAND_ROWS, h - k * BAND_ROWS));

// The workspace's stage drawn at the print's size.
function screenPixels(): Uint8ClampedArray {
  const s = stage();
  const canvas = s.toCanvas({ pixelRatio: W / s.width() });
  return canvas.getContext('2d')!.getImageData(0, 0, W, H).data;
}

// The export's own steps: the spread prepared, then rendered as the export
// pipeline asks, its photos through the program's export images, in bands of
// a block row each (a print's bands are larger, this one's would be the whole).
async function printed(spread: Spread): Promise<Uint8ClampedArray> {
  openAlbumOf(spread);
  const prepared = await pageExportServices.prepareSpread(spread);
  const bands: Uint8ClampedArray[] = [];
  const out = await pageExportServices.render(
    {
      ...prepared,
      images: IMAGES,
      bgColor: BG,
      dpi: DPI,
      quality: 100,
      size: SIZE,
      bleedCm: 0,
      cropMarks: false,
      borderPt: 0,
      borderColor: '#ffffff',
      strict: false,
    },
    () => ({ rows: BAND_ROWS, take: (rgba) => bands.push(rgba) }),
  );
  expect([out.w, out.h]).toEqual([W, H]);
  expect(bands.map((b) => b.length / (W * 4))).toEqual(bandHeights(H));
  const rgba = new Uint8ClampedArray(W * H * 4);
  bands.forEach((b, k) => rgba.set(b, k * BAND_ROWS * W * 4));
  return rgba;
}

const channelGap = (a: Uint8ClampedArray, i: number, b: Uint8ClampedArray, j: number) =>
  Math.max(Math.abs(a[i] - b[j]), Math.abs(a[i + 1] - b[j + 1]), Math.abs(a[i + 2] - b[j + 2]));

// Whether some pixel of `b` at most two pixels from (x, y) comes within `far` of `a`'s pixel there.
function nearby(a: Uint8ClampedArray, b: Uint8ClampedArray, x: number, y: number, far: number): boolean {
  const i = (y * W + x) * 4;
  for (let yy = Math.max(0, y - 2); yy <= Math.min(H - 1, y + 2); yy++)
    for (let xx = Math.max(0, x - 2); xx <= Math.min(W - 1, x + 2); xx++)
      if (channelGap(a, i, b, (yy * W + xx) * 4) <= far) return true;
  return false;
}

// A pixel is far when either picture has a colour there that the other has
// nowhere within two pixels: the JPEG halves colour resolution and smears
// sharp colour edges, but a missing, extra or misplaced stroke has no match
// nearby. Also the mean difference at the same place.
function difference(a: Uint8ClampedArray, b: Uint8ClampedArray, far = 64) {
  let farCount = 0;
  let sum = 0;
  for (let y = 0; y < H; y++)
    for (let x = 0; x < W; x++) {
      const i = (y * W + x) * 4;
      sum += channelGap(a, i, b, i);
      if (!nearby(a, b, x, y, far) || !nearby(b, a, x, y, far)) farCount++;
    }
  return { farShare: farCount / (W * H), mean: sum / (W * H) };
}

// Pixels that are not the page colour, so a fixture that draws nothing cannot pass.
function inkShare(a: Uint8ClampedArray): number {
  let ink = 0;
  for (let i = 0; i < a.length; i += 4)
    if (Math.abs(a[i] - 0xf4) + Math.abs(a[i + 1] - 0xf1) + Math.abs(a[i + 2] - 0xea) > 60) ink++;
  return ink / (a.length / 4);
}

const HALF = { x: 0, y: 0, w: 0.5, h: 1, ratioWH: 1 };
const RIGHT = { x: 0.5, y: 0, w: 0.5, h: 1, ratioWH: 1 };
// A background plate with a dark word where its template text lies, and a
// foreground plate with an opaque band along the bottom.
const BG_PLATE = pictureUri(200, 100, (ctx) => {
  ctx.fillStyle = '#d8e8f8';
  ctx.fillRect(0, 0, 200, 100);
  ctx.fillStyle = '#102030';
  ctx.fillRect(120, 20, 50, 12);
});
const FG_PLATE = pictureUri(200, 100, (ctx) => {
  ctx.fillStyle = 'rgba(40,120,60,1)';
  ctx.fillRect(0, 80, 200, 20);
});

const fixtureList: { name: string; spread: Spread; tpl: Template }[] = [
  {
    name: 'photos turned, contained, framed apart and rotated',
    tpl: template({ slots: [HALF, RIGHT] }),
    spread: testSpread('s', {
      margin: 0.04,
      imageIds: ['p1', 'p2'],
      transforms: { 1: { zoom: 1, panX: 0, panY: 0, fit: 'contain', rot: 90, borderPt: 6, borderColor: '#ffffff' } },
      slotRects: { 0: { ...HALF, rotDeg: 10 } },
    }),
  },
  {
    name: 'plates with a photo under the foreground and a moved text over its patch',
    tpl: template({
      bg: BG_PLATE,
      fg: FG_PLATE,
      slots: [{ x: 0.05, y: 0.4, w: 0.4, h: 0.55, ratioWH: 1 }],
      texts: [{ x: 0.6, y: 0.2, w: 0.25, h: 0.12, content: 'Title', color: '#102030', fontSizeFrac: 0.1 }],
    }),
    spread: testSpread('s', { imageIds: ['p1'], textEdits: { 0: { dx: -0.05, dy: 0.3 } } }),
  },
  {
    name: 'a live template text, a plain and a vertical added text',
    tpl: template({
      texts: [{ x: 0.05, y: 0.05, w: 0.4, h: 0.2, content: 'Kalemo', color: '#203040' }],
    }),
    spread: testSpread('s', {
      addedTexts: [
        added('a1', { x: 0.05, y: 0.5, content: 'Plain words', align: 'left', color: '#802020' }),
        added('a2', { x: 0.7, y: 0.05, boxW: 0.1, content: 'Up', vertical: true, color: '#205080' }),
      ],
    }),
  },
  {
    name: 'rich runs and an arc',
    tpl: template({}),
    spread: testSpread('s', {
      addedTexts: [
        added('r', {
          x: 0.05,
          y: 0.1,
          content: 'Red blue',
          runs: [
            { text: 'Red ', color: '#c02020' },
            { text: 'blue', color: '#2030c0', sizeFrac: 0.16 },
          ],
        }),
        added('arc', { x: 0.5, y: 0.4, boxW: 0.4, content: 'Along an arc', warp: { style: 'arc', bend: 60 } }),
      ],
    }),
  },
  {
    name: 'a typo and a turned element',
    tpl: template({}),
    spread: testSpread('s', {
      typos: [{ id: 'y1', typoId: TYPO.id, x: 0.05, y: 0.1, w: 0.4, color: '#203080', editText: true }],
      elements: [{ id: 'e1', elementId: 'lib/star', src: STAR, x: 0.6, y: 0.2, w: 0.2, rotDeg: 30, opacity: 0.8 }],
    }),
  },
  {
    name: 'a multiply element and a screen text over a photo',
    tpl: template({ slots: [{ x: 0, y: 0, w: 1, h: 1, ratioWH: 2 }] }),
    spread: testSpread('s', {
      imageIds: ['p1'],
      elements: [{ id: 'e1', elementId: 'lib/star', src: STAR, x: 0.3, y: 0.1, w: 0.3 }],
      addedTexts: [added('a1', { x: 0.5, y: 0.5, color: '#40ff40', content: 'Glow' })],
      blend: { e1: 'multiply', aa1: 'screen' },
    }),
  },
  {
    name: 'a frame turned by its template',
    tpl: template({ slots: [{ x: 0.1, y: 0.15, w: 0.35, h: 0.7, ratioWH: 1, rotDeg: 14 }] }),
    spread: testSpread('s', { imageIds: ['p1'] }),
  },
  {
    name: 'photo effects: black and white, blur, grain, a fade, rounded corners and opacity',
    tpl: template({ slots: [HALF, RIGHT] }),
    spread: testSpread('s', {
      imageIds: ['p1', 'p2'],
      transforms: {
        0: {
          zoom: 1,
          panX: 0,
          panY: 0,
          bw: { on: true, red: 40, yellow: 0, green: 0, cyan: 0, blue: -20, magenta: 0 },
          blur: 0.2,
          radiusPt: 20,
        },
        1: { zoom: 1.4, panX: 0.5, panY: 0, gradient: { dir: 'right', start: 0.3, end: 0.9 }, opacity: 0.7 },
      },
    }),
  },
  {
    name: 'a letterboxed design of another shape, its plate fitted into the band',
    tpl: template({
      ratioWH: 3,
      bg: pictureUri(300, 100, (ctx) => {
        ctx.fillStyle = '#e8d8c8';
        ctx.fillRect(0, 0, 300, 100);
        ctx.fillStyle = '#603020';
        ctx.fillRect(200, 30, 60, 40);
      }),
      slots: [{ x: 0.05, y: 0.1, w: 0.4, h: 0.8, ratioWH: 1 }],
    }),
    spread: testSpread('s', { imageIds: ['p1'] }),
  },
  {
    name: 'a foreground plate with a hole the photo shows through',
    tpl: template({
      fg: pictureUri(200, 100, (ctx) => {
        ctx.fillStyle = '#304050';
        ctx.fillRect(0, 0, 200, 100);
        ctx.clearRect(30, 20, 60, 60);
      }),
      slots: [{ x: 0.1, y: 0.1, w: 0.4, h: 0.8, ratioWH: 1 }],
    }),
    spread: testSpread('s', { imageIds: ['p1'] }),
  },
];

// ---- Library layouts, whose print background is the very file their screen plate is read from ----

// A word as a plate carries it: a row of letter strokes in its box (plate pixels).
function paintWord(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, color: string) {
  ctx.fillStyle = color;
  const stroke = w / 9;
  for (let k = 0; k < 5; k++) ctx.fillRect(x + 2 * k * stroke, y + (k % 2) * 0.2 * h, stroke, h * (1 - (k % 2) * 0.2));
}
// A plate of 200 x 100 pixels (half the print's size): a ground colour, then words at text boxes (page fractions).
function plateWith(ground: string, words: readonly { box: Rect; color: string }[]): string {
  return pictureUri(200, 100, (ctx) => {
    ctx.fillStyle = ground;
    ctx.fillRect(0, 0, 200, 100);
    for (const { box, color } of words) paintWord(ctx, box.x * 200, box.y * 100, box.w * 200, box.h * 100, color);
  });
}
// A text's own picture: its word alone on a clear ground, the size of its box.
const wordPicture = (box: Rect, color: string) =>
  pictureUri(box.w * 200, box.h * 100, (ctx) => paintWord(ctx, 0, 0, box.w * 200, box.h * 100, color));
const CLEAR = 'rgba(0,0,0,0)';
const INK = '#1a2a50';
const T0 = { x: 0.55, y: 0.12, w: 0.3, h: 0.14 };
const T1 = { x: 0.55, y: 0.62, w: 0.3, h: 0.14 };
const layoutText = (box: Rect, content: string): Template['texts'][number] => ({
  ...box,
  content,
  color: INK,
  fontSizeFrac: 0.1,
});
const pictured = (box: Rect, content: string): Template['texts'][number] => ({
  ...layoutText(box, content),
  img: box,
  imgSrc: wordPicture(box, INK),
});

const LEFT_PHOTO = { x: 0.05, y: 0.1, w: 0.4, h: 0.8, ratioWH: 1 };
// The background plate of each library layout, by the path the library lists it under.
const libraryPlates = new Map<string, string>();
const libraryEntries: LayoutEntry[] = [];
const libraryTemplate = (id: string, fields: Partial<Template>): Template => {
  const bgPath = `/library/${id}.bg.jpg`;
  libraryPlates.set(bgPath, fields.bg!);
  libraryEntries.push({
    id,
    category: '',
    name: id,
    jsonPath: `/library/${id}.json`,
    thumbPath: null,
    bgPath,
    fgPath: null,
    slotCount: fields.slots?.length ?? 0,
    added: null,
    ratioWH: 2,
    sourcePath: null,
  });
  return registerLibraryTemplate({ ...BLANK_TEMPLATE, id, ratioWH: 2, ...fields });
};

const libraryFixtures: { name: string; spread: Spread; tpl: Template }[] = [
  {
    name: 'a pack layout whose texts are baked, one moved',
    tpl: libraryTemplate('pack/baked', {
      bg: plateWith('#e6dcc8', [
        { box: T0, color: INK },
        { box: T1, color: INK },
      ]),
      bgHasText: true,
      slots: [LEFT_PHOTO],
      texts: [pictured(T0, 'Summer'), pictured(T1, 'Lake')],
    }),
    spread: testSpread('s', { imageIds: ['p1'], textEdits: { 1: { dx: -0.05, dy: 0.18 } } }),
  },
  {
    name: 'a layout of Mine built from a PSD, one text moved and one hidden',
    tpl: libraryTemplate('me/layout-30x30/psd', {
      bg: plateWith('#d4e4d0', []),
      bgHasText: false,
      textFg: plateWith(CLEAR, [
        { box: T0, color: INK },
        { box: T1, color: INK },
      ]),
      slots: [LEFT_PHOTO],
      texts: [pictured(T0, 'Summer'), pictured(T1, 'Lake')],
    }),
    spread: testSpread('s', { imageIds: ['p1'], textEdits: { 0: { dx: 0.02, dy: 0.25 } }, hidden: ['t1'] }),
  },
  {
    name: 'a store layout, one text retyped over its patch and one left in its plate',
    tpl: libraryTemplate('kho/layout/store', {
      source: 'kalemo',
      bg: plateWith('#f0e0e8', [
        { box: T0, color: INK },
        { box: T1, color: INK },
      ]),
      fg: FG_PLATE,
      slots: [LEFT_PHOTO],
      texts: [layoutText(T0, 'Summer'), layoutText(T1, 'Lake')],
    }),
    spread: testSpread('s', { imageIds: ['p1'], textEdits: { 0: { content: 'Winter' } } }),
  },
];

const fixtures = [...fixtureList, ...libraryFixtures].map((f) => ({
  ...f,
  spread: { ...f.spread, templateId: f.tpl.id },
}));

describe('the printed spread against the workspace', () => {
  it.each(fixtures)('matches for $name', async ({ spread }) => {
    const print = await printed(spread);
    expect(inkShare(print)).toBeGreaterThan(0.005);
    await showInWorkspace();
    await vi.waitFor(
      () => {
        const d = difference(print, screenPixels());
        expect(d.farShare).toBeLessThan(0.0005);
        expect(d.mean).toBeLessThan(4);
      },
      { timeout: 8000, interval: 50 },
    );
  });

  it('tells a text moved out of place from one left in place', async () => {
    // The comparison itself must see a text in the wrong place.
    const { spread } = fixtures[2];
    const print = await printed(spread);
    const moved = { ...spread, addedTexts: spread.addedTexts.map((a) => ({ ...a, y: a.y + 0.05 })) };
    openAlbumOf(moved);
    await showInWorkspace();
    // Drawn: the page colour and the texts' ink are both there.
    await vi.waitFor(() => expect(inkShare(screenPixels())).toBeGreaterThan(0.005), { timeout: 8000 });
    await act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));
    expect(difference(print, screenPixels()).farShare).toBeGreaterThan(0.0005);
  });
});
