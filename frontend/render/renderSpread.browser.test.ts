import Konva from 'konva';
import { describe, expect, it, vi } from 'vitest';
import type { Spread } from '../album/model';
import type { ImageMeta } from '../shared/records';
import { blankSpread } from '../album/spreads';
import { useElements, useTypos } from '../library/libraryItems';
import { installMemoryHost } from '../host/memory';
import { useLibrary } from '../library/libraryStore';
import { testLayout } from '../library/testLayouts';
import { BLANK_TEMPLATE, type Template } from '../templates';
import { canvasSizeProblem } from './canvasLimits';
import { renderSpread, renderSpreadBands, renderSpreadPixels, type RenderSpreadInput } from './renderSpread';
import { registerLibraryTemplate } from '../templates/registry';
import { renderSpreadImage, renderThumbnail } from './spreadImage';

// A 10 x 10 cm album: a spread of two pages is 20 x 10 cm, at 25.4 dpi 200 x 100 pixels.
const SIZE = '10x10';
const DPI = 25.4;
const RED = [255, 0, 0];
const GREEN = [0, 200, 0];
const WHITE = [255, 255, 255];
const FULL_FRAME = { x: 0, y: 0, w: 1, h: 1, ratioWH: 2 };

function solid(w: number, h: number, color: string): string {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = color;
  ctx.fillRect(0, 0, w, h);
  return canvas.toDataURL('image/png');
}

// A solid picture with one filled rectangle on it.
function pictureOf(
  w: number,
  h: number,
  color: string,
  mark: { x: number; y: number; w: number; h: number; color: string },
) {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = color;
  ctx.fillRect(0, 0, w, h);
  ctx.fillStyle = mark.color;
  ctx.fillRect(mark.x, mark.y, mark.w, mark.h);
  return canvas.toDataURL('image/png');
}

const photo = (id: string, path: string): ImageMeta =>
  ({ id, path, name: id, width: 50, height: 50, ratio: 1, capturedAt: '', thumb: '' }) as ImageMeta;

const template = (fields: Partial<Template>): Template => ({ ...BLANK_TEMPLATE, id: 'fixture', ratioWH: 2, ...fields });

const spreadWith = (fields: Partial<Spread>): Spread => ({ ...blankSpread(), ...fields });

// Every photo path is drawn as a red square; "missing/..." paths fail.
const redPhotos = async (path: string) => {
  if (path.startsWith('missing/')) throw new Error('gone');
  return solid(50, 50, '#ff0000');
};

async function render(input: Partial<RenderSpreadInput>) {
  const result = await renderSpread({
    spread: spreadWith({}),
    template: template({}),
    images: [],
    bgColor: '#ffffff',
    dpi: DPI,
    quality: 95,
    size: SIZE,
    imageSource: redPhotos,
    strict: true,
    ...input,
  });
  const image = new Image();
  image.src = result.dataUrl;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(image, 0, 0);
  // Read back once: a read of one pixel costs as much as a read of them all, and the text
  // checks count thousands.
  const { data } = ctx.getImageData(0, 0, canvas.width, canvas.height);
  const pixel = (x: number, y: number) => {
    const at = (y * canvas.width + x) * 4;
    return Array.from(data.subarray(at, at + 3));
  };
  return { ...result, pixel };
}

// JPEG moves colours a little; a wrong layer moves them a lot.
const near = (actual: number[], expected: number[]) => actual.every((v, i) => Math.abs(v - expected[i]) <= 40);

