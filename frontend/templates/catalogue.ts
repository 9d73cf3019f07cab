// The built-in catalogue: generated once per album size and kept for the run.

import { ANY_SIZE, type Rect, type Template } from './model';
import { COVER_FAMILY, NAMED_FAMILY, NAMED_RATIO, rects } from './namedTemplates';
import { isSinglePageSize, parseSizeCm, parseSizePx } from './sizes';
import { MOODBOARDS, PAGE_RULES, PageGeometry } from './singlePageRules';
import { mirrorFrames, SPREAD_RULES, SpreadGeometry } from './spreadRules';

const MIRROR_SUFFIX = ' (đảo)';

/** The name in lower case with every run of characters other than a-z and 0-9 turned into "-". */
/** @internal Read by tests. */
export function slugOf(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9]+/g, '-');
}

function builtIn(id: string, size: string, name: string, ratioWH: number, frames: Rect[], kind?: 'cover'): Template {
  const slots = frames.map((f) => ({ x: f.x, y: f.y, w: f.w, h: f.h, ratioWH: (f.w / f.h) * ratioWH }));
  const template: Template = { id, size, name, ratioWH, slots, texts: [], slotCount: slots.length, source: 'basic' };
  if (kind) template.kind = kind;
  return template;
}

function spreadFamily(size: string, ratio: number): Template[] {
  const g = new SpreadGeometry(ratio);
  const out: Template[] = [];
  for (const [k, name, frames, mirrored] of SPREAD_RULES) {
    const f = frames(g);
    out.push(builtIn(`sm/${size}/${k}`, size, name, ratio, f));
    if (mirrored) out.push(builtIn(`sm/${size}/${k + 1}`, size, name + MIRROR_SUFFIX, ratio, mirrorFrames(f)));
  }
  return out;
}

function pageFamily(size: string, ratio: number): Template[] {
  const g = new PageGeometry(ratio);
  const out: Template[] = [];
  for (const [k, prefix, name, frames, mirrored] of PAGE_RULES) {
    const f = frames(g);
    out.push(builtIn(`${prefix}/${size}/${k}`, size, name, ratio, f));
    if (mirrored) out.push(builtIn(`${prefix}/${size}/${k + 1}`, size, name + MIRROR_SUFFIX, ratio, mirrorFrames(f)));
  }
  for (const [k, name, percent] of MOODBOARDS)
    out.push(builtIn(`sc/${size}/${k}`, size, name, ratio, g.moodboard(percent)));
  return out;
}

/** The rule family of a size, duplicates included; empty for a size that does not parse. */
function generateFamily(size: string): Template[] {
  if (isSinglePageSize(size)) {
    const px = parseSizePx(size);
    return px ? pageFamily(size, px.w / px.h) : [];
  }
  const page = parseSizeCm(size);
  return page ? spreadFamily(size, (2 * page.w) / page.h) : [];
}

/** Round half up to a whole percent. */
function percent(v: number): number {
  return Math.floor(v * 100 + 0.5);
}

function geometryKey(t: Template): string {
  const frames = t.slots.map((s) => [s.x, s.y, s.w, s.h].map(percent).join(',')).sort();
  return `${t.slotCount}|${frames.join(';')}`;
}

/** Leaves out every template whose slot count and rounded rectangles an earlier one has. */
/** @internal Read by tests. */
export function withoutDuplicates(templates: readonly Template[]): Template[] {
  const seen = new Set<string>();
  return templates.filter((t) => {
    const key = geometryKey(t);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

/** @internal Read by tests. */
export const PRINT_FAMILY_SIZES = ['30x30', '25x35'] as const;

/**
 * Families of other sizes kept at once. Any text can name a size (a store
 * catalogue, a damaged file), so the least recently used family beyond this
 * many is dropped; it is generated again, alike, when asked for.
 */
/** @internal Read by tests. */
export const LOOKUP_FAMILY_LIMIT = 12;

// Every generated template by id, duplicates included, so each id resolves.
const generatedById = new Map<string, Template>();
// In order of last use, the most recent last.
const familyBySize = new Map<string, Template[]>();
const isPrintSize = (size: string) => (PRINT_FAMILY_SIZES as readonly string[]).includes(size);

function dropLeastRecentFamily(): void {
  for (const [size, family] of familyBySize) {
    if (isPrintSize(size)) continue;
    familyBySize.delete(size);
    for (const t of family) if (generatedById.get(t.id) === t) generatedById.delete(t.id);
    return;
  }
}

/** The built-in family of any size, generated on first use and kept while in use. */
export function smartBasicsFor(size: string): Template[] {
  let family = familyBySize.get(size);
  if (family) {
    familyBySize.delete(size);
    familyBySize.set(size, family);
    return family;
  }
  family = generateFamily(size);
  familyBySize.set(size, family);
  for (const t of family) if (!generatedById.has(t.id)) generatedById.set(t.id, t);
  if (familyBySize.size > PRINT_FAMILY_SIZES.length + LOOKUP_FAMILY_LIMIT) dropLeastRecentFamily();
  return family;
}

/** How many sizes have their family generated now (for tests and diagnostics). @internal */
export function generatedSizeCount(): number {
  return familyBySize.size;
}

let printTemplateList: readonly Template[] | undefined;

/** The spread rules of both print sizes, each without duplicates; generated on first use, not at the page's start. */
export function printTemplates(): readonly Template[] {
  printTemplateList ??= PRINT_FAMILY_SIZES.flatMap((size) => withoutDuplicates(smartBasicsFor(size)));
  return printTemplateList;
}

export const NAMED_TEMPLATES: readonly Template[] = NAMED_FAMILY.map(([name, frames, id]) =>
  builtIn(id ?? `basic/${slugOf(name)}-${frames.length}`, ANY_SIZE, name, NAMED_RATIO, rects(frames)),
);

export const COVER_TEMPLATES: readonly Template[] = COVER_FAMILY.map(([name, frames]) =>
  builtIn(`cover/${slugOf(name)}-${frames.length}`, ANY_SIZE, name, NAMED_RATIO, rects(frames), 'cover'),
);

const GENERATED_ID = /^(?:sm|ss|sf|sc)\/([^/]+)\/\d+$/;

/**
 * A generated template by id. An id of a size not generated yet in this run
 * (an album of another size opened from disk) generates that size first.
 */
export function generatedTemplate(id: string): Template | undefined {
  const m = GENERATED_ID.exec(id);
  const found = generatedById.get(id);
  if (found) {
    if (m) smartBasicsFor(m[1]); // counts as a use of its family
    return found;
  }
  if (!m || familyBySize.has(m[1])) return undefined;
  smartBasicsFor(m[1]);
  return generatedById.get(id);
}

/** Whether an id is known without generating anything (for tests and diagnostics). @internal */
export function isGenerated(id: string): boolean {
  return generatedById.has(id);
}
