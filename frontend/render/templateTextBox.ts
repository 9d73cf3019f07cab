// The box a template text covers on a stage W × H. An untouched text whose ink
// was found on the background plate covers that ink. Where the plates show the
// text (untouched, or touched lightly enough that its baked picture stands),
// that picture's box, moved and scaled with the text; else the live text,
// measured in its font.
import { DEFAULT_LINE_HEIGHT, type Rect, type Spread, type TextEdit } from '../album/model';
import { textMeasureBox } from '../album/textBox';
import { hasBakedTexts, isLightTextEdit } from '../album/templateTexts';
import type { TemplateGeometry, TemplateText } from '../album/templateTypes';
import { templateTextFontSize } from './templateTextSize';

const hasTextPlate = (T: TemplateGeometry) => !!(T.textBg || T.textFg);

// Whether the template's plates draw its texts.
export function platesDrawTexts(T: TemplateGeometry): boolean {
  return !!(T.bg || hasTextPlate(T)) && !(T.bgHasText === false && !hasTextPlate(T));
}

export function templateTextBox(
  T: TemplateGeometry,
  text: TemplateText,
  edit: TextEdit | undefined,
  spread: Pick<Spread, 'bgImageId'>,
  W: number,
  H: number,
  bgInk?: Rect,
): Rect {
  if (!edit && bgInk) return { x: bgInk.x * W, y: bgInk.y * H, w: bgInk.w * W, h: bgInk.h * H };
  const ox = (text.x + (edit?.dx ?? 0)) * W;
  const oy = (text.y + (edit?.dy ?? 0)) * H;
  const sx = edit?.scaleX ?? 1;
  const sy = edit?.scaleY ?? 1;
  const byPlates = platesDrawTexts(T);
  const baked = hasBakedTexts(T) && !spread.bgImageId;
  const turned = typeof text.rotDeg === 'number' && text.rotDeg !== 0;
  const pictureStands =
    byPlates &&
    (!turned || !edit || baked) &&
    (!edit || isLightTextEdit(edit, text, false, hasBakedTexts(T) && !!text.img));
  if (pictureStands) {
    const r = text.img ?? text;
    const x = (r.x + (edit?.dx ?? 0)) * W;
    const y = (r.y + (edit?.dy ?? 0)) * H;
    return { x: ox + (x - ox) * sx, y: oy + (y - oy) * sy, w: r.w * W * sx, h: r.h * H * sy };
  }
  const caps = (edit?.caps ?? text.caps) === 'all';
  const raw = edit?.content ?? text.content ?? '';
  const font = edit?.font || text.font || undefined;
  const tracking = edit?.tracking ?? text.tracking ?? 0;
  const fs = templateTextFontSize(text, font, W, H, caps, tracking, byPlates) * (edit?.sizeScale ?? 1);
  const align = edit?.align ?? text.align ?? 'center';
  const content = caps ? raw.toUpperCase() : raw;
  return textMeasureBox(
    ox,
    oy,
    text.w * W,
    content,
    font,
    fs,
    tracking,
    edit?.lineHeight ?? DEFAULT_LINE_HEIGHT,
    !!text.wrap,
    align,
    sx,
    sy,
  );
}
