import type { Rect } from './model';
import { parseSizeCm, spreadCmFor } from './catalog';
import type { TemplateGeometry } from './templateTypes';

// The pure letterbox rules live with the templates; the album's geometry
// builds on them.
import { isDesignedTemplate, letterboxRect } from '../templates/letterbox';

const isPositive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

function spreadAspectFor(template: TemplateGeometry, size: string | null | undefined, pages?: number): number | null {
  if (pages !== undefined && size) {
    const page = parseSizeCm(size);
    if (page && page.h > 0) return (page.w * pages) / page.h;
  }
  const spread = size ? spreadCmFor(template as never, size) : null;
  return spread && spread.h > 0 ? spread.w / spread.h : null;
}

export function letterboxFor(
  template: TemplateGeometry | null | undefined,
  size: string | null | undefined,
  pages?: number,
): Rect | null {
  if (!template || !isDesignedTemplate(template)) return null;
  const aspect = spreadAspectFor(template, size, pages);
  if (aspect === null) return null;
  return letterboxRect(isPositive(template.ratioWH) ? template.ratioWH : aspect, aspect);
}

const mapRect = <T extends Rect>(q: T, r: Rect): T => ({
  ...q,
  x: r.x + q.x * r.w,
  y: r.y + q.y * r.h,
  w: q.w * r.w,
  h: q.h * r.h,
});

// The mapped copies are kept per template object and rectangle, so the same
// inputs give the identical object and identity-based memoisation stays stable.
const mappedCache = new WeakMap<object, Map<string, TemplateGeometry>>();

export function letterboxTemplate<T extends TemplateGeometry>(template: T, rect: Rect | null): T {
  if (!rect) return template;
  const key = [rect.x, rect.y, rect.w, rect.h].map((n) => n.toFixed(5)).join(',');
  let perTemplate = mappedCache.get(template);
  const hit = perTemplate?.get(key);
  if (hit) return hit as T;
  const mapped: T = {
    ...template,
    slots: template.slots?.map((s) => mapRect(s, rect)),
    texts: template.texts?.map((t) => ({
      ...mapRect(t, rect),
      ...(t.img ? { img: mapRect(t.img, rect) } : {}),
      ...(typeof t.fontSizeFrac === 'number' ? { fontSizeFrac: t.fontSizeFrac * rect.h } : {}),
      ...(t.runs
        ? {
            runs: t.runs.map((run) =>
              typeof run.sizeFrac === 'number' ? { ...run, sizeFrac: run.sizeFrac * rect.h } : run,
            ),
          }
        : {}),
    })),
    elements: template.elements?.map((e) => mapRect(e, rect)),
  };
  if (!template.slots) delete mapped.slots;
  if (!template.texts) delete mapped.texts;
  if (!template.elements) delete mapped.elements;
  if (!perTemplate) mappedCache.set(template, (perTemplate = new Map()));
  perTemplate.set(key, mapped);
  return mapped;
}

export function letterboxedTemplateFor<T extends TemplateGeometry>(
  template: T | null | undefined,
  size: string | null | undefined,
  pages?: number,
): T | null | undefined {
  if (!template) return template;
  return letterboxTemplate(template, letterboxFor(template, size, pages));
}
