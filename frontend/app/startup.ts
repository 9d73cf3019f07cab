// The page's start, one step after the other. Steps whose owners have not
// joined the program yet are simply absent.

export interface StartupSteps {
  // The store (or the legacy pack folders), the saved designs, the user library.
  loadLibraries?: () => Promise<unknown>;
  // The store's font catalogue and the open album's store fonts, once the store's switch is
  // known; not awaited, as it may wait on the network.
  refreshStoreFonts?: () => Promise<unknown>;
  // The album named on the command line, or null.
  startupFile?: () => Promise<string | null>;
  // Opens the start-up album; not awaited, so the font scan runs meanwhile.
  openProject?: (path: string) => Promise<unknown>;
  onOpenFailed?: (error: unknown) => void;
  // The system fonts for the font store and the font index.
  loadSystemFonts?: () => Promise<unknown>;
}

export async function runStartup(steps: StartupSteps): Promise<void> {
  try {
    await steps.loadLibraries?.();
  } catch {
    // The page starts with what it has.
  }
  steps.refreshStoreFonts?.().catch(() => undefined);
  let file: string | null;
  try {
    file = (await steps.startupFile?.()) ?? null;
  } catch {
    file = null;
  }
  if (file && steps.openProject) {
    steps.openProject(file).catch((error: unknown) => steps.onOpenFailed?.(error));
  }
  try {
    await steps.loadSystemFonts?.();
  } catch {
    // Fonts are optional at start.
  }
}
