// Every way other parts find templates: by id, by album size and slot count,
// the next one, an equal grid and a random one.

import { COVER_TEMPLATES, generatedTemplate, NAMED_TEMPLATES, printTemplates, smartBasicsFor } from './catalogue';
import { kindOf, sourceOf, type SourcePreference, type Template } from './model';
import { customLayout, customLayouts, libraryTemplate, libraryTemplateNamed, loadedLibraryTemplates } from './registry';
import { sizeFits } from './sizes';

let preferredSource: SourcePreference = 'all';

export function getPreferredSource(): SourcePreference {
  return preferredSource;
}

export function setPreferredSource(value: SourcePreference): void {
  preferredSource = value;
}

// The fixed families by id, the first of an id winning as in a search in this order.
let builtInById: Map<string, Template> | null = null;

function builtIn(id: string): Template | undefined {
  if (!builtInById) {
    builtInById = new Map();
    for (const t of [...NAMED_TEMPLATES, ...printTemplates()]) if (!builtInById.has(t.id)) builtInById.set(t.id, t);
  }
  return builtInById.get(id);
}

let coverById: Map<string, Template> | null = null;

function builtInCover(id: string): Template | undefined {
  if (!coverById) {
    coverById = new Map();
    for (const t of COVER_TEMPLATES) if (!coverById.has(t.id)) coverById.set(t.id, t);
  }
  return coverById.get(id);
}

/**
 * The template with this id in any family, else a library template named like
 * the id's last segment. Every family is looked up by key: the update rules
 * ask for each spread's template on every change of the album.
 */
export function getTemplate(id: string | null | undefined): Template | undefined {
  if (!id) return undefined;
  const found = builtIn(id) ?? generatedTemplate(id) ?? builtInCover(id) ?? customLayout(id) ?? libraryTemplate(id);
  if (found) return found;
  return libraryTemplateNamed(id.slice(id.lastIndexOf('/') + 1));
}

const hasSlots = (t: Template) => t.slots.length > 0;

/** The spread templates offered for an album size: generated built-ins, then library templates, then custom layouts. */
export function templatesForSize(size: string): Template[] {
  const library = loadedLibraryTemplates().filter(
    (t) => kindOf(t) === 'spread' && hasSlots(t) && sizeFits(t.size, size),
  );
  const customs = customLayouts().filter((t) => t.size === size && kindOf(t) === 'spread' && hasSlots(t));
  // A slot count the libraries cover shows no generated templates.
  const covered = new Set([...library, ...customs].map((t) => t.slotCount));
  const listed = printTemplates().filter((t) => t.size === size && hasSlots(t));
  const builtIns = (listed.length > 0 ? listed : smartBasicsFor(size).filter(hasSlots)).filter(
    (t) => !covered.has(t.slotCount),
  );
  return [...builtIns, ...library, ...customs];
}

function bySourcePreference(list: Template[]): Template[] {
  if (preferredSource === 'all') return list;
  const preferred = list.filter((t) => sourceOf(t) === preferredSource);
  if (preferred.length > 0) return preferred;
  const basic = list.filter((t) => sourceOf(t) === 'basic');
  return basic.length > 0 ? basic : list;
}

export function suggestionTemplates(size: string): Template[] {
  return bySourcePreference(templatesForSize(size));
}

/** Covers for any album size: built-in, then library, then custom. */
export function coverTemplates(): Template[] {
  const isCover = (t: Template) => kindOf(t) === 'cover';
  return bySourcePreference([
    ...COVER_TEMPLATES,
    ...loadedLibraryTemplates().filter(isCover),
    ...customLayouts().filter(isCover),
  ]);
}

function candidates(size: string, cover: boolean): Template[] {
  return cover ? coverTemplates() : suggestionTemplates(size);
}

const byId = (a: Template, b: Template) => a.id.localeCompare(b.id);

export function availableSlotCounts(size: string, cover = false): number[] {
  return [...new Set(candidates(size, cover).map((t) => t.slotCount))].sort((a, b) => a - b);
}

/** The available slot count closest to n, the smaller on a tie; 0 when there is none. */
export function nearestSlotCount(size: string, n: number, cover = false): number {
  let best = 0;
  let bestDistance = Infinity;
  for (const count of availableSlotCounts(size, cover)) {
    const distance = Math.abs(count - n);
    if (distance < bestDistance) {
      best = count;
      bestDistance = distance;
    }
  }
  return best;
}

function after(sorted: Template[], id: string): Template | undefined {
  if (sorted.length === 0) return undefined;
  const index = sorted.findIndex((t) => t.id === id);
  return sorted[(index + 1) % sorted.length];
}

/** The next template by id with the same slot count, cyclically; the template itself when it is the only one. */
export function nextTemplateSameCount(size: string, id: string): Template | undefined {
  const current = getTemplate(id);
  if (!current) return undefined;
  const list = candidates(size, kindOf(current) === 'cover')
    .filter((t) => t.slotCount === current.slotCount)
    .sort(byId);
  if (list.length <= 1) return current;
  return after(list, id);
}

/** The next candidate by id after this one, cyclically; the first when the id is not among them. */
export function nextTemplateAny(size: string, id: string, cover = false): Template | undefined {
  return after([...candidates(size, cover)].sort(byId), id);
}

function variance(values: number[]): number {
  const mean = values.reduce((sum, v) => sum + v, 0) / values.length;
  return values.reduce((sum, v) => sum + (v - mean) ** 2, 0) / values.length;
}

// Spreads closer than this are equal: frames of the same size can give a
// variance of 1e-34 instead of 0 through rounding alone.
const EVENNESS_TOLERANCE = 1e-12;

/** The candidate with n slots whose slot widths and heights vary least, ties by id. */
export function equalTemplate(size: string, n: number, cover = false): Template | undefined {
  const spread = (t: Template) => variance(t.slots.map((s) => s.w)) + variance(t.slots.map((s) => s.h));
  let best: Template | undefined;
  let bestSpread = Infinity;
  for (const t of candidates(size, cover).filter((c) => c.slotCount === n && c.slots.length > 0)) {
    const v = spread(t);
    const tie = Math.abs(v - bestSpread) <= EVENNESS_TOLERANCE;
    if ((!tie && v < bestSpread) || (tie && best && byId(t, best) < 0)) {
      best = t;
      bestSpread = Math.min(bestSpread, v);
    }
  }
  return best;
}

/**
 * A uniformly random candidate with n slots, leaving out `excludeId` when
 * others exist. `random` answers a number in [0, 1), as Math.random does.
 */
export function randomTemplate(
  size: string,
  n: number,
  excludeId?: string | null,
  cover = false,
  random: () => number = Math.random,
): Template | undefined {
  const all = candidates(size, cover).filter((t) => t.slotCount === n);
  const pool = all.length > 1 ? all.filter((t) => t.id !== excludeId) : all;
  if (pool.length === 0) return undefined;
  return pool[Math.min(pool.length - 1, Math.floor(random() * pool.length))];
}
