// How a template text is shown on the canvas: its content as drawn, its font
// size, its box, and whether its baked picture (whole, or cut out of the text
// plate) stands in for live text. The workspace hands the answer to the
// template text node and opens the inline editor from it.
import {
  DEFAULT_LINE_HEIGHT,
  DEFAULT_TEXT_COLOR,
  type Rect,
  type TextEdit,
  type TextRun,
  type TextWarp,
} from '../../album/model';
import { hasSeveralRuns, normalizeNewlines } from '../../album/textRuns';
import { bakedTextBox, isLightTextEdit, textPlateOf, textRunsOf } from '../../album/templateTexts';
import type { TemplateGeometry, TemplateText } from '../../album/templateTypes';
import { fontStyleOf } from '../../album/fontStack';
import { fitFontSizeToWidth, inkFitFontSize } from '../../album/measure';
import { templateTextImageLayout } from '../../render/nodeText';
import { platesDrawTexts } from '../../render/templateTextBox';
import { templateTextFontSize } from '../../render/templateTextSize';
import { shownText } from '../../render/textShapes';

export interface TemplateTextFacts {
  template: TemplateGeometry;
  text: TemplateText;
  edit: TextEdit | undefined;
  W: number;
  H: number;
  // The template's texts are all baked and no background photo covers the plates.
  bakedMode: boolean;
  bgPhoto: boolean;
  hidden: boolean;
  underPhoto: boolean;
  overlapsTouched: boolean;
  // The text's font is not in the font index.
  fontMissing: boolean;
  // The font tried on the selected text, if any.
  previewFont: string | null;
  selected: boolean;
  // Where the text's ink lies on the background plate, in stage fractions, when it was found.
  bgInk?: Rect;
}

export interface TemplateTextView {
  // What the template text node is given, callbacks aside.
  node: {
    px: Rect;
    ed?: TextEdit;
    content: string;
    font?: string;
    color: string;
    fs: number;
    lines: number;
    letterSpacing: number;
    lineHeight: number;
    fontStyle?: string;
    opacity: number;
    wrap: boolean;
    align: string;
    valign: string;
    scaleX: number;
    scaleY: number;
    rotDeg: number;
    runs?: TextRun[];
    warp?: TextWarp | null;
    capsAll: boolean;
    vertical: boolean;
    alwaysVector: boolean;
    pageW: number;
    pageH: number;
    bakedSrc?: string;
    bakedPx?: Rect;
    origin?: { x: number; y: number };
    bakedFull?: boolean;
    bakedTint?: string;
  };
  // The text's own turn (about the box centre), drawn by a group around the node.
  ownRotation: number;
  // The stage offset that puts the live text's ink where the baked picture lies.
  offset: { x: number; y: number };
  // Content before capitals and vertical setting, as the editor shows it.
  rawContent: string;
  baseSize: number;
  fullBaked: boolean;
  plateCrop: boolean;
  // The text leaves its plate (a zero offset is written) the moment a drag begins.
  leavesPlateOnDrag: boolean;
}

const hasTextPlate = (T: TemplateGeometry) => !!(T.textBg || T.textFg);
const nearQuarterTurn = (deg: number) => {
  const m = ((deg % 180) + 180) % 180;
  return Math.abs(m - 90) < 45;
};

