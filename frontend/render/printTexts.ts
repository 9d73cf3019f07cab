// Texts and typos as printed: a template text from its own picture, cut out
// of its plate, or laid out live; an added text live; a typo from its
// pictures or its live texts. The shapes come from the same builders the
// editor's text nodes use.
import Konva from 'konva';
import {
  DEFAULT_LINE_HEIGHT,
  DEFAULT_TEXT_COLOR,
  type AddedText,
  type Spread,
  type TextEdit,
  type TypoRef,
} from '../album/model';
import { bakedTextBox, hasBakedTexts, textPlateOf, textRunsOf } from '../album/templateTexts';
import type { TemplateGeometry, TemplateText } from '../album/templateTypes';
import type { TemplateText as CatalogueText } from '../templates';
import { typoPartRatio, type Typo } from '../album/typoParts';
import { typoById, typoImages } from '../library/libraryItems';
import { isFontMissing } from '../library/fonts';
import { useFonts } from '../shared/fontStore';
import { fontStyleOf } from '../album/fontStack';
import { loadImageElement } from './imageLoad';
import { NO_PLATE_INKS, type PlateInks } from './inkBoxes';
import { templateTextImageLayout } from './nodeText';
import type { TextInk } from './paintScene';
import { templateTextWays, type TemplateTextWay, type TextModes } from './templateTextWay';
import { templateTextFontSize } from './templateTextSize';
import { textPictureAttrs, textShapes, typoTextAttrs, type TextShapeInput, type TypoLiveText } from './textShapes';
import { tintedImage } from './tint';

type Picture = HTMLImageElement | null;

export interface PrintTextContext {
  spread: Spread;
  // The template as drawn (letterboxed, hi-res background in place).
  template: TemplateGeometry;
  W: number;
  H: number;
  modes: TextModes;
  underPhoto: ReadonlySet<string>;
  // Pictures loaded once per rendering; a failure is remembered as none.
  picture(url: string | undefined): Promise<Picture>;
}

/** Loads each picture once; a picture that fails is none for the rest of the rendering. */
export function pictureLoader(): (url: string | undefined) => Promise<Picture> {
  const loads = new Map<string, Promise<Picture>>();
  return (url) => {
    if (!url) return Promise.resolve(null);
    let load = loads.get(url);
    if (!load) {
      load = loadImageElement(url).catch(() => null);
      loads.set(url, load);
    }
    return load;
  };
}

/**
 * Whether the print's hi-res background takes the place of the plates' texts. It is the layout's
 * own background file, the one the screen plate is read from, so it shows whatever texts that
 * plate shows: only a background known to carry none leaves them to the renderer.
 */
const hiresReplacesPlates = (template: TemplateGeometry, hiresBg: boolean): boolean =>
  hiresBg && template.bgHasText === false;

/** How the spread's template texts can reach the picture, from its plates and the hi-res background. */
export function printTextModes(template: TemplateGeometry, spread: Spread, hiresBg: boolean): TextModes {
  const textPlates = !!(template.textBg || template.textFg);
  const noPlates = !template.bg && !textPlates;
  const replaced = hiresReplacesPlates(template, hiresBg);
  const liveTexts = replaced || (template.bgHasText === false && !textPlates) || noPlates;
  const platesShowTexts = !liveTexts && !spread.bgImageId;
  return { liveTexts, hiresBg: replaced, platesShowTexts, allBaked: platesShowTexts && hasBakedTexts(template) };
}

// The plates do not show the template's texts, so a one-line text is set as wide as its box.
const platesCarryTexts = (t: TemplateGeometry) =>
  !((t.bgHasText === false && !t.textBg && !t.textFg) || (!t.bg && !t.textBg && !t.textFg));

const fontMissing = (name: string | undefined) => isFontMissing(name, useFonts.getState().index);

/**
 * What hides template texts baked into the plates once they are edited or hidden:
 * on the background plate the ink box (the text's own box when the ink was not
 * found) and the size its patch is measured with, on the foreground plate the ink
 * box with its cover colour. None when the texts are drawn live over clean plates.
 */
