// Draws one spread off screen at any resolution and encodes it as a JPEG.
// It walks the same paint plan as the editor's canvas, so print and screen
// stack the background, plates, holes and layers the same way.
import Konva from 'konva';
import { SceneCanvas } from 'konva/lib/Canvas';
import { parseLayerKey, type LayerRef } from '../album/layerKeys';
import { layerBlendOf } from '../album/layerMaps';
import { frameTurnOf } from '../album/slotRects';
import type { Rect, Spread } from '../album/model';
import type { ImageMeta } from '../shared/records';
import { isDesignedTemplate, letterboxRect, parseSizeCm, type Template } from '../templates';
import { placeBackgroundPhoto } from './bgPlacement';
import { noiseTexture } from './noise';
import { layerRelations, paintPlan, type PaintItem } from './paintPlan';
import { paintSceneOf } from './paintScene';
import { composePlate, loadPlateImage, platesFor } from './plates';
import { pictureSource, startPhotoLoads, type ImageSource, type PhotoLoader } from './printPhotos';
import { plateTextInks } from './inkBoxes';
import { sampleImageColor } from './sampleColor';
import { assertCachedCanvases } from './canvasLimits';
import { placePhotoInSlot } from './slotPlacement';
import { slotNode } from './slotNodes';
import { stageGeometry, type StageGeometry } from './stageGeometry';
import { elementNode } from './elementNodes';
import { bandShower } from './bandNodes';
import {
  addedTextNode,
  pictureLoader,
  printTextInks,
  printTextModes,
  templateTextNode,
  typoNode,
  type PrintTextContext,
} from './printTexts';
import { coverPatchRect } from './textShapes';
import { slotPx, spreadGeometry } from './workspaceGeometry';

export interface RenderSpreadInput {
  spread: Spread;
  template: Template;
  images: readonly ImageMeta[];
  bgColor: string;
  dpi: number;
  /** JPEG quality in percent. */
  quality: number;
  /** The album size ("30x30"); it gives the page size and the layer boxes the editor uses. */
  size: string | null;
  hiresBg?: string | null;
  bleedCm?: number;
  cropMarks?: boolean;
  borderPt?: number;
  borderColor?: string;
  imageSource?: ImageSource;
  /** Print: a photo that cannot be loaded fails the rendering with its path. */
  strict?: boolean;
  /** Told the id of a frame's photo without a record, or the path of a photo that could not be loaded. */
  onMissing?: (what: string) => void;
  /** Told the file (or id) of an element, typo or plate whose picture could not be loaded: it prints without it. */
  onMissingArt?: (what: string) => void;
  singlePage?: boolean;
  /** Numbered stand-ins in frames without a photo (thumbnails). */
  placeholders?: boolean;
  /** Encodes the picture no wider than this, the scene laid out at the full resolution all the same. */
  maxOutputW?: number;
}

export interface RenderedSpread {
  dataUrl: string;
  w: number;
  h: number;
}

/**
 * A spread drawn for print: its RGBA pixels row after row, bleed included, and the bleed per side.
 * @internal Read by tests.
 */
export interface RenderedPixels {
  rgba: Uint8ClampedArray<ArrayBuffer>;
  w: number;
  h: number;
  bleedPx: number;
}

const DEFAULT_BORDER_COLOR = '#ffffff';
const PT_PER_INCH = 72;

const rectOf = (r: Rect) => ({ x: r.x, y: r.y, width: r.w, height: r.h });
const loadOrNull = (url: string | undefined) => (url ? loadPlateImage(url).catch(() => null) : Promise.resolve(null));

// A plate over the page, with its holes erased from the plate alone.
function plateNode(image: HTMLImageElement, W: number, H: number, holes: readonly Rect[], op?: string) {
  const plate = new Konva.Image({ image, width: W, height: H, listening: false });
  if (!holes.length) {
    if (op) plate.globalCompositeOperation(op as GlobalCompositeOperation);
    return plate;
  }
  const group = new Konva.Group({ listening: false });
  group.add(plate);
  for (const r of holes)
    group.add(new Konva.Rect({ ...rectOf(r), fill: '#000', globalCompositeOperation: 'destination-out' }));
  group.cache({ x: 0, y: 0, width: W, height: H });
  if (op) group.globalCompositeOperation(op as GlobalCompositeOperation);
  return group;
}

