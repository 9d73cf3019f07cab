import type { Rect, TextEdit, TextRun } from './model';
import { restyleRuns } from './textRuns';
import type { TemplateGeometry, TemplateText } from './templateTypes';
import { normalizeLineEnds } from './typoParts';

// Whether a template text edited on a spread still reads as the template's
// wording: line ends do not count, nor capitals while capitals are shown.
export function textContentChanged(edit: TextEdit | undefined, text: TemplateText): boolean {
  if (edit?.content === undefined) return false;
  const mine = normalizeLineEnds(edit.content);
  const theirs = normalizeLineEnds(text.content ?? '');
  if (mine === theirs) return false;
  const caps = edit.caps ?? text.caps;
  return !(caps === 'all' && mine === theirs.toUpperCase());
}

export function textRunsOf(edit: TextEdit | undefined, text: TemplateText): TextRun[] | undefined {
  const sizeMul = edit?.sizeScale ?? 1;
  if (edit?.runs) return restyleRuns(edit.runs, { sizeMul });
  if (!textContentChanged(edit, text) && !edit?.font) return restyleRuns(text.runs, { color: edit?.color, sizeMul });
  return undefined;
}

const ALWAYS_LIGHT = new Set(['dx', 'dy', 'rotDeg', 'opacity']);

// Whether the baked text image can still show the edited text.
export function isLightTextEdit(
  edit: TextEdit | undefined,
  text: TemplateText,
  scaleFree = false,
  colourFree = false,
): boolean {
  if (!edit) return false;
  return Object.entries(edit).every(([field, value]) => {
    if (value === undefined || ALWAYS_LIGHT.has(field)) return true;
    if (field === 'color') return colourFree;
    if (field === 'scaleX' || field === 'scaleY') return scaleFree || Math.abs((value as number) - 1) <= 0.02;
    if (field === 'content') return !textContentChanged(edit, text);
    return false;
  });
}

/** @internal Read by tests. */
export const isOffStage = (r: Rect) => r.x + r.w <= 0 || r.x >= 1 || r.y + r.h <= 0 || r.y >= 1;

export function hasBakedTexts(template: TemplateGeometry): boolean {
  const texts = template.texts ?? [];
  if (!texts.length || !texts.some((t) => t.img)) return false;
  return texts.every((t) => (t.img ? !!t.imgSrc : (t.content ?? '').trim() === '' || isOffStage(t)));
}

export function textPlateOf(template: TemplateGeometry, text: TemplateText): string | undefined {
  return text.band === 'fg' ? (template.textFg ?? template.textBg) : (template.textBg ?? template.textFg);
}

// The pixels a baked text covers in its plate, with a margin for its glow and descenders.
export function bakedTextBox(rect: Rect, W: number, H: number): Rect {
  const m = Math.max(3, rect.h * H * 0.12);
  return { x: rect.x * W - m, y: rect.y * H - m, w: rect.w * W + 2 * m, h: rect.h * H + 2 * m };
}
