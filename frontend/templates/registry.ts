// Templates that do not come with the program: library templates read from
// layout template files, and the user's custom layouts.

import { readStoredJson, writeStoredJson } from '../shared/pageStorage';
import type { Template, TemplateElement, TemplateKind, TemplateSlot, TemplateText } from './model';
import { declareProviderHook } from '../shared/providers';

// ---- Library registry (insertion order) ----

const library = new Map<string, Template>();
// The first template of each name in insertion order, built when first asked
// for after a change: look-ups by name run inside every album change.
let byName: Map<string, Template> | null = null;

/** Stores the template under its id, replacing an older one, and returns it. */
export function registerLibraryTemplate(template: Template): Template {
  library.set(template.id, template);
  byName = null;
  return template;
}

export function forgetLibraryTemplate(id: string): void {
  library.delete(id);
  byName = null;
}

export function libraryTemplate(id: string): Template | undefined {
  return library.get(id);
}

/** The first registered library template with this name. */
export function libraryTemplateNamed(name: string): Template | undefined {
  if (!byName) {
    byName = new Map();
    for (const t of library.values()) if (!byName.has(t.name)) byName.set(t.name, t);
  }
  return byName.get(name);
}

export function loadedLibraryTemplates(): Template[] {
  return [...library.values()];
}

/** Empties the registry (the page's cache clearing). @internal */
export function clearLibraryTemplates(): void {
  library.clear();
  byName = null;
}

// ---- Layout template files ----

type JsonObject = Record<string, unknown>;

const isObject = (v: unknown): v is JsonObject => typeof v === 'object' && v !== null && !Array.isArray(v);
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

const FONT_TRIM = /^[\s'"‘’“”]+|[\s'"‘’“”]+$/g;

function textOf(entry: JsonObject): TemplateText {
  const text = { ...entry } as TemplateText;
  if (typeof entry.font === 'string') text.font = entry.font.replace(FONT_TRIM, '');
  return text;
}

/** A template from a parsed layout template file; not registered. */
export function templateFromJson(
  id: string,
  name: string,
  json: unknown,
  kind: TemplateKind,
  bg?: string | null,
  size = '*',
  fg?: string | null,
  textBg?: string | null,
  textFg?: string | null,
): Template {
  const file = isObject(json) ? json : {};
  const slots = (Array.isArray(file.photoSlots) ? file.photoSlots : []).filter(isObject) as TemplateSlot[];
  const texts = (Array.isArray(file.texts) ? file.texts : []).filter(isObject).map(textOf);
  const elements = (Array.isArray(file.elements) ? file.elements : []).filter(
    (e): e is TemplateElement =>
      isObject(e) &&
      typeof e.src === 'string' &&
      e.src !== '' &&
      [e.x, e.y, e.w, e.h].every((v) => typeof v === 'number'),
  );
  const canvas = isObject(file.canvas) ? file.canvas : {};
  const template: Template = {
    id,
    size,
    name,
    ratioWH: isNumber(canvas.ratioWH) && canvas.ratioWH > 0 ? canvas.ratioWH : 2,
    slots,
    texts,
    slotCount: slots.length,
    kind,
    source: 'kalemo',
    bgHasText: file.bgHasText === true,
  };
  if (elements.length > 0) template.elements = elements;
  if (bg) template.bg = bg;
  if (fg) template.fg = fg;
  if (textBg) template.textBg = textBg;
  if (textFg) template.textFg = textFg;
  return template;
}

// ---- Custom layouts ----

const CUSTOM_LAYOUTS_KEY = 'folioforge2.customLayouts';

/** The text shown when the list could not be stored; {err} is the storage's reason. */
export const CUSTOM_LAYOUTS_STORE_FAILED = "Couldn't store the custom layouts: {err}";

let reportStoreFailure: (error: string) => void = (error) =>
  console.error(CUSTOM_LAYOUTS_STORE_FAILED.replace('{err}', error));

/** Who tells the user that the custom layouts could not be stored (the app shows it, translated). */
export function setCustomLayoutsFailureHandler(handler: (error: string) => void): void {
  reportStoreFailure = handler;
  failureHandled = true;
}
let failureHandled = false;
declareProviderHook('customLayoutsFailureHandler', () => failureHandled);

/**
 * A custom layout as it may be kept: a text id and slots with finite
 * x, y, w, h; the slot count recomputed. Anything else is refused, so a
 * broken file cannot put frames without geometry into an album.
 */
function checkedCustomLayout(entry: unknown): Template | null {
  if (!isObject(entry) || typeof entry.id !== 'string' || !Array.isArray(entry.slots)) return null;
  const slots = entry.slots;
  if (!slots.every((s) => isObject(s) && [s.x, s.y, s.w, s.h].every(isNumber))) return null;
  return {
    ...(entry as unknown as Template),
    slots: slots as TemplateSlot[],
    slotCount: slots.length,
    source: 'custom',
  };
}

function readCustomLayouts(): Template[] {
  const list = readStoredJson(CUSTOM_LAYOUTS_KEY);
  if (!Array.isArray(list)) return [];
  return list.map(checkedCustomLayout).filter((t): t is Template => t !== null);
}

const customs: Template[] = readCustomLayouts();
let customById: Map<string, Template> | null = null;

/** The custom layout with this id (the first, should a stored list repeat one). */
export function customLayout(id: string): Template | undefined {
  if (!customById) {
    customById = new Map();
    for (const t of customs) if (!customById.has(t.id)) customById.set(t.id, t);
  }
  return customById.get(id);
}

// Views that list the custom layouts hear of every change.
const customWatchers = new Set<() => void>();
let customVersion = 0;

function writeCustomLayouts(): void {
  customById = null;
  customVersion++;
  for (const watch of customWatchers) watch();
  const failure = writeStoredJson(CUSTOM_LAYOUTS_KEY, customs);
  if (failure !== null) reportStoreFailure(failure);
}

export function watchCustomLayouts(watch: () => void): () => void {
  customWatchers.add(watch);
  return () => void customWatchers.delete(watch);
}

/** Rises with every change of the custom layouts. */
export const customLayoutsVersion = (): number => customVersion;

/** Keeps a layout the user made among the custom layouts; answers it as kept, or null when it has no usable frame. */
export function addCustomLayout(template: Template): Template | null {
  const kept = checkedCustomLayout(template);
  if (!kept || kept.slotCount === 0 || customLayout(kept.id)) return null;
  customs.push(kept);
  writeCustomLayouts();
  return kept;
}

export function customLayouts(): readonly Template[] {
  return customs;
}

/** The custom layouts as JSON text, indented by 2 spaces. */
export function customsJson(): string {
  return JSON.stringify(customs, null, 2);
}

/** Adds the valid entries whose ids are new; answers how many were added. */
export function importCustomsJson(text: string): number {
  let list: unknown;
  try {
    list = JSON.parse(text);
  } catch {
    return 0;
  }
  if (!Array.isArray(list)) return 0;
  const known = new Set(customs.map((t) => t.id));
  let added = 0;
  for (const entry of list) {
    const template = checkedCustomLayout(entry);
    if (!template || known.has(template.id)) continue;
    known.add(template.id);
    customs.push(template);
    added++;
  }
  if (added > 0) writeCustomLayouts();
  return added;
}
