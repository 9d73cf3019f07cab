// A stand-in template catalogue for unit tests: a registry of fixture
// templates, with the program's own album-size arithmetic.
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

// The real size arithmetic: a copy here could drift from it unnoticed.
export { isSinglePageSize, parseSizeCm, spreadCmFor } from '../templates/sizes';