// Crop marks in the bleed at the four trim corners, pointing away from the trim.
function cropMarkLines(g: StageGeometry, dpi: number): Konva.Line[] {
  const { B, W, H } = g;
  const L = Math.max(12, 0.8 * B);
  const width = Math.max(1, dpi / 150);
  const lines: Konva.Line[] = [];
  for (const [cx, sx] of [
    [B, -1],
    [B + W, 1],
  ])
    for (const [cy, sy] of [
      [B, -1],
      [B + H, 1],
    ]) {
      const line = (points: number[]) => new Konva.Line({ points, stroke: '#000', strokeWidth: width });
      lines.push(line([cx + sx * 4, cy, cx + sx * (4 + L), cy]), line([cx, cy + sy * 4, cx, cy + sy * (4 + L)]));
    }
  return lines;
}

interface Painter {
  input: RenderSpreadInput;
  shown: Template;
  W: number;
  H: number;
  photos: PhotoLoader;
  photoOf: (id: string | null | undefined) => ImageMeta | undefined;
  texts: PrintTextContext;
}

// The file each plate of a library layout is read from, after the layout's name.
const PLATE_FILES = { bg: '.bg.jpg', fg: '.fg.png', textBg: '.text-bg.png', textFg: '.text-fg.png' } as const;

// A plate's picture; one that does not load prints nothing and is told by its file's name.
async function plateImage(p: Painter, url: string, plate: keyof typeof PLATE_FILES) {
  const image = await loadOrNull(url);
  if (!image) p.input.onMissingArt?.(p.input.template.id.split('/').pop() + PLATE_FILES[plate]);
  return image;
}

// A numbered stand-in for a frame that has no photo yet.
function placeholderNode(px: Rect, index: number): Konva.Group {
  const side = Math.min(px.w, px.h);
  const group = new Konva.Group({ listening: false });
  group.add(
    new Konva.Rect({
      ...rectOf(px),
      fill: '#eceaf2',
      stroke: '#c9c4d6',
      strokeWidth: Math.max(1, 0.01 * side),
    }),
    new Konva.Text({
      x: px.x,
      y: px.y + px.h / 2 - 0.18 * side,
      width: px.w,
      align: 'center',
      text: String(index + 1),
      fontFamily: 'sans-serif',
      fontStyle: '600',
      fontSize: 0.34 * side,
      fill: '#9a94ad',
    }),
  );
  return group;
}

async function bgPhotoNode(p: Painter): Promise<Konva.Node | null> {
  const meta = p.photoOf(p.input.spread.bgImageId);
  if (!meta) return null;
  const photo = await p.photos.photo(meta.path);
  if (!photo) return null;
  const placed = placeBackgroundPhoto(photo.naturalWidth, photo.naturalHeight, p.W, p.H, p.input.spread.bgTransform);
  return placed ? new Konva.Image({ image: photo, ...rectOf(placed), listening: false }) : null;
}

async function slotLayerNode(p: Painter, index: number): Promise<Konva.Node | null> {
  const { spread } = p.input;
  const id = spread.imageIds[index];
  const geometry = spreadGeometry(spread, p.shown, p.input.size, { W: p.W, H: p.H }, p.input.borderPt ?? 0);
  const frame = geometry.slots[index];
  if (!id)
    return frame && p.input.placeholders
      ? placeholderNode(slotPx(geometry, frame, geometry.hero === index), index)
      : null;
  const meta = p.photoOf(id);
  if (!meta) {
    // A thumbnail of a photo that has gone shows its frame empty without a report.
    if (!p.input.placeholders) p.input.onMissing?.(id);
    return null;
  }
  if (!frame) return null;
  const photo = await p.photos.photo(meta.path);
  if (!photo) return null;
  const ptPx = p.input.dpi / PT_PER_INCH;
  const slot = p.shown.slots[index] as { shape?: string; maskUrl?: string } | undefined;
  const shape = spread.slotRects?.[index]?.shape ?? slot?.shape;
  return slotNode({
    px: slotPx(geometry, frame, geometry.hero === index),
    photo,
    transform: spread.transforms[index] ?? {},
    shape,
    mask: shape ? null : await loadOrNull(slot?.maskUrl),
    ptPx,
    borderPx: (p.input.borderPt ?? 0) * ptPx,
    borderColor: spread.transforms[index]?.borderColor ?? p.input.borderColor ?? DEFAULT_BORDER_COLOR,
    frameRot: frameTurnOf(spread.slotRects, p.shown.slots, index),
  });
}

