// Deleting spreads after a question. The question is answered later (the
// native dialog answers asynchronously), so the spreads are remembered by id:
// whatever moved meanwhile, exactly the spreads asked about go, and one that
// is already gone takes nothing else with it.
import type { Spread } from '../../album/model';
import { useAlbum } from '../../album/store';
import { keyHint } from '../../shared/actions/keymap';
import { translate } from '../../shared/translate';

// A spread whose loss the user would notice: a placed photo, a background
// photo, or a text, typo or element the user added (not the template's own).
/** @internal Read by tests. */
export function spreadHasContent(spread: Spread): boolean {
  return (
    spread.imageIds.some(Boolean) ||
    !!spread.bgImageId ||
    spread.addedTexts.length > 0 ||
    spread.typos.length > 0 ||
    (spread.elements ?? []).some((e) => !e.fromTemplate)
  );
}

// The question for these spreads, or null when none holds content.
/** @internal Read by tests. */
export function deleteQuestion(spreads: readonly Spread[], indices: readonly number[]): string | null {
  const listed = indices.map((i) => spreads[i]).filter((s): s is Spread => !!s);
  if (!listed.some(spreadHasContent)) return null;
  return indices.length === 1
    ? translate('Delete this spread? Its photos stay in the photo tray. ({key} to undo)', { key: keyHint('undo') })
    : translate('Delete {n} spreads? Their photos stay in the photo tray. ({key} to undo)', {
        n: indices.length,
        key: keyHint('undo'),
      });
}

export type Ask = (text: string) => boolean | Promise<boolean>;
// The native dialog makes confirm answer later, as a promise.
const systemAsk: Ask = (text) => window.confirm(text) as unknown as Promise<boolean> | boolean;

// True when the spreads may go: at once without content, else the user's answer.
async function confirmDeleteSpreads(indices: readonly number[], ask: Ask = systemAsk): Promise<boolean> {
  const question = deleteQuestion(useAlbum.getState().spreads, indices);
  if (question === null) return true;
  return Boolean(await ask(question));
}

// Asks, then removes the spreads that still carry the ids the indices had
// when asked, highest index first. Answers whether anything was removed.
export async function deleteSpreadsAfterQuestion(indices: readonly number[], ask?: Ask): Promise<boolean> {
  const ids = indices.map((i) => useAlbum.getState().spreads[i]?.id).filter((id): id is string => !!id);
  if (ids.length === 0 || !(await confirmDeleteSpreads(indices, ask))) return false;
  const store = useAlbum.getState();
  const now = ids
    .map((id) => store.spreads.findIndex((s) => s.id === id))
    .filter((i) => i >= 0)
    .sort((a, b) => b - a);
  for (const index of now) useAlbum.getState().removeSpread(index);
  return now.length > 0;
}