export function printTextInks(
  template: TemplateGeometry,
  spread: Spread,
  H: number,
  modes: TextModes,
  measured: PlateInks = NO_PLATE_INKS,
): TextInk[] {
  return (template.texts ?? []).map((t, i) => {
    const ink: TextInk = {};
    const fg = measured.fg[i];
    if (fg) ink.fg = fg;
    // Live texts are drawn over a background plate that does not carry them.
    if (modes.liveTexts) return ink;
    const content = t.content ?? '';
    const lines = Math.max(1, content.replace(/\r\n?/g, '\n').split('\n').length);
    const f = t.fontSizeFrac && t.fontSizeFrac > 0 ? t.fontSizeFrac * H : ((t.h * H) / lines) * 0.86;
    ink.bg = measured.bg[i] ?? { x: t.x, y: t.y, w: t.w, h: t.h };
    ink.patchFs = Math.max(7, f * (spread.textEdits[i]?.sizeScale ?? 1));
    return ink;
  });
}

interface Placement {
  x: number;
  y: number;
  scaleX?: number;
  scaleY?: number;
  rotDeg?: number;
  opacity?: number;
}

function groupAt(p: Placement, children: Konva.Shape[]): Konva.Group {
  const group = new Konva.Group({
    x: p.x,
    y: p.y,
    scaleX: p.scaleX ?? 1,
    scaleY: p.scaleY ?? 1,
    rotation: p.rotDeg ?? 0,
    opacity: p.opacity ?? 1,
    listening: false,
  });
  if (children.length) group.add(...children);
  return group;
}

function shapeNodes(input: TextShapeInput): { origin: { x: number; y: number }; nodes: Konva.Shape[] } {
  const laid = textShapes(input);
  const nodes = laid.shapes.map((s) => (s.kind === 'path' ? new Konva.TextPath(s.attrs) : new Konva.Text(s.attrs)));
  return { origin: laid.origin, nodes };
}

/** A text's shapes and how its group is placed: what a text node is given. */
export type PlacedTextInput = TextShapeInput & Omit<Placement, 'x' | 'y'>;

/** What an added text is drawn from, in stage pixels. */
/** @internal Read by tests. */
export function addedTextInput(a: AddedText, W: number, H: number): PlacedTextInput {
  const fs = Math.max(8, a.sizeFrac * H);
  return {
    x: a.x * W,
    y: a.y * H,
    w: W * (a.boxW || 0.5),
    fs,
    lines: 1,
    content: a.content,
    font: a.font,
    color: a.color,
    letterSpacing: (a.tracking || 0) * fs,
    lineHeight: a.lineHeight || DEFAULT_LINE_HEIGHT,
    fontStyle: fontStyleOf(a.bold, a.italic),
    align: a.align || 'center',
    wrap: !!a.wrap,
    runs: a.runs,
    pageH: H,
    capsAll: a.caps === 'all',
    warp: a.warp,
    vertical: a.vertical,
    scaleX: a.scaleX,
    scaleY: a.scaleY,
    rotDeg: a.rotDeg,
    opacity: a.opacity,
  };
}

function placedText(input: PlacedTextInput): Konva.Group {
  const { origin, nodes } = shapeNodes(input);
  return groupAt({ ...input, ...origin }, nodes);
}

/** An added text, always live. */
export const addedTextNode = (a: AddedText, W: number, H: number) => placedText(addedTextInput(a, W, H));

const capsOf = (edit: TextEdit | undefined, text: TemplateText) =>
  edit?.caps ? edit.caps === 'all' : text.caps === 'all' || (text.caps as unknown) === true;

/**
 * What a template text laid out live is drawn from, in stage pixels: its box
 * at its edited place (lined up with its own picture when it has one), its
 * size and its edit's styles. `bh` is the box height.
 */