describe('renderSpread', () => {
  it('letterboxes a contained photo in its frame on the page colour', async () => {
    const out = await render({
      spread: spreadWith({ imageIds: ['p'], transforms: { 0: { fit: 'contain' } } }),
      template: template({ slots: [FULL_FRAME] }),
      images: [photo('p', 'a.jpg')],
    });
    expect([out.w, out.h]).toEqual([200, 100]);
    const samples = [25, 60, 140, 175].map((x) => out.pixel(x, 50));
    expect(samples.map((c) => near(c, RED))).toEqual([false, true, true, false]);
    expect(near(samples[0], WHITE)).toBe(true);
  });

  it('turns a frame by its rotation about its centre', async () => {
    const tilted = await render({
      spread: spreadWith({ imageIds: ['p'], slotRects: { 0: { x: 0.25, y: 0.25, w: 0.5, h: 0.5, rotDeg: 45 } } }),
      template: template({ slots: [FULL_FRAME] }),
      images: [photo('p', 'a.jpg')],
    });
    // Above the unturned frame but inside the turned one, and a corner of it that the turn leaves.
    expect(near(tilted.pixel(100, 20), RED)).toBe(true);
    expect(near(tilted.pixel(60, 70), WHITE)).toBe(true);
    expect(near(tilted.pixel(100, 50), RED)).toBe(true);
  });

  it('cuts a hidden text out of its text plate', async () => {
    const out = await render({
      spread: spreadWith({ hidden: ['t0'] }),
      template: template({
        textBg: solid(200, 100, 'rgb(0,200,0)'),
        texts: [{ x: 0.4, y: 0.4, w: 0.2, h: 0.2, content: 'Title' }],
      }),
    });
    expect(near(out.pixel(100, 50), WHITE)).toBe(true);
    expect(near(out.pixel(20, 20), GREEN)).toBe(true);
  });

  it.each([
    ['cuts it out of a foreground plate that is clear around it', null, WHITE],
    ['covers it in the colour of a foreground plate that is opaque around it', '#ffff00', [255, 255, 0]],
  ])('hides a hidden text baked into the foreground plate: %s', async (_, ground, seen) => {
    // The plate's ink of the text: a blue bar inside the text's looser box.
    const canvas = document.createElement('canvas');
    canvas.width = 200;
    canvas.height = 100;
    const ctx = canvas.getContext('2d')!;
    if (ground) {
      ctx.fillStyle = ground;
      ctx.fillRect(0, 0, 200, 100);
    }
    ctx.fillStyle = '#0000ff';
    ctx.fillRect(90, 45, 20, 10);
    const baked = template({
      fg: canvas.toDataURL('image/png'),
      texts: [{ x: 0.4, y: 0.4, w: 0.2, h: 0.2, content: '' }],
    });
    const shown = await render({ template: baked });
    expect(near(shown.pixel(100, 50), [0, 0, 255])).toBe(true);
    const hidden = await render({ spread: spreadWith({ hidden: ['t0'] }), template: baked });
    expect(near(hidden.pixel(100, 50), seen)).toBe(true);
  });

  it('puts a hi-res background into the band of a template of another shape', async () => {
    // A square design on a spread twice as wide as high keeps the middle half.
    const out = await render({
      template: template({ ratioWH: 1, bg: solid(100, 100, '#00c800') }),
      hiresBg: solid(400, 400, '#ff0000'),
    });
    expect([20, 100, 180].map((x) => near(out.pixel(x, 50), RED))).toEqual([false, true, false]);
    expect(near(out.pixel(20, 50), WHITE)).toBe(true);
  });

  it('draws a picture element where it is placed, scaled and turned', async () => {
    // 0.2 of the width with a ratio of 2: 40 x 20 pixels from (20, 10), then doubled across and turned a quarter.
    const element = { id: 'x', elementId: 'lib', x: 0.1, y: 0.1, w: 0.2, ratioWH: 2, src: solid(8, 4, '#ff0000') };
    const plain = await render({ spread: spreadWith({ elements: [element] }) });
    expect([plain.pixel(40, 20), plain.pixel(70, 20)].map((c) => near(c, RED))).toEqual([true, false]);
    const turned = await render({ spread: spreadWith({ elements: [{ ...element, scaleX: 2, rotDeg: 90 }] }) });
    // Turned clockwise about its corner (20, 10): it now runs down from there, 20 wide and 80 long.
    expect([turned.pixel(10, 60), turned.pixel(40, 20)].map((c) => near(c, RED))).toEqual([true, false]);
  });

  it('draws an element placed from a pack from its file, which no view has read before', async () => {
    const host = installMemoryHost();
    host.handle('read_element_image', ({ path }) => (path === '/pack/hoa.png' ? solid(4, 4, '#ff0000') : null));
    useElements
      .getState()
      .setElements([{ id: 'pack/hoa', category: 'hoa', name: 'hoa', ratioWH: 1, path: '/pack/hoa.png', isPsd: false }]);
    try {
      const placed = { id: 'x', elementId: 'pack/hoa', x: 0.1, y: 0.1, w: 0.2 };
      const out = await render({ spread: spreadWith({ elements: [placed] }) });
      expect([out.pixel(40, 40), out.pixel(100, 50)].map((c) => near(c, RED))).toEqual([true, false]);
    } finally {
      useElements.getState().setElements([]);
    }
  });

  it('names every element, typo and plate whose picture does not load, and only those', async () => {
    const host = installMemoryHost();
    host.handle('read_element_image', ({ path }) => (path === '/pack/hoa.png' ? solid(4, 4, '#ff0000') : null));
    useElements.getState().setElements([
      { id: 'pack/hoa', category: 'hoa', name: 'hoa', ratioWH: 1, path: '/pack/hoa.png', isPsd: false },
      { id: 'pack/la', category: 'hoa', name: 'la', ratioWH: 1, path: '/pack/la.png', isPsd: false },
    ]);
    useTypos.setState({
      typos: [{ id: 'kho/tim', category: '', preview: '', ratioWH: 2, texts: [], decoPath: '/typo/tim.png' } as never],
    });
    const broken = 'data:image/png;base64,AAAA';
    const missing = vi.fn();
    try {
      await render({
        spread: spreadWith({
          elements: [
            { id: 'a', elementId: 'pack/hoa', x: 0.1, y: 0.1, w: 0.2 },
            { id: 'b', elementId: 'pack/la', x: 0.5, y: 0.1, w: 0.2 },
            { id: 'c', elementId: 'mine/file', srcPath: '/mine/gone.png', x: 0.5, y: 0.5, w: 0.2 },
          ],
          typos: [{ id: 'y', typoId: 'kho/tim', x: 0.1, y: 0.5, w: 0.3, color: null }],
        }),
        template: template({ id: 'Wedding/rose', bg: solid(200, 100, '#ffffff'), fg: broken }),
        onMissingArt: missing,
      });
      expect(missing.mock.calls.map(([what]) => what).sort()).toEqual([
        '/mine/gone.png',
        '/pack/la.png',
        '/typo/tim.png',
        'rose.fg.png',
      ]);
    } finally {
      useElements.getState().setElements([]);
      useTypos.setState({ typos: [] });
    }
  });

  it('covers the page with a background photo in place of the background plate', async () => {
    const out = await render({
      spread: spreadWith({ bgImageId: 'b' }),
      template: template({ bg: solid(200, 100, 'rgb(0,200,0)') }),
      images: [photo('b', 'back.jpg')],
    });
    expect([5, 100, 195].map((x) => near(out.pixel(x, 50), RED))).toEqual([true, true, true]);
  });

  it('multiplies a layer whose blend says so onto what lies under it', async () => {
    // A grey element multiplied onto a red photo darkens it and stays red.
    const out = await render({
      spread: spreadWith({
        imageIds: ['p'],
        elements: [{ id: 'g', elementId: 'lib', x: 0, y: 0, w: 1, ratioWH: 2, src: solid(4, 2, '#808080') }],
        blend: { eg: 'multiply' },
      }),
      template: template({ slots: [FULL_FRAME] }),
      images: [photo('p', 'a.jpg')],
    });
    expect(near(out.pixel(100, 50), [128, 0, 0])).toBe(true);
  });

  it('draws crop marks in the bleed at the trim corners', async () => {
    // 2 cm of bleed at 25.4 dpi is 20 pixels; the marks run 4 to 20 pixels out.
    const out = await render({ bleedCm: 2, cropMarks: true });
    expect([out.w, out.h]).toEqual([240, 140]);
    const dark = (c: number[]) => c[0] < 200;
    expect([out.pixel(8, 20), out.pixel(20, 8), out.pixel(8, 8), out.pixel(232, 120)].map(dark)).toEqual([
      true,
      true,
      false,
      true,
    ]);
  });

  it('fails with the path of a photo that cannot be loaded', async () => {
    const missing: string[] = [];
    await expect(
      render({
        spread: spreadWith({ imageIds: ['p'] }),
        template: template({ slots: [FULL_FRAME] }),
        images: [photo('p', 'missing/beach.jpg')],
        onMissing: (what) => missing.push(what),
      }),
    ).rejects.toThrow('missing/beach.jpg');
    expect(missing).toEqual(['missing/beach.jpg']);
  });

  it('refuses a spread past the canvas limit with the size in the message', async () => {
    // 3000 dpi on a 20 x 10 cm spread: 23622 x 11811 pixels.
    await expect(render({ dpi: 3000 })).rejects.toThrow(canvasSizeProblem(23622, 11811)!);
  });
});