async function layerNode(p: Painter, ref: LayerRef | null): Promise<Konva.Node | null> {
  if (ref?.kind === 's') return slotLayerNode(p, ref.index);
  if (ref?.kind === 'e') {
    const pe = (p.input.spread.elements ?? []).find((e) => e.id === ref.id);
    return pe ? elementNode(pe, p.W, p.H, p.input.onMissingArt) : null;
  }
  if (ref?.kind === 't') return templateTextNode(p.texts, ref.index);
  if (ref?.kind === 'a') {
    const added = (p.input.spread.addedTexts ?? []).find((a) => a.id === ref.id);
    return added ? addedTextNode(added, p.W, p.H) : null;
  }
  if (ref?.kind === 'y') {
    const typo = (p.input.spread.typos ?? []).find((t) => t.id === ref.id);
    return typo ? typoNode(typo, p.W, p.H, p.texts.picture, p.input.onMissingArt) : null;
  }
  return null;
}

async function itemNode(p: Painter, it: PaintItem): Promise<Konva.Node | null> {
  const { W, H } = p;
  switch (it.kind) {
    case 'background':
      return new Konva.Rect({ width: W, height: H, fill: it.color, listening: false });
    case 'bgPhoto':
      return bgPhotoNode(p);
    case 'bgPlate': {
      const image = await plateImage(p, it.url, 'bg');
      return image && plateNode(image, W, H, []);
    }
    case 'placeholder':
      // A stand-in while the editor waits for a plate; print waits for the plate itself.
      return null;
    case 'tint':
      return new Konva.Rect({
        ...rectOf(it.rect),
        fill: it.color,
        opacity: it.opacity,
        globalCompositeOperation: 'multiply',
      });
    case 'noise':
      return new Konva.Rect({
        width: W,
        height: H,
        fillPatternImage: noiseTexture() as unknown as HTMLImageElement,
        fillPatternRepeat: 'repeat',
        opacity: it.opacity,
        globalCompositeOperation: 'overlay',
      });
    case 'patch': {
      const fill =
        it.fill ??
        (await sampleImageColor(it.plate, it.nbox.x, it.nbox.y, it.nbox.w, it.nbox.h).catch(() => p.input.bgColor));
      return new Konva.Rect({ ...rectOf(coverPatchRect(it.coverPx, it.fs)), fill });
    }
    case 'plate': {
      const image = await plateImage(p, it.url, it.plate);
      return image && plateNode(image, W, H, it.holes, it.blend);
    }
    case 'cover':
      return new Konva.Rect({ ...rectOf(it.rect), fill: it.color });
    case 'layer': {
      const ref = parseLayerKey(it.key);
      const node = await layerNode(p, ref);
      const blend = layerBlendOf(p.input.spread, it.key);
      if (node && blend) node.globalCompositeOperation(blend);
      return node;
    }
  }
}

// Where a designed template of another shape sits on the page: a centred band, or none.
const designBand = (template: Template, W: number, H: number) =>
  isDesignedTemplate(template) ? letterboxRect(template.ratioWH, W / H) : null;

// The template as drawn: a designed template of another shape keeps its
// proportions in a centred band, with its plates composed into that band. A
// hi-res background goes into the same band at its full resolution; the
// composed copy's URL is handed back so the caller can release it.
async function shownTemplate(input: RenderSpreadInput, W: number, H: number) {
  const { template, hiresBg } = input;
  const band = designBand(template, W, H);
  const shown = await platesFor(template, band);
  if (!hiresBg) return { shown, composed: null };
  const composed = band ? await composePlate(hiresBg, band, Infinity).catch(() => null) : null;
  return { shown: { ...shown, bg: composed ?? hiresBg }, composed };
}

// The longest side each photo is drawn at on the stage: its frame's pixels times the crop zoom
// (the whole page for the background photo), never more than the photo's own pixels. A photo in
// several frames is asked once, at the largest.
function drawnPhotoSizes(input: RenderSpreadInput, shown: Template, g: StageGeometry, photoOf: PhotoOf) {
  const { spread } = input;
  const sizes = new Map<string, number>();
  const note = (meta: ImageMeta, drawnLong: number) => {
    const own = Math.max(meta.width, meta.height);
    const want = Number.isFinite(drawnLong) && drawnLong > 0 ? Math.ceil(drawnLong * g.s) : g.photoMaxPx;
    const capped = own > 0 ? Math.min(want, own) : want;
    sizes.set(meta.path, Math.max(sizes.get(meta.path) ?? 1, capped));
  };
  const bg = photoOf(spread.bgImageId);
  if (bg) {
    const placed = placeBackgroundPhoto(bg.width, bg.height, g.W, g.H, spread.bgTransform);
    note(bg, placed ? Math.max(placed.w, placed.h) : NaN);
  }
  const geometry = spreadGeometry(spread, shown, input.size, { W: g.W, H: g.H }, input.borderPt ?? 0);
  spread.imageIds.forEach((id, index) => {
    const meta = photoOf(id);
    const frame = geometry.slots[index];
    if (!meta) return;
    if (!frame) return note(meta, NaN);
    const px = slotPx(geometry, frame, geometry.hero === index);
    const placement = placePhotoInSlot(meta.width, meta.height, px, spread.transforms[index] ?? {});
    note(meta, placement ? Math.max(meta.width, meta.height) * placement.scale : NaN);
  });
  return (path: string) => sizes.get(path) ?? g.photoMaxPx;
}