/** @internal Read by tests. */
export function liveTemplateTextInput(
  template: TemplateGeometry,
  text: TemplateText,
  edit: TextEdit | undefined,
  W: number,
  H: number,
): PlacedTextInput & { bh: number } {
  const caps = capsOf(edit, text);
  const content = edit?.content ?? text.content ?? '';
  const tr = edit?.tracking ?? text.tracking ?? 0;
  const lh = edit?.lineHeight ?? DEFAULT_LINE_HEIGHT;
  const font = edit?.font ?? text.font;
  const base = templateTextFontSize(text, font, W, H, caps, tr, platesCarryTexts(template));
  const fs = Math.max(7, base * (edit?.sizeScale ?? 1));
  const align = edit?.align ?? text.align ?? 'center';
  const valign = edit?.valign ?? text.valign ?? 'top';
  const shift =
    valign === 'top'
      ? templateTextImageLayout(text, {
          font: text.font ?? '',
          fs,
          letterSpacing: tr * fs,
          lineHeight: lh,
          align,
          caps,
          W,
          H,
        })
      : { dx: 0, dy: 0 };
  const warp = edit && 'warp' in edit ? edit.warp : text.warp;
  const lines = Math.max(1, (caps ? content.toUpperCase() : content).replace(/\r\n?/g, '\n').split('\n').length);
  return {
    x: (text.x + (edit?.dx ?? 0)) * W + shift.dx,
    y: (text.y + (edit?.dy ?? 0)) * H + shift.dy,
    w: text.w * W,
    bh: text.h * H,
    fs,
    lines,
    content,
    font,
    color: edit?.color ?? text.color ?? DEFAULT_TEXT_COLOR,
    letterSpacing: tr * fs,
    lineHeight: lh,
    fontStyle: fontStyleOf(edit?.bold, edit?.italic),
    align,
    valign,
    wrap: !!text.wrap,
    runs: textRunsOf(edit, text),
    pageH: H,
    capsAll: caps,
    // A turned template text is drawn flat.
    warp: text.rotDeg ? null : warp,
    vertical: edit?.vertical,
    scaleX: edit?.scaleX,
    scaleY: edit?.scaleY,
    rotDeg: edit?.rotDeg,
    opacity: edit?.opacity,
  };
}

function liveTemplateText(ctx: PrintTextContext, text: TemplateText, edit: TextEdit | undefined): Konva.Group {
  const input = liveTemplateTextInput(ctx.template, text, edit, ctx.W, ctx.H);
  const rt = text.rotDeg ?? 0;
  if (!rt) return placedText(input);
  // A turned template text turns about its box's centre; turned near upright its node takes the box's height as width.
  const steep = Math.abs((((rt % 180) + 180) % 180) - 90) <= 45;
  const w = steep ? input.bh : input.w;
  const h = steep ? input.w : input.bh;
  const { origin, nodes } = shapeNodes({ ...input, x: 0, y: 0, w, bh: h });
  const inner = groupAt({ x: origin.x - w / 2, y: origin.y - h / 2 }, nodes);
  const outer = groupAt(
    { ...input, x: input.x + input.w / 2, y: input.y + input.bh / 2, rotDeg: rt + (input.rotDeg ?? 0) },
    [],
  );
  outer.add(inner);
  return outer;
}

// A picture of the text, in a group at the text's edited place.
function pictureGroup(ctx: PrintTextContext, text: TemplateText, edit: TextEdit | undefined, image: Konva.Image) {
  return groupAt(
    {
      x: (text.x + (edit?.dx ?? 0)) * ctx.W,
      y: (text.y + (edit?.dy ?? 0)) * ctx.H,
      scaleX: edit?.scaleX,
      scaleY: edit?.scaleY,
      rotDeg: edit?.rotDeg,
      opacity: edit?.opacity,
    },
    [image],
  );
}

async function ownPicture(ctx: PrintTextContext, text: TemplateText, edit: TextEdit | undefined) {
  const image = text.img ? await ctx.picture(text.imgSrc) : null;
  if (!image || !text.img) return null;
  const { W, H } = ctx;
  const box = { x: text.img.x * W, y: text.img.y * H, w: text.img.w * W, h: text.img.h * H };
  const natural = { w: image.naturalWidth, h: image.naturalHeight };
  const attrs = textPictureAttrs(tintedImage(image, edit?.color), natural, box, { x: text.x * W, y: text.y * H });
  return pictureGroup(ctx, text, edit, new Konva.Image(attrs));
}

