// When the page's process stops (a crash, too much memory), the program loads the page
// again. The album that was open comes back from its file, which the autosave keeps up to
// date, and the user is told what happened. An album that keeps bringing the page down is
// not opened again and again.
import { dialog, pageRestarts } from '../host';
import { useProject } from '../album/project';
import { projectNameOf } from '../album/projectPaths';
import { readStoredText, writeStoredText } from '../shared/pageStorage';
import { translate } from '../shared/translate';

/** @internal Read by tests. */
export const OPEN_ALBUM_KEY = 'folioforge2.openAlbum';
// Reloads after which the open album is still opened again.
const RESTARTS_REOPENING = 2;

// Keeps the path of the open album in the page's storage, which outlives the page's process.
export function rememberOpenAlbum(): () => void {
  return useProject.subscribe((state, previous) => {
    if (state.path !== previous.path) writeStoredText(OPEN_ALBUM_KEY, state.path ?? '');
  });
}

// The album to open at start: after a reload forced by a stopped page, the album that was
// open (with a notice); otherwise what `normalStart` names (the command line's album).
export async function startupAlbum(normalStart: () => Promise<string | null>): Promise<string | null> {
  const restarts = await pageRestarts().catch(() => 0);
  if (restarts <= 0) return normalStart();
  const path = readStoredText(OPEN_ALBUM_KEY) || null;
  const reopen = path !== null && restarts <= RESTARTS_REOPENING;
  const name = path ? projectNameOf(path) : '';
  const text = reopen
    ? translate(
        'The page stopped unexpectedly and was loaded again. The album “{name}” is opened again as last saved.',
        {
          name,
        },
      )
    : path
      ? translate(
          'The page stopped unexpectedly again and was loaded again. Open the album “{name}” when you are ready.',
          {
            name,
          },
        )
      : translate('The page stopped unexpectedly and was loaded again.');
  const title = reopen ? translate('The album was opened again') : translate('The page was loaded again');
  void dialog.message(text, { title, kind: 'warning' }).catch(() => {});
  return reopen ? path : null;
}
