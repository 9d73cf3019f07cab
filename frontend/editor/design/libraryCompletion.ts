// The workspace draws library layouts as the scan registered them, without plates or
// images. When the shown one lacks some, the loader completes it and the workspace draws
// again. Each registered template is tried once: a file that is simply not there must not
// start a read on every render, while a rescan's new template is tried afresh.
import { useEffect, useState } from 'react';
import { getTemplate } from '../../album/catalog';
import { useAlbum } from '../../album/store';
import { ensureLibraryTemplate } from '../../library/templateLoader';
import { useLibrary } from '../../library/libraryStore';
import type { LayoutEntry } from '../../shared/layoutCommands';
import { libraryTemplate, sourceOf, type Template } from '../../templates';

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

// By id: the template tried last (null while its completion runs).
const tried = new Map<string, Template | null>();

/** The library layout of the template when it should be completed now; marks it as tried. */
/** @internal Read by tests. */
export function libraryEntryToComplete(template: Template | undefined, layouts: readonly LayoutEntry[]) {
  if (!template || sourceOf(template) !== 'kalemo') return undefined;
  const last = tried.get(template.id);
  if (last === null || last === template) return undefined;
  const entry = layouts.find((layout) => layout.id === template.id);
  if (!entry || !lacksLibraryAssets(template, entry)) return undefined;
  tried.set(template.id, null);
  return entry;
}

async function complete(entry: LayoutEntry): Promise<void> {
  const done = (await ensureLibraryTemplate(entry).catch(() => undefined)) ?? libraryTemplate(entry.id);
  if (done) tried.set(entry.id, done);
  else tried.delete(entry.id);
  useAlbum.getState().resyncTemplateElements();
}

/** Completes the library template with this id when it lacks assets; answers a count that grows when one was. */
export function useLibraryTemplateCompletion(templateId: string | null | undefined): number {
  const [completed, setCompleted] = useState(0);
  const layouts = useLibrary((s) => s.layouts);
  const template = templateId ? getTemplate(templateId) : undefined;
  useEffect(() => {
    const entry = libraryEntryToComplete(template, layouts);
    if (!entry) return;
    let shown = true;
    void complete(entry).then(() => {
      if (shown) setCompleted((n) => n + 1);
    });
    return () => {
      shown = false;
    };
  }, [template, layouts]);
  return completed;
}