async function cutOut(ctx: PrintTextContext, text: TemplateText, edit: TextEdit | undefined, url: string | undefined) {
  const plate = await ctx.picture(url);
  if (!plate) return null;
  const { W, H } = ctx;
  const natural = { w: plate.naturalWidth, h: plate.naturalHeight };
  const attrs = textPictureAttrs(plate, natural, bakedTextBox(text, W, H), { x: text.x * W, y: text.y * H }, { W, H });
  return pictureGroup(ctx, text, edit, new Konva.Image(attrs));
}

async function byWay(ctx: PrintTextContext, way: TemplateTextWay, text: TemplateText, edit: TextEdit | undefined) {
  const T = ctx.template;
  switch (way) {
    case 'image':
      return ownPicture(ctx, text, edit);
    case 'cutFromPlate':
      return cutOut(ctx, text, edit, textPlateOf(T, text));
    case 'missingFontPicture':
      return (await ownPicture(ctx, text, edit)) ?? cutOut(ctx, text, edit, T.textFg ?? T.textBg ?? T.bg);
    case 'live':
      return liveTemplateText(ctx, text, edit);
    case 'inPlate':
    case 'deleted':
      return 'nothing' as const;
  }
}

/** Template text `index`, or null when the plates show it already or it was removed. */
export async function templateTextNode(ctx: PrintTextContext, index: number): Promise<Konva.Group | null> {
  const text = ctx.template.texts?.[index];
  if (!text) return null;
  const edit = ctx.spread.textEdits[index];
  const ways = templateTextWays(ctx.modes, {
    text: text as CatalogueText,
    edit,
    underPhoto: ctx.underPhoto.has(`t${index}`),
    fontMissing: fontMissing(text.font),
  });
  for (const way of ways) {
    const drawn = await byWay(ctx, way, text, edit);
    if (drawn === 'nothing') return null;
    if (drawn) return drawn;
  }
  return null;
}

interface PrintTypo extends Typo {
  deco?: string;
  text?: string;
  partImgs?: Record<string, string>;
  // The files those pictures are read from.
  decoPath?: string;
  textPath?: string;
  partPaths?: Record<string, string>;
}

/**
 * A typo from the typo library: its part, or its decoration with its text picture or live texts.
 * A typo that is not there, or a picture of it that does not load, is told to `onMissing` by its
 * file (or the typo's id) and left out.
 */
export async function typoNode(
  ref: TypoRef,
  W: number,
  H: number,
  picture: (url: string | undefined) => Promise<Picture>,
  onMissing?: (what: string) => void,
): Promise<Konva.Group | null> {
  await typoImages(ref.typoId, ref.part ? 'parts' : 'whole').catch(() => undefined);
  const typo = typoById(ref.typoId) as PrintTypo | undefined;
  if (!typo) {
    onMissing?.(ref.typoId);
    return null;
  }
  const w = ref.w * W;
  const h = w / typoPartRatio(typo, ref.part);
  // A picture the typo names by a file must load; one it does not have is not asked for.
  const fill = async (url: string | undefined, file: string | undefined) => {
    const image = await picture(url);
    if (!image && (url || file)) onMissing?.(file || ref.typoId);
    return image ? [new Konva.Image({ image, width: w, height: h, listening: false })] : [];
  };
  const children: Konva.Shape[] = [];
  if (ref.part) children.push(...(await fill(typo.partImgs?.[ref.part], typo.partPaths?.[ref.part])));
  else {
    children.push(...(await fill(typo.deco, typo.decoPath)));
    if (typo.text && !ref.editText) children.push(...(await fill(typo.text, typo.textPath)));
    else
      for (const t of (typo.texts ?? []) as TypoLiveText[])
        children.push(new Konva.Text(typoTextAttrs(t, w, h, ref.color)));
  }
  return groupAt({ x: ref.x * W, y: ref.y * H, scaleX: ref.scaleX, scaleY: ref.scaleY, rotDeg: ref.rotDeg }, children);
}
