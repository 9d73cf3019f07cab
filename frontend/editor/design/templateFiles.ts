// Opening saved templates onto the album: a page template replaces the design
// of the current page, an album template the design of every page. In both the
// album's own photos are poured into the template's slots, and a template made
// for another page shape is re-fitted to this album's pages.
import { errorText } from '../../shared/errorText';
import type { Spread } from '../../album/model';
import { albumAlert, albumNotice } from '../../album/notices';
import {
  ALBUM_TEMPLATE_KIND,
  PAGE_TEMPLATE_KIND,
  parseSavedTemplate,
  type SavedTemplate,
  type TemplateKind,
} from '../../album/savedTemplates';
import { withTemplateElementPaths } from '../../album/elementPaths';
import { stageAspectOf } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { dialog } from '../../host';
import { preloadLibraryTemplates } from '../../library/albumTemplates';
import { libraryRoots } from '../../library/libraryRoots';
import { useLibrary } from '../../library/libraryStore';
import { readDesignFile } from '../../shared/commands';
import { keyHint } from '../../shared/actions/keymap';
import { translate } from '../../shared/translate';
import { getTemplate, loadAlbumDesign, loadDesignFit } from '../../templates';
import { declareProviderHook } from '../../shared/providers';

/** @internal Read by tests. */
export const TEMPLATE_LEFT_OVER_NOTICE = "{n} photos didn't fit the template and stay in the photo tray.";

/** The photo slots a template offers: a built-in's own count, else the library layout's, else none. */
/** @internal Read by tests. */
export function templateSlotCount(id: string): number {
  const template = getTemplate(id);
  if (template) return template.slotCount;
  return useLibrary.getState().layouts.find((layout) => layout.id === id)?.slotCount ?? 0;
}

/** The template in a file, checked as album input; null after telling the user why not, in a box they
 * close: they asked for this file. */
export async function readTemplateFile(path: string, kind: TemplateKind): Promise<SavedTemplate | null> {
  let text: string;
  try {
    text = await readDesignFile(path);
  } catch (error) {
    albumAlert(`${translate("Couldn't read the album template:")} ${errorText(error)}`);
    return null;
  }
  const read = parseSavedTemplate(text, kind);
  // Element files only inside the template's folder or the libraries.
  if (read.ok)
    return { ...read.template, spreads: withTemplateElementPaths(read.template.spreads, path, libraryRoots()) };
  if (read.why === 'not-json') albumAlert(`${translate("Couldn't read the album template:")} ${read.detail ?? ''}`);
  else
    albumAlert(
      translate(
        kind === PAGE_TEMPLATE_KIND ? 'This file is not a page template.' : 'This file is not a valid album template.',
      ),
    );
  return null;
}

/** The spread re-fitted from the page it was designed for to the page it takes in this album. */
async function refitToAlbum(spread: Spread, templateSize: string | null, target: Spread): Promise<Spread> {
  const size = useAlbum.getState().size;
  if (!size) return spread;
  const { fitDesignSpread } = await loadDesignFit();
  const from = stageAspectOf(spread, templateSize ?? size);
  const to = stageAspectOf({ ...spread, isCover: target.isCover, pages: target.pages }, size);
  return fitDesignSpread(spread, from, to, getTemplate);
}

const leftOverNotice = (n: number) => {
  if (n > 0) albumNotice(translate(TEMPLATE_LEFT_OVER_NOTICE, { n }));
};

/** Replaces the current page's design with the page template; its photos move into the template's slots. */
export async function applyPageTemplateFile(path: string): Promise<boolean> {
  if (useAlbum.getState().spreads.length === 0) {
    albumNotice(translate('Create an album first.'));
    return false;
  }
  const template = await readTemplateFile(path, PAGE_TEMPLATE_KIND);
  if (!template) return false;
  const { slotIndicesOf, photoOrder, applyDesign } = await loadAlbumDesign();
  const s = useAlbum.getState();
  const current = s.spreads[s.currentIndex];
  if (!current) return false;
  const photos = slotIndicesOf(current, templateSlotCount(current.templateId))
    .map((i) => current.imageIds[i])
    .filter((id): id is string => !!id);
  const design = template.spreads[0];
  await preloadLibraryTemplates([design]);
  const applied = applyDesign([design], photoOrder([], photos), templateSlotCount, () => current.id);
  const fitted = await refitToAlbum(
    { ...applied.spreads[0], isCover: design.isCover, pages: design.pages },
    template.size,
    current,
  );
  // The album may have moved on while the modules loaded: the page is found again by its id.
  const index = useAlbum.getState().spreads.findIndex((spread) => spread.id === current.id);
  if (index < 0) return false;
  useAlbum.getState().setSpreadDesign(index, fitted, false);
  leftOverNotice(applied.leftover);
  return true;
}

let idCounter = 0;
const newSpreadId = (nowMs: number) => `sp_${nowMs.toString(36)}${(++idCounter).toString(36)}`;

// Making a new album from a template is the frame's (it saves a new project); it hands it in here.
type NewFromTemplate = (path: string) => Promise<boolean>;
let newFromTemplate: NewFromTemplate | null = null;
export function setNewFromTemplate(fn: NewFromTemplate): void {
  newFromTemplate = fn;
}
declareProviderHook('newFromTemplate', () => newFromTemplate !== null);

/** Replaces every page's design with the album template, the album's photos poured in page order. */
export async function applyAlbumTemplateFile(path: string): Promise<boolean> {
  const template = await readTemplateFile(path, ALBUM_TEMPLATE_KIND);
  if (!template) return false;
  // An album without pages is made from the template instead.
  if (useAlbum.getState().spreads.length === 0) return newFromTemplate ? newFromTemplate(path) : false;
  const yes = await dialog.ask(
    translate(
      'Replace the design of every page with this template? Your photos are kept and re-placed. ({key} to undo)',
      { key: keyHint('undo') },
    ),
    { kind: 'warning' },
  );
  if (!yes) return false;
  const { photoOrder, applyDesign } = await loadAlbumDesign();
  await preloadLibraryTemplates(template.spreads);
  const s = useAlbum.getState();
  const kept = s.images.filter((image) => !s.photoMeta[image.id]?.rejected).map((image) => image.id);
  const order = photoOrder(s.spreads, kept);
  const now = Date.now();
  idCounter = 0;
  const applied = applyDesign(template.spreads, order, templateSlotCount, () => newSpreadId(now));
  let spreads = applied.spreads;
  if (template.size && s.size && template.size !== s.size) {
    spreads = await Promise.all(
      spreads.map((spread, i) => {
        const shaped = { ...spread, isCover: template.spreads[i].isCover, pages: template.spreads[i].pages };
        return refitToAlbum(shaped, template.size, shaped);
      }),
    );
  }
  useAlbum.getState().replaceDesign(spreads, template.bgColor);
  leftOverNotice(applied.leftover);
  return true;
}