// A template the album can find, so the spread's layer order holds its texts.
const registered = (fields: Partial<Template>) =>
  registerLibraryTemplate(template({ id: `fixture/${fields.name}`, ...fields }));

// Pixels of a region darker than the threshold on every channel.
function darkCount(out: { pixel: (x: number, y: number) => number[] }, x0: number, y0: number, x1: number, y1: number) {
  let n = 0;
  for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) if (out.pixel(x, y).every((v) => v < 110)) n++;
  return n;
}

describe('renderSpread texts', () => {
  // A page of 20 x 10 cm at 50.8 dpi: 400 x 200 pixels, large enough for legible text.
  const TEXT_DPI = 50.8;
  const TEXT = { x: 0.1, y: 0.1, w: 0.3, h: 0.2, content: 'Words', color: '#000000', fontSizeFrac: 0.15 };

  it('draws a moved template text live and hides its old place under a patch of the plate', async () => {
    const tpl = registered({
      name: 'patch',
      bg: pictureOf(200, 100, '#a0c0e0', { x: 22, y: 12, w: 56, h: 16, color: '#000000' }),
      texts: [TEXT],
    });
    const out = await render({
      spread: spreadWith({ templateId: tpl.id, textEdits: { 0: { dy: 0.5 } } }),
      template: tpl,
      dpi: TEXT_DPI,
    });
    expect(near(out.pixel(100, 40), [160, 192, 224])).toBe(true); // the baked word is covered
    expect(darkCount(out, 40, 120, 160, 160)).toBeGreaterThan(30); // the word at its new place
    expect(darkCount(out, 40, 20, 160, 60)).toBe(0);
  });

  it("draws a template text's own picture at its edited place, tinted by the edited colour", async () => {
    const tpl = registered({
      name: 'baked',
      bg: solid(200, 100, '#ffffff'),
      texts: [{ ...TEXT, img: { x: 0.1, y: 0.1, w: 0.3, h: 0.2 }, imgSrc: solid(30, 20, '#000000') }],
    });
    const edit = { dx: 0.5, color: '#ff0000' };
    const out = await render({
      spread: spreadWith({ templateId: tpl.id, textEdits: { 0: edit } }),
      template: tpl,
      dpi: TEXT_DPI,
    });
    expect(near(out.pixel(300, 40), RED)).toBe(true);
    expect(near(out.pixel(100, 40), WHITE)).toBe(true);
  });

  it('leaves the text plates out over a hi-res background without texts and sets the texts live', async () => {
    const tpl = registered({
      name: 'hires',
      bgHasText: false,
      textFg: solid(200, 100, '#00c800'),
      texts: [TEXT],
    });
    const out = await render({
      spread: spreadWith({ templateId: tpl.id }),
      template: tpl,
      dpi: TEXT_DPI,
      hiresBg: solid(200, 100, '#ffffff'),
    });
    expect(near(out.pixel(300, 150), WHITE)).toBe(true);
    expect(darkCount(out, 40, 20, 160, 60)).toBeGreaterThan(30);
  });

  it('keeps the text plates over a hi-res background that may show the texts, and types none again', async () => {
    // The background's own word is a small block at the left of the text's box; the rest of the box stays clear.
    const bg = pictureOf(200, 100, '#ffffff', { x: 22, y: 12, w: 10, h: 16, color: '#000000' });
    const textFg = pictureOf(200, 100, 'rgba(0,0,0,0)', { x: 0, y: 80, w: 200, h: 20, color: '#00c800' });
    const tpl = registered({ name: 'hires-plate', bg, textFg, texts: [TEXT] });
    const out = await render({ spread: spreadWith({ templateId: tpl.id }), template: tpl, dpi: TEXT_DPI, hiresBg: bg });
    expect(near(out.pixel(300, 190), [0, 200, 0])).toBe(true);
    expect(darkCount(out, 70, 20, 160, 60)).toBe(0);
  });

  it('draws an added text and a typo from the typo library', async () => {
    const typo = { id: 'kho/t', category: '', preview: '', ratioWH: 2, texts: [], deco: solid(20, 10, '#0000ff') };
    useTypos.setState({ typos: [typo as never] });
    const spread = spreadWith({
      addedTexts: [
        {
          id: 'a',
          content: 'Hello',
          font: '',
          color: '#000000',
          sizeFrac: 0.15,
          align: 'left',
          valign: 'top',
          tracking: 0,
          lineHeight: 1.12,
          caps: 'none',
          opacity: 1,
          rotDeg: 0,
          scaleX: 1,
          scaleY: 1,
          x: 0.05,
          y: 0.6,
        },
      ],
      typos: [{ id: 'y', typoId: 'kho/t', x: 0.6, y: 0.1, w: 0.3, color: null }],
    });
    const out = await render({ spread, dpi: TEXT_DPI });
    expect(darkCount(out, 20, 120, 200, 160)).toBeGreaterThan(30);
    expect(near(out.pixel(300, 50), [0, 0, 255])).toBe(true);
  });
});