export async function renderSpread(input: RenderSpreadInput): Promise<RenderedSpread> {
  return withPrintStage(input, (layer, g) => {
    // Encoding draws the layer once, into the encoder's canvas.
    const ratio = input.maxOutputW ? Math.min(1, input.maxOutputW / g.stageW) : 1;
    const dataUrl = layer.toDataURL({
      ...stageBox(g),
      mimeType: 'image/jpeg',
      quality: input.quality / 100,
      pixelRatio: ratio,
    });
    return { dataUrl, w: Math.round(g.stageW * ratio), h: Math.round(g.stageH * ratio) };
  });
}

/**
 * The spread drawn once at print resolution as one array of pixels, from bands of `bandRows` rows.
 * @internal Read by tests.
 */
export async function renderSpreadPixels(input: RenderSpreadInput, bandRows = Infinity): Promise<RenderedPixels> {
  const bands: Uint8ClampedArray<ArrayBuffer>[] = [];
  const size = await renderSpreadBands(input, () => ({ rows: bandRows, take: (rgba) => bands.push(rgba) }));
  const rgba = new Uint8ClampedArray(size.w * size.h * 4);
  let at = 0;
  for (const band of bands) {
    rgba.set(band, at);
    at += band.length;
  }
  return { rgba, ...size };
}

/** A spread's size for print: its pixels, bleed included, and the bleed per side. */
export type PrintSize = Omit<RenderedPixels, 'rgba'>;

/** Where a spread's rows go as they are drawn: bands of `rows` rows (the last may hold fewer), top to bottom. */
export interface BandSink {
  rows: number;
  take(rgba: Uint8ClampedArray<ArrayBuffer>): void;
}

/**
 * The spread drawn at print resolution in bands of rows, each handed to the sink `open` gives
 * for the spread's size. Between bands the page's main thread is free for the user's input.
 */
export async function renderSpreadBands(
  input: RenderSpreadInput,
  open: (size: PrintSize) => BandSink,
): Promise<PrintSize> {
  return withPrintStage(input, async (layer, g, content) => {
    const size = { w: g.stageW, h: g.stageH, bleedPx: g.B };
    const sink = open(size);
    const rows = Math.max(1, Math.min(sink.rows, g.stageH));
    // Kept in memory, not on a GPU surface: its pixels are read back, which costs less there
    // than the draw. One band's canvas serves every band.
    const canvas = new SceneCanvas({ width: g.stageW, height: rows, pixelRatio: 1, willReadFrequently: true });
    const context = canvas.getContext();
    // A band draws only the photos, plates and layers that cross it.
    const showFor = bandShower(content.getChildren(), layer);
    try {
      for (let top = 0; top < g.stageH; top += rows) {
        const n = Math.min(rows, g.stageH - top);
        withoutAutoDraw(() => showFor(top, top + n));
        context.clear();
        context.save();
        context.translate(0, -top);
        layer.drawScene(canvas);
        context.restore();
        sink.take(context.getImageData(0, 0, g.stageW, n).data);
        if (top + rows < g.stageH) await nextTask();
      }
    } finally {
      withoutAutoDraw(() => showFor());
      canvas._releaseIsolationCanvas();
      canvas.setSize(0, 0);
    }
    return size;
  });
}

// Lets the page take the input and timers that came in meanwhile.
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

const stageBox = (g: StageGeometry) => ({ x: 0, y: 0, width: g.stageW, height: g.stageH });

// Given the layer to draw, the stage's geometry and the group of the spread's content on the layer.
type Finish<T> = (layer: Konva.Layer, g: StageGeometry, content: Konva.Group) => T | Promise<T>;

const printGeometry = (input: RenderSpreadInput) =>
  stageGeometry({
    spread: input.spread,
    templateRatio: input.template.ratioWH,
    dpi: input.dpi,
    pageCm: parseSizeCm(input.size),
    bleedCm: input.bleedCm,
    singlePage: input.singlePage,
  });

