// Library layouts are listed and registered without their plates and images. Whatever
// draws one (the workspace, a thumbnail, a preview) has the loader complete it first.
// Each registered template is tried once: a file that is simply not there must not start
// a read on every drawing, while a rescan's new template is tried afresh. Callers that
// come while a completion runs wait for that one.
import { useAlbum } from '../album/store';
import type { LayoutEntry } from '../shared/layoutCommands';
import { getTemplate, libraryTemplate, sourceOf, type Template } from '../templates';
import { useLibrary } from './libraryStore';
import { ensureLibraryTemplate } from './templateLoader';

/** @internal Read by tests. */
export function lacksLibraryAssets(template: Template, entry: LayoutEntry): boolean {
  return (
    (!template.bg && !!entry.bgPath) ||
    (!template.fg && !!entry.fgPath) ||
    (template.texts.length > 0 && !template.textBg && !template.textFg) ||
    (template.elements ?? []).some((element) => !element.src.startsWith('data:')) ||
    template.slots.some((slot) => !!slot.mask && !slot.maskUrl)
  );
}

// A listed layout whose template is not registered (its file was not there at the scan).
const UNREGISTERED = 'unregistered';

// By id: the template tried last, or the completion that runs.
const tried = new Map<string, Template | typeof UNREGISTERED | Promise<void>>();

async function complete(entry: LayoutEntry, shown: Template | undefined): Promise<void> {
  const done = (await ensureLibraryTemplate(entry).catch(() => undefined)) ?? libraryTemplate(entry.id);
  if (done) tried.set(entry.id, done);
  else if (!shown) tried.set(entry.id, UNREGISTERED);
  else tried.delete(entry.id);
  useAlbum.getState().resyncTemplateElements();
}

/** Starts completing the template's library layout when it should be now; the running completion when one runs. */
function completionFor(id: string, shown: Template | undefined, layouts: readonly LayoutEntry[]) {
  if (shown && sourceOf(shown) !== 'kalemo') return undefined;
  const last = tried.get(id);
  if (last instanceof Promise) return last;
  if (last === (shown ?? UNREGISTERED)) return undefined;
  const entry = layouts.find((layout) => layout.id === id);
  if (!entry || (shown && !lacksLibraryAssets(shown, entry))) return undefined;
  const running = complete(entry, shown);
  tried.set(id, running);
  return running;
}

/** Completes the registered template when it lacks assets; undefined when there is nothing to do. */
export const startLibraryCompletion = (template: Template | undefined, layouts: readonly LayoutEntry[]) =>
  template ? completionFor(template.id, template, layouts) : undefined;

/**
 * Completes the library layout with this id before it is drawn, registered or not yet;
 * a layout that cannot be completed is drawn as it is.
 */
export async function completeLayoutForDrawing(id: string): Promise<void> {
  if (!id) return;
  await completionFor(id, getTemplate(id), useLibrary.getState().layouts);
}
