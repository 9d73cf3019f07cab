import { useEffect, useMemo } from 'react';
import { startFonts } from './fontStartup';
import { openProjectInTab, parkActive } from './albumTabs';
import { useAlbum } from '../album/store';
import { refreshKhoFonts } from '../library/khoFonts';
import { loadLibraries, resumeKhoSync } from '../library/startupLibraries';
import { LIB_FILE_DROP, loadUserLibrary } from '../library/userLibrary';
import { listen } from '../host';
import { importDroppedPhotos } from '../photos/dropImport';
import { isFileDrag } from '../shared/dropBridge';
import { startupFile } from '../shared/commands';
import { installProjectFiles, projectMenuEffects, reportOpenFailure } from './projectCommands';
import { hubShownOnStartup } from './ResourceHub';
import { useFrame } from './frameStore';
import { dispatchKey, notePointerContext } from '../shared/actions/dispatch';
import { judgeDoubleClicksByClickCount } from '../editor/tools/doubleClicks';
import { applyStoredKeymap } from '../shared/actions/keymap';
import { registerProgramActions } from './programActions';
import { runZoomCommand } from './viewActions';
import { loadDesignLibrary } from '../editor/design/designLibrary';
import { createMenuRunner } from './menuRunner';
import { MainScreen } from './MainScreen';
import { rememberOpenAlbum, startupAlbum } from './pageRestart';
import { runStartup } from './startup';
import { KEYMAP_EVENT, NEW_PROJECT_EVENT, UI_EVENT } from '../shared/events';

// The open album is saved and parked in its tab before the wizard makes another.
async function startNewAlbum(): Promise<void> {
  await parkActive();
  useFrame.getState().open('wizard');
}

// The frame: start-up, menu commands, keys, drops and closing around the main screen.
export function App() {
  const runMenuCommand = useMemo(
    () =>
      createMenuRunner({
        ...projectMenuEffects,
        file_new: startNewAlbum,
      }),
    [],
  );

  useEffect(() => {
    const stopRemembering = rememberOpenAlbum();
    void runStartup({
      loadLibraries: () => loadLibraries({ loadDesignLibrary, loadUserLibrary }),
      refreshStoreFonts: refreshKhoFonts,
      startupFile: () => startupAlbum(() => startupFile().catch(() => null)),
      openProject: (path) => openProjectInTab(path),
      onOpenFailed: reportOpenFailure,
      loadSystemFonts: startFonts,
    });
    if (hubShownOnStartup()) useFrame.getState().open('hub');
    const stopProjectFiles = installProjectFiles();
    return () => {
      stopRemembering();
      stopProjectFiles();
    };
  }, []);

  useEffect(() => {
    const cleanups: (() => void)[] = [];
    const hold = (p: Promise<() => void>) =>
      void p.then(
        (stop) => cleanups.push(stop),
        () => {},
      );
    hold(listen<string>('menu-cmd', (e) => runMenuCommand(e.payload)));
    hold(listen<string>('zoom-cmd', (e) => runZoomCommand(e.payload)));
    cleanups.push(registerProgramActions(runMenuCommand));
    cleanups.push(judgeDoubleClicksByClickCount());

    const on = <K extends keyof WindowEventMap>(type: K, fn: (e: WindowEventMap[K]) => void, capture = false) => {
      window.addEventListener(type, fn, capture);
      cleanups.push(() => window.removeEventListener(type, fn, capture));
    };
    // The stored keys changed: the actions read them again.
    on(KEYMAP_EVENT as keyof WindowEventMap, applyStoredKeymap);
    on(UI_EVENT as keyof WindowEventMap, () => useFrame.getState().rereadSwap());
    on(NEW_PROJECT_EVENT as keyof WindowEventMap, () => void startNewAlbum());
    // Online again: the kinds the store could not list at start are synced.
    on('online', () => void resumeKhoSync());
    on('pointerdown', notePointerContext, true);
    on('keydown', (e) => void dispatchKey(e));
    // After the actions, which skip a press whose default is already prevented: Ctrl+R and Ctrl+Shift+P run actions.
    on('keydown', blockBrowserKeys);
    on('contextmenu', (e) => {
      const t = e.target as HTMLElement | null;
      if (e.shiftKey || t?.tagName === 'INPUT' || t?.tagName === 'TEXTAREA' || t?.isContentEditable) return;
      e.preventDefault();
    });
    on('dragover', (e) => {
      if (!isFileDrag(e.dataTransfer?.types) || takenByLibrary(e)) return;
      e.preventDefault();
      useFrame.getState().setDropOverlay(true);
    });
    on('dragleave', (e) => {
      if (e.relatedTarget === null) useFrame.getState().setDropOverlay(false);
    });
    on('drop', (e) => {
      clearPhotoDrag();
      if (!isFileDrag(e.dataTransfer?.types)) return;
      // A part of the page that took the drop (the canvas imports and places it) prevented its default.
      const taken = e.defaultPrevented || takenByLibrary(e);
      e.preventDefault();
      useFrame.getState().setDropOverlay(false);
      if (!taken) void importDroppedPhotos();
    });
    on('dragend', clearPhotoDrag);
    const unsubscribe = useAlbum.subscribe((s) => document.body.classList.toggle('photo-dragging', s.photoDragging));
    cleanups.push(unsubscribe);
    return () => cleanups.forEach((fn) => fn());
  }, [runMenuCommand]);

  return <MainScreen runMenuCommand={runMenuCommand} />;
}

// Files dropped on the library's own areas (Mine's elements) are not photos for the album.
const takenByLibrary = (e: Event) => (e as Event & Record<string, unknown>)[LIB_FILE_DROP] === true;

function clearPhotoDrag() {
  const s = useAlbum.getState();
  if (s.photoDragging) s.setPhotoDragging(false);
  if (s.dragOverCell) s.setDragOverCell(null);
}

// The page is never reloaded or printed by the web view from the keyboard.
function blockBrowserKeys(event: KeyboardEvent): void {
  const key = event.key.toLowerCase();
  if ((event.ctrlKey || event.metaKey) && (key === 'r' || key === 'p')) event.preventDefault();
}