// The spread's photo records by id, and the paths of those it draws (the background photo first).
function spreadPhotos(input: RenderSpreadInput) {
  const byId = new Map(input.images.map((m) => [m.id, m]));
  const photoOf: PhotoOf = (id) => (id ? byId.get(id) : undefined);
  const { spread } = input;
  const paths = [spread.bgImageId, ...spread.imageIds].flatMap((id) => photoOf(id)?.path ?? []);
  return { photoOf, paths };
}

/**
 * Asks for the spread's photos at the sizes its drawing will ask them at, so the drawing finds
 * them read and decoded (the export asks for the next spread's while it draws this one).
 */
export async function requestSpreadPhotos(input: RenderSpreadInput): Promise<void> {
  const geometry = printGeometry(input);
  const shown = await platesFor(input.template, designBand(input.template, geometry.W, geometry.H));
  const { photoOf, paths } = spreadPhotos(input);
  const sizeOf = drawnPhotoSizes(input, shown, geometry, photoOf);
  const picture = pictureSource(input.imageSource);
  await Promise.allSettled([...new Set(paths)].map((path) => picture(path, sizeOf(path))));
}

async function withPrintStage<T>(input: RenderSpreadInput, finish: Finish<T>): Promise<T> {
  const geometry = printGeometry(input);
  const { W, H } = geometry;
  const { shown, composed } = await shownTemplate(input, W, H);
  try {
    return await paintStage(input, geometry, shown, finish);
  } finally {
    if (composed) URL.revokeObjectURL(composed);
  }
}

type PhotoOf = (id: string | null | undefined) => ImageMeta | undefined;

async function paintStage<T>(
  input: RenderSpreadInput,
  geometry: StageGeometry,
  shown: Template,
  finish: Finish<T>,
): Promise<T> {
  const { spread, dpi } = input;
  const { W, H } = geometry;
  await document.fonts?.ready;
  const { photoOf, paths } = spreadPhotos(input);
  const photos = startPhotoLoads(paths, {
    source: input.imageSource,
    maxPx: drawnPhotoSizes(input, shown, geometry, photoOf),
    strict: !!input.strict,
    onMissing: input.onMissing,
  });
  const modes = printTextModes(shown, spread, !!input.hiresBg);
  // A hi-res background that replaces the plates has the texts drawn over it, so the text plates stay out.
  const painted = modes.hiresBg ? { ...shown, textBg: undefined, textFg: undefined } : shown;
  const scene = paintSceneOf({
    spread,
    size: input.size,
    template: painted,
    W,
    H,
    bgColor: input.bgColor,
    inks: printTextInks(
      shown,
      spread,
      H,
      modes,
      await plateTextInks(modes.liveTexts ? { ...shown, bg: undefined } : shown),
    ),
  });
  const plan = paintPlan(scene);
  const texts: PrintTextContext = {
    spread,
    template: shown,
    W,
    H,
    modes,
    underPhoto: layerRelations(scene).underPhoto,
    picture: pictureLoader(),
  };

  // On no stage: the layer keeps no canvas of its own, and only `finish` draws it.
  const layer = withoutAutoDraw(() => new Konva.Layer({ listening: false }));
  try {
    // Built apart from the layer, so no node that arrives asks for a draw of what is there so far.
    const content = new Konva.Group({
      x: geometry.offsetX,
      y: geometry.offsetY,
      scaleX: geometry.s,
      scaleY: geometry.s,
    });
    const painter: Painter = { input, shown, W, H, photos, photoOf, texts };
    // Built one after the other, in paint order; photo requests are all on their way already.
    for (const it of plan) {
      const node = await itemNode(painter, it);
      if (node) content.add(node as Konva.Shape | Konva.Group);
    }
    await document.fonts?.ready;
    // Filters, masks, fades and plate holes draw through caches of their own, which vanish
    // from the print without an error past the canvas limit.
    assertCachedCanvases(content);
    withoutAutoDraw(() => {
      layer.add(content);
      if (input.cropMarks && geometry.B > 0) layer.add(...cropMarkLines(geometry, dpi));
    });
    return await finish(layer, geometry, content);
  } finally {
    withoutAutoDraw(() => layer.destroy());
  }
}

// Konva draws a layer on the next animation frame after any change to it; the print layer is
// drawn by its `finish` alone. Only synchronous work goes in here: the switch is global.
function withoutAutoDraw<T>(work: () => T): T {
  const autoDraw = Konva.autoDrawEnabled;
  Konva.autoDrawEnabled = false;
  try {
    return work();
  } finally {
    Konva.autoDrawEnabled = autoDraw;
  }
}