describe('thumbnails', () => {
  it('draws a library layout with the background plate its scan did not read', async () => {
    const host = installMemoryHost();
    host.handle('read_layout_bg_path', ({ path }) =>
      path === '/pack/cuoi/nen.bg.jpg' ? solid(40, 20, '#00c800') : null,
    );
    const id = 'cuoi/nen';
    useLibrary.getState().setLayouts([testLayout(id, { bgPath: '/pack/cuoi/nen.bg.jpg' })]);
    registerLibraryTemplate({ ...template({ id }), source: 'kalemo' });
    try {
      const url = await renderThumbnail(spreadWith({ templateId: id }), {
        images: [],
        bgColor: '#ffffff',
        size: SIZE,
        singlePage: false,
        borderPt: 0,
        borderColor: '#ffffff',
        width: 200,
      });
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = [image.naturalWidth, image.naturalHeight];
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(image, 0, 0);
      const middle = Array.from(ctx.getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data.slice(0, 3));
      expect(near(middle, GREEN)).toBe(true);
    } finally {
      useLibrary.getState().setLayouts([]);
    }
  });

  it('puts numbered stand-ins in frames without a photo and leaves a frame whose photo is gone empty', async () => {
    const missing: string[] = [];
    const out = await render({
      spread: spreadWith({ imageIds: ['', 'ghost'] }),
      template: template({
        slots: [
          { x: 0, y: 0, w: 0.5, h: 1, ratioWH: 1 },
          { x: 0.5, y: 0, w: 0.5, h: 1, ratioWH: 1 },
        ],
      }),
      placeholders: true,
      strict: false,
      onMissing: (what) => missing.push(what),
    });
    expect(near(out.pixel(10, 10), [0xec, 0xea, 0xf2])).toBe(true);
    expect(near(out.pixel(190, 10), WHITE)).toBe(true);
    expect(missing).toEqual([]);
  });

  it("encodes a 30 x 30 thumbnail at its width from the photos' own thumbnails", async () => {
    const tpl = registered({ name: 'thumb', slots: [FULL_FRAME] });
    const images = [{ ...photo('p', 'a.jpg'), thumb: solid(32, 16, '#ff0000') }];
    const url = await renderThumbnail(spreadWith({ templateId: tpl.id, imageIds: ['p'] }), {
      images,
      bgColor: '#ffffff',
      size: '30x30',
      borderPt: 0,
      borderColor: '#ffffff',
      width: 480,
      singlePage: false,
    });
    const image = new Image();
    image.src = url;
    await image.decode();
    expect([image.naturalWidth, image.naturalHeight]).toEqual([480, 240]);
    const canvas = document.createElement('canvas');
    canvas.width = 480;
    canvas.height = 240;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(image, 0, 0);
    expect(near(Array.from(ctx.getImageData(240, 120, 1, 1).data.slice(0, 3)), RED)).toBe(true);
  });
});