export function templateTextView(f: TemplateTextFacts): TemplateTextView {
  const { template: T, text: t, edit: ed, W, H } = f;
  const rawContent = normalizeNewlines(ed?.content ?? t.content ?? '');
  const capsAll = ed?.caps !== undefined ? ed.caps === 'all' : t.caps === 'all';
  const vertical = !!ed?.vertical;
  const content = shownText(rawContent, capsAll, vertical);
  const lines = Math.max(1, content.split('\n').length);
  const tracking = ed?.tracking ?? t.tracking ?? 0;
  const lineHeight = ed?.lineHeight ?? DEFAULT_LINE_HEIGHT;
  const font = (f.selected && f.previewFont) || ed?.font || t.font || '';
  const ownRot = typeof t.rotDeg === 'number' ? t.rotDeg : 0;

  const drawnByPlates = platesDrawTexts(T);
  const fullBaked =
    f.bakedMode && !!t.imgSrc && !!t.img && !ed?.deleted && (!ed || isLightTextEdit(ed, t, f.fontMissing, true));
  const plateCrop =
    !fullBaked &&
    !!ed &&
    !ed.deleted &&
    isLightTextEdit(ed, t) &&
    ownRot === 0 &&
    !f.underPhoto &&
    !f.bgPhoto &&
    hasTextPlate(T);

  const baseSize = templateTextFontSize(t, font || undefined, W, H, capsAll, tracking, drawnByPlates);
  let size = baseSize;
  const untouchedLook = !ed || fullBaked || plateCrop;
  const wrap = !!t.wrap;
  const warp = ownRot !== 0 ? null : ed?.warp !== undefined ? ed.warp : t.warp;
  const runs = textRunsOf(ed, t);
  if (
    drawnByPlates &&
    untouchedLook &&
    content.trim() !== '' &&
    !wrap &&
    ownRot === 0 &&
    !warp &&
    !vertical &&
    !hasSeveralRuns(runs) &&
    (t.img ?? f.bgInk)
  ) {
    const fit = inkFitFontSize(content, font || undefined, (t.img ?? f.bgInk)!.w * W, tracking);
    if (fit > 0) size = fit;
  } else if (f.bgInk && untouchedLook && content.trim() !== '' && !content.includes('\n')) {
    // Set as wide as the baked text, so that the live text lies over its ink.
    const fit = fitFontSizeToWidth(content, font || undefined, f.bgInk.w * W);
    if (fit > 0) size = fit;
  }
  const fs = Math.max(7, size * (ed?.sizeScale ?? 1));
  const letterSpacing = tracking * fs;
  const align = ed?.align ?? t.align ?? 'center';
  const valign = ed?.valign ?? t.valign ?? 'top';

  const shift =
    valign === 'top'
      ? templateTextImageLayout(t, { font: t.font ?? '', fs, letterSpacing, lineHeight, align, caps: capsAll, W, H })
      : { dx: 0, dy: 0 };
  const offset = { x: shift.dx, y: shift.dy };
  let px: Rect = {
    x: (t.x + (ed?.dx ?? 0)) * W + offset.x,
    y: (t.y + (ed?.dy ?? 0)) * H + offset.y,
    w: t.w * W,
    h: t.h * H,
  };
  const ownRotation = ownRot !== 0 && !fullBaked ? ownRot : 0;
  if (ownRotation) {
    const cx = px.x + px.w / 2;
    const cy = px.y + px.h / 2;
    const [w, h] = nearQuarterTurn(ownRotation) ? [px.h, px.w] : [px.w, px.h];
    px = { x: cx - w / 2, y: cy - h / 2, w, h };
  }

  const node: TemplateTextView['node'] = {
    px,
    ed,
    content,
    font: font || undefined,
    color: ed?.color ?? t.color ?? DEFAULT_TEXT_COLOR,
    fs,
    lines,
    letterSpacing,
    lineHeight,
    fontStyle: fontStyleOf(ed?.bold, ed?.italic),
    opacity: ed?.opacity ?? 1,
    wrap,
    align,
    valign,
    scaleX: ed?.scaleX ?? 1,
    scaleY: ed?.scaleY ?? 1,
    rotDeg: ed?.rotDeg ?? 0,
    runs,
    warp,
    capsAll,
    vertical,
    alwaysVector:
      (T.bgHasText === false && !hasTextPlate(T)) ||
      (!T.bg && !hasTextPlate(T)) ||
      (!f.hidden && f.overlapsTouched) ||
      f.underPhoto,
    pageW: W,
    pageH: H,
  };
  if (fullBaked) {
    Object.assign(node, {
      bakedSrc: t.imgSrc,
      bakedPx: { x: t.img!.x * W, y: t.img!.y * H, w: t.img!.w * W, h: t.img!.h * H },
      origin: { x: px.x - (ed?.dx ?? 0) * W, y: px.y - (ed?.dy ?? 0) * H },
      bakedFull: true,
      bakedTint: ed?.color,
    });
  } else if (plateCrop) {
    Object.assign(node, {
      bakedSrc: textPlateOf(T, t),
      bakedPx: bakedTextBox(t, W, H),
      origin: { x: t.x * W + offset.x, y: t.y * H + offset.y },
      bakedFull: false,
    });
  }
  return {
    node,
    ownRotation,
    offset,
    rawContent,
    baseSize,
    fullBaked,
    plateCrop,
    leavesPlateOnDrag: !ed && !fullBaked && ownRot === 0 && !f.underPhoto && !f.bgPhoto && hasTextPlate(T),
  };
}
