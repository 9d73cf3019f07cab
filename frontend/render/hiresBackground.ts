// The full-size background plate of a library layout for the print: the
// template itself carries a reduced copy that is fine on screen only.
import { useLibrary } from '../library/libraryStore';
import { readLayoutBg, readLayoutBgPath } from '../shared/layoutCommands';
import { getLayoutLibraryFolder, LEGACY_LAYOUT_FOLDER_KEY } from '../shared/layoutLibraryFolder';
import { readStoredText } from '../shared/pageStorage';
import type { Template } from '../templates';

/** A data URI of the full-size background, or null. Never rejects: every failed read goes on to the next place. */
export async function resolveHiresBg(template: Pick<Template, 'id'>): Promise<string | null> {
  const entry = useLibrary.getState().layouts.find((layout) => layout.id === template.id);
  if (entry?.bgPath) {
    const found = await readLayoutBgPath(entry.bgPath).catch(() => null);
    if (found) return found;
  }
  const folder = readStoredText(LEGACY_LAYOUT_FOLDER_KEY) || getLayoutLibraryFolder();
  if (!folder) return null;
  const name = template.id.slice(template.id.lastIndexOf('/') + 1);
  return readLayoutBg(folder, name).catch(() => null);
}