describe('renderSpreadImage', () => {
  it('draws near the wanted width, never below the preview floor', async () => {
    // A 30 x 30 spread asked 1280 wide would be 54 dpi; the floor of 72 dpi gives 1701 pixels.
    const wide = await renderSpreadImage(spreadWith({}), {
      images: [],
      bgColor: '#336699',
      size: '30x30',
      borderPt: 0,
      borderColor: '#ffffff',
      targetW: 1280,
    });
    expect([wide.w, wide.h]).toEqual([1701, 850]);
    const small = await renderSpreadImage(spreadWith({}), {
      images: [],
      bgColor: '#336699',
      size: '10x10',
      borderPt: 0,
      borderColor: '#ffffff',
      targetW: 1000,
    });
    expect([small.w, small.h]).toEqual([1000, 500]);
    expect(small.dataUrl.startsWith('data:image/jpeg;base64,')).toBe(true);
  });
});

describe('renderSpreadPixels', () => {
  const base = (input: Partial<RenderSpreadInput>): RenderSpreadInput => ({
    spread: spreadWith({}),
    template: template({}),
    images: [],
    bgColor: '#ffffff',
    dpi: DPI,
    quality: 95,
    size: SIZE,
    imageSource: redPhotos,
    strict: true,
    ...input,
  });
  const big = (id: string, path: string, width: number, height: number): ImageMeta => ({
    ...photo(id, path),
    width,
    height,
  });
  const twoFrames = template({
    slots: [
      { x: 0, y: 0, w: 0.5, h: 1, ratioWH: 1 },
      { x: 0.5, y: 0, w: 0.5, h: 1, ratioWH: 1 },
    ],
  });

  it('gives the pixels the JPEG is encoded from, with the bleed per side', async () => {
    const input = base({
      spread: spreadWith({ imageIds: ['p'], transforms: { 0: { fit: 'contain' } } }),
      template: template({ slots: [FULL_FRAME] }),
      images: [photo('p', 'a.jpg')],
      bleedCm: 0.254,
    });
    const out = await renderSpreadPixels(input);
    // 0.1 inch of bleed at 25.4 dpi is 3 pixels a side (rounded from 2.54).
    expect([out.w, out.h, out.bleedPx]).toEqual([206, 106, 3]);
    expect(out.rgba.length).toBe(206 * 106 * 4);
    const pixel = (x: number, y: number) => Array.from(out.rgba.slice((y * out.w + x) * 4, (y * out.w + x) * 4 + 3));
    const jpeg = await render(input);
    for (const x of [25, 60, 103, 140, 180]) expect(near(pixel(x, 53), jpeg.pixel(x, 53))).toBe(true);
    expect(near(pixel(103, 53), RED)).toBe(true);
  });

  // Photos that are not flat, one through a black-and-white cache, an element multiplied
  // over them, crop marks in the bleed: drawn in bands of a block row each, odd ones and
  // one row, the joined bands are the very pixels of one draw.
  it.each([16, 7, 1])('draws in bands of %i rows exactly as in one', async (rows) => {
    const input = base({
      spread: spreadWith({
        imageIds: ['a', 'b'],
        transforms: { 0: { zoom: 1.7, bw: { on: true } }, 1: { zoom: 1.3 } },
        elements: [{ id: 'g', elementId: 'lib', x: 0.3, y: 0.2, w: 0.4, ratioWH: 2, src: solid(4, 2, '#808080') }],
        blend: { eg: 'multiply' },
      }),
      template: twoFrames,
      images: [photo('a', 'a.jpg'), photo('b', 'b.jpg')],
      imageSource: async () => pictureOf(50, 50, '#3060c0', { x: 7, y: 11, w: 23, h: 17, color: '#f0a020' }),
      bleedCm: 2,
      cropMarks: true,
    });
    const whole = await renderSpreadPixels(input);
    const banded = await renderSpreadPixels(input, rows);
    expect([banded.w, banded.h]).toEqual([whole.w, whole.h]);
    let differing = 0;
    for (let i = 0; i < whole.rgba.length; i++) if (whole.rgba[i] !== banded.rgba[i]) differing++;
    expect(differing).toBe(0);
  });

  it('draws in each band only the photos that cross it', async () => {
    // A frame along the top and one along the bottom, 40 rows apart: each half of the page shows one.
    const drawn: number[] = [];
    const drawImage = CanvasRenderingContext2D.prototype.drawImage;
    const spy = vi.spyOn(CanvasRenderingContext2D.prototype, 'drawImage').mockImplementation(function (
      this: CanvasRenderingContext2D,
      ...args: unknown[]
    ) {
      if (args[0] instanceof HTMLImageElement) drawn[drawn.length - 1]!++;
      return (drawImage as (...a: unknown[]) => void).apply(this, args);
    });
    try {
      await renderSpreadBands(
        base({
          spread: spreadWith({ imageIds: ['a', 'b'] }),
          template: template({
            slots: [
              { x: 0, y: 0, w: 1, h: 0.3, ratioWH: 6.7 },
              { x: 0, y: 0.7, w: 1, h: 0.3, ratioWH: 6.7 },
            ],
          }),
          images: [photo('a', 'a.jpg'), photo('b', 'b.jpg')],
        }),
        () => {
          drawn.push(0);
          return { rows: 50, take: () => drawn.push(0) };
        },
      );
    } finally {
      spy.mockRestore();
    }
    // Counted from the sink's opening to the first band, then from band to band.
    expect(drawn.slice(0, 2)).toEqual([1, 1]);
  });

  it('lets the page take its input between bands', async () => {
    // A task queued while the first band is handed over runs before the next band is drawn.
    const seen: string[] = [];
    await renderSpreadBands(base({ spread: spreadWith({ imageIds: ['p'] }), images: [photo('p', 'a.jpg')] }), () => ({
      rows: 40,
      take: () => {
        if (!seen.length) setTimeout(() => seen.push('task'), 0);
        seen.push('band');
      },
    }));
    expect(seen).toEqual(['band', 'task', 'band', 'band']);
  });

  it('asks each photo at its drawn size, never above its own pixels, once per path', async () => {
    const asked: string[] = [];
    const source = async (path: string, maxPx: number) => {
      asked.push(`${path} ${maxPx}`);
      return solid(40, 30, '#ff0000');
    };
    await renderSpreadPixels(
      base({
        spread: spreadWith({ imageIds: ['a', 'b'], transforms: { 1: { zoom: 2 } } }),
        template: twoFrames,
        // Frames of 100 x 100 pixels: a 4:3 photo covers one at 133 x 100, zoomed twice at 267 x 200.
        images: [big('a', 'a.jpg', 4000, 3000), big('b', 'b.jpg', 4000, 3000)],
        imageSource: source,
      }),
    );
    await renderSpreadPixels(
      base({
        spread: spreadWith({ imageIds: ['s', 's'] }),
        template: twoFrames,
        images: [big('s', 'small.jpg', 80, 60)],
        imageSource: source,
      }),
    );
    expect(asked).toEqual(['a.jpg 134', 'b.jpg 267', 'small.jpg 80']);
  });

  it('draws the spread once, however the photos arrive', async () => {
    // Draws of a layer with something on it, and requests for one on the next animation frame
    // (which a hidden test page may never give): an empty layer costs nothing.
    const drawn: string[] = [];
    const drawScene = Konva.Layer.prototype.drawScene;
    const batchDraw = Konva.Layer.prototype.batchDraw;
    const spies = [
      vi.spyOn(Konva.Layer.prototype, 'drawScene').mockImplementation(function (
        this: Konva.Layer,
        ...args: Parameters<Konva.Layer['drawScene']>
      ) {
        if (this.getChildren().length) drawn.push('draw');
        return drawScene.apply(this, args);
      }),
      vi.spyOn(Konva.Layer.prototype, 'batchDraw').mockImplementation(function (this: Konva.Layer) {
        if (this.getChildren().length) drawn.push('request');
        return batchDraw.apply(this);
      }),
    ];
    try {
      let n = 0;
      const slow = async () => {
        await new Promise((r) => setTimeout(r, 60 * ++n));
        return solid(50, 50, '#ff0000');
      };
      const input = base({
        spread: spreadWith({ imageIds: ['a', 'b', 'c'] }),
        template: template({ slots: [...twoFrames.slots, { x: 0.25, y: 0.25, w: 0.5, h: 0.5, ratioWH: 2 }] }),
        images: [photo('a', 'a.jpg'), photo('b', 'b.jpg'), photo('c', 'c.jpg')],
        imageSource: slow,
      });
      for (const draw of [renderSpreadPixels, renderSpread]) {
        drawn.length = 0;
        n = 0;
        await draw(input);
        // A draw still waiting for an animation frame would come in this time.
        await new Promise((r) => setTimeout(r, 100));
        expect(drawn).toEqual(['draw']);
      }
    } finally {
      for (const spy of spies) spy.mockRestore();
    }
  });

  it('refuses a spread whose cached layer is past the canvas limit, naming its size', async () => {
    // A black-and-white photo is drawn through a cache at its zoomed size: 800 x 800 pixels
    // zoomed 400 times is far past what a canvas holds, and would vanish from the print.
    const input = base({
      spread: spreadWith({ imageIds: ['p'], transforms: { 0: { zoom: 400, bw: { on: true } } } }),
      template: template({ slots: [FULL_FRAME] }),
      images: [photo('p', 'a.jpg')],
    });
    await expect(renderSpreadPixels(input)).rejects.toThrow(/^Một lớp của spread quá lớn để vẽ: \d+ × \d+ điểm ảnh/);
  });
});
