// A stand-in template catalogue for unit tests: a registry of fixture
// templates and the album-size arithmetic the geometry needs.
import type { TemplateGeometry } from './templateTypes';

const registry = new Map<string, TemplateGeometry>();

export function registerFixtureTemplate<T extends TemplateGeometry>(template: T): T {
  registry.set(template.id, template);
  return template;
}

export function clearFixtureTemplates(): void {
  registry.clear();
}

export function getTemplate(id: string | null | undefined): TemplateGeometry | undefined {
  return id ? registry.get(id) : undefined;
}

export function isSinglePageSize(size: string | null | undefined): boolean {
  return !!size && /px$/i.test(size.trim());
}

export function parseSizeCm(size: string | null | undefined): { w: number; h: number } | null {
  const text = (size ?? '').trim();
  const px = /^(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)px$/i.exec(text);
  const cm = /^(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)$/.exec(text);
  const m = px ?? cm;
  if (!m) return null;
  const k = px ? 2.54 / 96 : 1;
  const w = Number(m[1]) * k;
  const h = Number(m[2]) * k;
  return w > 0 && h > 0 ? { w, h } : null;
}

export function spreadCmFor(template: Pick<TemplateGeometry, 'ratioWH'>, size: string): { w: number; h: number } | null {
  const page = parseSizeCm(size);
  if (!page) return null;
  if (isSinglePageSize(size)) return page;
  return (template.ratioWH || 2) >= 1 ? { w: page.w * 2, h: page.h } : page;
}
