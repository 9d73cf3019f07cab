// The page side of closing the window: save first, and never drop unsaved
// changes without asking. The program's watchdog destroys the window 4 s
// after a request unless the page disarms it to ask the user.
import { saveProjectNow } from '../album/saveChain';
import { dialog, getCurrentWindow, type AppWindow } from '../host';
import { translate } from '../shared/translate';
import { saveParkedTabs } from './albumTabs';
import { hasUnsavedParked } from './tabStore';

const CLOSE_SAVE_WAIT_MS = 1_500;

type Phase = 'open' | 'saving' | 'asking' | 'closing';

export function installCloseHandler(win: AppWindow = getCurrentWindow()): () => void {
  let phase: Phase = 'open';
  const destroy = () => {
    phase = 'closing';
    void win.destroy().catch(() => {});
  };

  const onRequest = async () => {
    // A second request while the save runs closes at once; one while the
    // question is showing waits for its answer, and its own watchdog is
    // disarmed like the first one's, or it would close under the question.
    if (phase === 'saving' || phase === 'closing') return destroy();
    if (phase === 'asking') return void win.keepOpen().catch(() => {});
    phase = 'saving';
    let timer: ReturnType<typeof setTimeout> | undefined;
    const outcome = await Promise.race([
      saveProjectNow().catch(() => false),
      new Promise<'late'>((resolve) => (timer = setTimeout(() => resolve('late'), CLOSE_SAVE_WAIT_MS))),
    ]);
    clearTimeout(timer);
    if (phase !== 'saving') return;
    // A save still running goes on: the program waits for it before it exits.
    if (outcome !== false && !hasUnsavedParked()) return destroy();
    phase = 'asking';
    await win.keepOpen().catch(() => {});
    // Parked albums whose files lack their changes are written first, whatever
    // became of the open one; each one that fails asks its own question.
    if (!(await saveParkedTabs().catch(() => false))) {
      phase = 'open';
      return;
    }
    if (outcome !== false) return destroy();
    let closeAnyway = false;
    try {
      closeAnyway = await dialog.ask(
        translate("Couldn't save this album. Close it anyway and lose the unsaved changes?"),
        { kind: 'warning' },
      );
    } catch {
      // Without an answer the window stays: nothing is lost.
    }
    if (closeAnyway) destroy();
    else phase = 'open';
  };

  let stop: (() => void) | null = null;
  let stopped = false;
  void win
    .onCloseRequested(() => void onRequest())
    .then((unlisten) => {
      if (stopped) unlisten();
      else stop = unlisten;
    });
  return () => {
    stopped = true;
    stop?.();
  };
}
