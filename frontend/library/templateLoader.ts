// Turning a listed library layout into a template ready to draw. A scan registers bare
// templates only; their plates, slot masks, element images and pre-rendered texts are read
// here when a template is about to be used, because each is held in memory as image data.
// The template registry is the cache: a later call reads only what is still missing, so a
// read that failed once is tried again.
import {
  readLayoutBgPath,
  readLayoutFgPath,
  readLayoutJson,
  readLayoutSibling,
  type LayoutEntry,
} from '../shared/layoutCommands';
import { libraryTemplate, registerLibraryTemplate, type Template, type TemplateText } from '../templates';
import { ensureTemplateFonts } from './fonts';
import { ensureKhoItem } from './khoClient';
import { layoutTemplate } from './libraryItems';
import { useLibrary } from './libraryStore';
import { maskHasVisiblePixels } from './maskPixels';

/** A read whose failure counts as nothing there. */
const quietly = (read: Promise<string | null>): Promise<string | null> => read.catch(() => null);

/** The layout file's name without its folder and without ".json" in any case. */
function baseOf(jsonPath: string): string {
  const name = jsonPath.replace(/\\/g, '/').split('/').pop() ?? '';
  return name.replace(/\.json$/i, '');
}

function readPlates(entry: LayoutEntry): Promise<[string | null, string | null]> {
  return Promise.all([
    entry.bgPath ? quietly(readLayoutBgPath(entry.bgPath)) : null,
    entry.fgPath ? quietly(readLayoutFgPath(entry.fgPath)) : null,
  ]);
}

function withPlates(template: Template, bg: string | null, fg: string | null): Template {
  const next = { ...template };
  if (bg) next.bg = bg;
  if (fg) next.fg = fg;
  return next;
}

/** The template read from the entry's file, or null when the file does not read or parse. */
async function readTemplate(entry: LayoutEntry): Promise<Template | null> {
  try {
    const [text, [bg, fg]] = await Promise.all([readLayoutJson(entry.jsonPath), readPlates(entry)]);
    return layoutTemplate(entry, JSON.parse(text), bg, fg);
  } catch {
    return null;
  }
}

// ---- Completing the assets ----

type Completion = (template: Template, jsonPath: string) => Promise<Template>;

// A fully transparent mask would hide the slot's photo: the slot loses its mask. A mask
// that did not read keeps its name so that a later call tries again.
const withMasks: Completion = async (template, jsonPath) => {
  if (!template.slots.some((slot) => slot.mask && !slot.maskUrl)) return template;
  const slots = await Promise.all(
    template.slots.map(async (slot) => {
      if (!slot.mask || slot.maskUrl) return slot;
      const url = await quietly(readLayoutSibling(jsonPath, slot.mask));
      if (!url) return slot;
      if (await maskHasVisiblePixels(url)) return { ...slot, maskUrl: url };
      const bare = { ...slot };
      delete bare.mask;
      delete bare.maskUrl;
      return bare;
    }),
  );
  return { ...template, slots };
};

// An element whose file is not there (null) is left out. A read that failed is not proof
// of that: the element keeps its file name and is tried again, so re-applying the template
// cannot carry a passing failure into the album's spreads.
const withElements: Completion = async (template, jsonPath) => {
  const elements = template.elements ?? [];
  if (!elements.some((element) => !element.src.startsWith('data:'))) return template;
  const read = await Promise.all(
    elements.map(async (element) => {
      if (element.src.startsWith('data:')) return element;
      try {
        const data = await readLayoutSibling(jsonPath, element.src);
        return data ? { ...element, src: data } : null;
      } catch {
        return element;
      }
    }),
  );
  const kept = read.filter((element) => element !== null);
  const next = { ...template };
  if (kept.length > 0) next.elements = kept;
  else delete next.elements;
  return next;
};

const lacksImage = (text: TemplateText) => !!text.img && !text.imgSrc;

const withTextImages: Completion = async (template, jsonPath) => {
  if (!template.texts.some(lacksImage)) return template;
  const base = baseOf(jsonPath);
  const texts = await Promise.all(
    template.texts.map(async (text, i) => {
      if (!lacksImage(text)) return text;
      const data = await quietly(readLayoutSibling(jsonPath, `${base}.t${i}.png`));
      return data ? { ...text, imgSrc: data } : text;
    }),
  );
  return { ...template, texts };
};

const withTextPlates: Completion = async (template, jsonPath) => {
  if (template.texts.length === 0 || template.textBg || template.textFg) return template;
  const base = baseOf(jsonPath);
  const [textBg, textFg] = await Promise.all(
    [`${base}.text-bg.png`, `${base}.text-fg.png`].map((name) => quietly(readLayoutSibling(jsonPath, name))),
  );
  if (!textBg && !textFg) return template;
  const next = { ...template };
  if (textBg) next.textBg = textBg;
  if (textFg) next.textFg = textFg;
  return next;
};

const COMPLETIONS: readonly Completion[] = [withMasks, withElements, withTextImages, withTextPlates];

async function completeAssets(template: Template, jsonPath: string): Promise<Template> {
  let current = template;
  for (const complete of COMPLETIONS) {
    const next = await complete(current, jsonPath);
    // Each step that changed something leaves its result in the registry at once.
    if (next !== current) current = registerLibraryTemplate(next);
  }
  return current;
}

// ---- The loader ----

/**
 * The completed template of a library layout, left in the registry; nothing when the store
 * item cannot be fetched (the store client has told why) or the layout file does not read.
 */
export async function ensureLibraryTemplate(entry: LayoutEntry): Promise<Template | undefined> {
  try {
    if (!(await ensureKhoItem('layout', entry.id))) return undefined;
    const found = libraryTemplate(entry.id);
    let template: Template;
    if (found && (found.bg || (!entry.bgPath && !entry.fgPath))) {
      template = found;
    } else if (found) {
      const [bg, fg] = await readPlates(entry);
      template = registerLibraryTemplate(withPlates(found, bg, fg));
    } else {
      const read = await readTemplate(entry);
      if (!read) return undefined;
      template = registerLibraryTemplate(read);
    }
    const completed = await completeAssets(template, entry.jsonPath);
    // Fonts load on their own time: the caller can use the template at once.
    void ensureTemplateFonts(completed).catch(() => undefined);
    return completed;
  } catch {
    return undefined;
  }
}

/** The template with the images of its pre-rendered texts; unchanged when none is missing or it is no library layout. */
export async function ensureTemplateTextParts(template: Template): Promise<Template> {
  // Any template may come here; a custom layout read from storage may carry no text list.
  if (!(template.texts ?? []).some(lacksImage)) return template;
  const entry = useLibrary.getState().layouts.find((layout) => layout.id === template.id);
  if (!entry) return template;
  const next = await withTextImages(template, entry.jsonPath);
  return next === template ? template : registerLibraryTemplate(next);
}

/** Completes the library layout with this id before it is drawn, when there is one; a failure leaves it as it is. */
export async function completeLibraryLayout(id: string): Promise<void> {
  const entry = useLibrary.getState().layouts.find((layout) => layout.id === id);
  if (!entry) return;
  await ensureLibraryTemplate(entry).catch(() => undefined);
}
