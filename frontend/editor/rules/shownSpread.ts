// Which spread and template the workspace draws: the current spread, or its
// preview under a hovered template, with the template letterboxed into the
// spread when its shape differs. A template that cannot be found draws as
// the blank template.
import { getTemplate } from '../../album/catalog';
import { letterboxFor, letterboxTemplate } from '../../album/letterbox';
import type { Rect, Spread } from '../../album/model';
import { pagesOf } from '../../album/spreads';
import { previewTemplateElements } from '../../album/templateElements';
import { BLANK_TEMPLATE, type Template } from '../../templates';

export interface ShownSpread {
  spread: Spread;
  template: Template;
  // The template as designed, before it was fitted into the letterbox band.
  design: Template;
  // The band of the spread a letterboxed template is fitted into.
  letterbox: Rect | null;
}

// Previews keep the same object while their inputs stay the same, so the
// layer nodes memoised by identity do not redraw on unrelated changes.
const previewCache = new WeakMap<Spread, Map<string, Spread>>();

function previewOf(spread: Spread, template: Template, size: string | null): Spread {
  const key = `${template.id}|${size ?? ''}`;
  const hit = previewCache.get(spread)?.get(key);
  if (hit) return hit;
  const pages = pagesOf(spread, template.ratioWH, size);
  const own = (spread.elements ?? []).filter((e) => !e.fromTemplate);
  const preview: Spread = {
    ...spread,
    transforms: {},
    slotRects: {},
    textEdits: {},
    elements: [...own, ...previewTemplateElements(template, size, pages)],
  };
  delete preview.zOrder;
  let perSpread = previewCache.get(spread);
  if (!perSpread) previewCache.set(spread, (perSpread = new Map()));
  perSpread.set(key, preview);
  return preview;
}

export function resolveShownSpread(
  current: Spread | undefined,
  previewTemplateId: string | null,
  size: string | null,
  lookup: (id: string) => Template | undefined = getTemplate,
): ShownSpread | null {
  if (!current) return null;
  const preview = previewTemplateId ? lookup(previewTemplateId) : undefined;
  const base = preview ?? (current.templateId ? lookup(current.templateId) : undefined) ?? BLANK_TEMPLATE;
  const spread = preview ? previewOf(current, preview, size) : current;
  const letterbox = letterboxFor(base, size, pagesOf(spread, base.ratioWH, size));
  return { spread, template: letterbox ? letterboxTemplate(base, letterbox) : base, design: base, letterbox };
}
