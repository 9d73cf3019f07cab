import { getTemplate } from './catalog';
import { letterboxedTemplateFor, letterboxFor } from './letterbox';
import { textContentChanged } from './templateTexts';
import type { TemplateGeometry, TemplateText } from './templateTypes';
import { normalizeLineEnds } from './typoParts';
import {
  DEFAULT_LINE_HEIGHT,
  DEFAULT_TEXT_COLOR,
  elementKey,
  newId,
  type AddedText,
  type ElementRef,
  type Rect,
  type Spread,
  type TextEdit,
} from './model';
import { pagesOf } from './spreads';

function elementsOf(
  template: TemplateGeometry,
  size: string | null,
  pages: number,
  id: (i: number) => string,
): ElementRef[] {
  const geometry = letterboxedTemplateFor(template, size, pages) ?? template;
  const out: ElementRef[] = [];
  (geometry.elements ?? []).forEach((e, i) => {
    if (!e.src) return;
    // The element's own shape comes from the design, whose aspect is the
    // template's; the fitted box is squeezed into the band on one axis.
    const designed = template.elements?.[i] ?? e;
    const ratioWH = e.ratioWH || (designed.h > 0 ? (designed.w / designed.h) * (template.ratioWH || 2) : 1);
    const ref: ElementRef = {
      id: id(i),
      elementId: '',
      src: e.src,
      ratioWH,
      x: e.x,
      y: e.y,
      w: e.w,
      opacity: 1,
      fromTemplate: template.id,
    };
    if (e.band === 'bg') ref.underPhotos = true;
    out.push(ref);
  });
  return out;
}

export function templateElements(template: TemplateGeometry, size: string | null, pages: number): ElementRef[] {
  return elementsOf(template, size, pages, () => newId('el'));
}

const inlineReady = (template: TemplateGeometry) =>
  (template.elements ?? []).every((e) => !e.src || e.src.startsWith('data:'));

// For the hover preview: stable ids, and nothing until every image is inline.
export function previewTemplateElements(template: TemplateGeometry, size: string | null, pages: number): ElementRef[] {
  if (!inlineReady(template)) return [];
  return elementsOf(template, size, pages, (i) => `pv_${template.id}_${i}`);
}

// The spread's template elements brought in line with its template; the same
// spread when nothing changes (also while the template is not loaded yet, so
// the next change retries).
export function syncTemplateElements(spread: Spread, size: string | null): Spread {
  const target = spread.templateId ?? '';
  const from = spread.elementsFrom;
  if ((from ?? '') === target) return spread;
  const elements = spread.elements ?? [];
  if (from === undefined && target && elements.some((e) => e.fromTemplate === target))
    return { ...spread, elementsFrom: target };
  let fresh: ElementRef[] = [];
  if (target) {
    const template = getTemplate(target);
    if (!template || !inlineReady(template)) return spread;
    fresh = templateElements(template, size, pagesOf(spread, template.ratioWH, size));
  }
  const old = elements.filter((e) => e.fromTemplate);
  if (!old.length && !fresh.length) return { ...spread, elementsFrom: target };
  const next: Spread = {
    ...spread,
    elements: [...elements.filter((e) => !e.fromTemplate), ...fresh],
    elementsFrom: target,
  };
  if (spread.zOrder) {
    const dropped = new Set([...old, ...fresh].map((e) => elementKey(e.id)));
    const kept = spread.zOrder.filter((k) => !dropped.has(k));
    const under = fresh.filter((e) => e.underPhotos).map((e) => elementKey(e.id));
    const over = fresh.filter((e) => !e.underPhotos).map((e) => elementKey(e.id));
    const firstText = kept.findIndex((k) => k.startsWith('t'));
    const at = firstText >= 0 ? firstText : kept.length;
    next.zOrder = [...under, ...kept.slice(0, at), ...over, ...kept.slice(at)];
  }
  return next;
}

const WHOLE_SPREAD: Rect = { x: 0, y: 0, w: 1, h: 1 };
const sameRect = (a: Rect, b: Rect) => a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;

function moveBetweenBands(e: ElementRef, from: Rect, to: Rect): ElementRef {
  return {
    ...e,
    x: to.x + ((e.x - from.x) / from.w) * to.w,
    y: to.y + ((e.y - from.y) / from.h) * to.h,
    w: (e.w / from.w) * to.w,
  };
}

// When the page changes shape under a kept template (another album size, a
// cover turning into one page) the template's elements follow the band the
// design is fitted into, as its frames and texts do: each keeps its id and
// any move, mapped from the old band to the new one. Their height follows
// from their own shape.
export function refitTemplateElements(
  prev: Spread,
  prevSize: string | null,
  next: Spread,
  size: string | null,
): Spread {
  const id = next.templateId;
  if (!id || prev.templateId !== id || next.elementsFrom !== id) return next;
  const elements = next.elements ?? [];
  if (!elements.some((e) => e.fromTemplate === id)) return next;
  const template = getTemplate(id);
  if (!template) return next;
  const from = letterboxFor(template, prevSize, pagesOf(prev, template.ratioWH, prevSize)) ?? WHOLE_SPREAD;
  const to = letterboxFor(template, size, pagesOf(next, template.ratioWH, size)) ?? WHOLE_SPREAD;
  if (sameRect(from, to)) return next;
  return { ...next, elements: elements.map((e) => (e.fromTemplate === id ? moveBetweenBands(e, from, to) : e)) };
}

// A template text with its edit, as an added text (without id).
export function tplTextAsAdded(text: TemplateText, edit?: TextEdit): Omit<AddedText, 'id'> {
  const content = normalizeLineEnds(edit?.content ?? text.content ?? '');
  const lines = Math.max(1, content.split('\n').length);
  const caps = edit?.caps !== undefined ? edit.caps : text.caps === 'all' ? 'all' : 'none';
  const added: Omit<AddedText, 'id'> = {
    content,
    font: edit?.font ?? text.font ?? '',
    color: edit?.color ?? text.color ?? DEFAULT_TEXT_COLOR,
    sizeFrac: (text.fontSizeFrac ?? (text.h / lines) * 0.86) * (edit?.sizeScale ?? 1),
    align: edit?.align ?? text.align ?? 'center',
    valign: edit?.valign ?? text.valign ?? 'top',
    tracking: edit?.tracking ?? text.tracking ?? 0,
    lineHeight: edit?.lineHeight ?? DEFAULT_LINE_HEIGHT,
    caps: caps === 'all' ? 'all' : 'none',
    opacity: edit?.opacity ?? 1,
    boxW: text.w,
    rotDeg: (text.rotDeg ?? 0) + (edit?.rotDeg ?? 0),
    scaleX: edit?.scaleX ?? 1,
    scaleY: edit?.scaleY ?? 1,
    x: text.x + (edit?.dx ?? 0),
    y: text.y + (edit?.dy ?? 0),
  };
  if (edit?.bold !== undefined) added.bold = edit.bold;
  if (edit?.italic !== undefined) added.italic = edit.italic;
  if (edit?.vertical !== undefined) added.vertical = edit.vertical;
  if (text.wrap) added.wrap = text.wrap;
  const runs = edit?.runs ?? (textContentChanged(edit, text) || edit?.font ? undefined : text.runs);
  if (runs) added.runs = runs;
  const warp = edit?.warp !== undefined ? edit.warp : text.warp;
  if (warp !== undefined) added.warp = warp;
  return added;
}
