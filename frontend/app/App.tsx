import { useEffect, useMemo, useRef } from 'react';
import { startFonts, loadAlbumFonts } from './fontStartup';
import { setOpenExtras } from './openAlbum';
import { openProjectInTab, parkActive } from './albumTabs';
import { useAlbum } from '../album/store';
import { refreshKhoFonts } from '../library/khoFonts';
import { loadLibraries, resumeKhoSync } from '../library/startupLibraries';
import { LIB_FILE_DROP, loadUserLibrary } from '../library/userLibrary';
import { listen } from '../host';
import { importDroppedPhotos, isFileDrag } from '../photos/dropImport';
import { adoptDroppedImports, autoRelinkMissing } from '../photos/relink';
import { useProject } from '../album/project';
import { startupFile } from '../shared/commands';
import { installProjectFiles, projectMenuEffects, reportOpenFailure } from './projectCommands';
import { hubShownOnStartup } from './ResourceHub';
import { useFrame } from './frameStore';
import { blockReloadKey, handleFrameKey } from './keyboard';
import { handleCanvasKey } from '../editor/tools/canvasCommands';
import { loadDesignLibrary } from '../editor/design/designLibrary';
import { setNewFromTemplate } from '../editor/design/templateFiles';
import { newFromAlbumTemplate } from './newFromTemplate';
import { KEYMAP_EVENT, loadKeymap, type ShortcutAction } from './keymap';
import { applyZoomCommand, createMenuRunner } from './menuRunner';
import { MainScreen } from './MainScreen';
import { toggleSwapSides, UI_EVENT } from './panelPrefs';
import { rememberOpenAlbum, startupAlbum } from './pageRestart';
import { runStartup } from './startup';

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
  const keymap = useRef(loadKeymap());

  useEffect(() => {
    setOpenExtras({
      loadAlbumFonts: () => void loadAlbumFonts(),
      relinkMissing: async (projectPath) => (await autoRelinkMissing(projectPath)) > 0,
      adoptDroppedImports: async () => (await adoptDroppedImports(useProject.getState().path)) > 0,
    });
    setNewFromTemplate(newFromAlbumTemplate);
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
    hold(listen<string>('zoom-cmd', (e) => applyZoomCommand(e.payload)));

    const on = <K extends keyof WindowEventMap>(type: K, fn: (e: WindowEventMap[K]) => void, capture = false) => {
      window.addEventListener(type, fn, capture);
      cleanups.push(() => window.removeEventListener(type, fn, capture));
    };
    on(KEYMAP_EVENT as keyof WindowEventMap, () => (keymap.current = loadKeymap()));
    on(UI_EVENT as keyof WindowEventMap, () => useFrame.getState().rereadSwap());
    on('folioforge:new-project' as keyof WindowEventMap, () => void startNewAlbum());
    on('keydown', blockReloadKey);
    // Kinds the store could not list at start are synced when the network comes back.
    on('online', () => void resumeKhoSync());
    on('keydown', (e) => {
      handleFrameKey(e, {
        keymap: () => keymap.current,
        runAction: (id, event, editable) => runAction(id, event, editable, runMenuCommand),
        runMenu: runMenuCommand,
        dockOpen: () => useAlbum.getState().layoutDockOpen,
        closeDock: () => useAlbum.getState().setLayoutDock(false),
        viewZoom: () => useAlbum.getState().viewZoom,
        setViewZoom: (z) => useAlbum.getState().setViewZoom(z),
        fixed: {
          toggleBleed: () => useAlbum.getState().toggleBleed(),
          toggleRuler: () => useAlbum.getState().toggleRuler(),
        },
      });
      // The canvas's keys come after the frame's, so a key the frame took never acts twice.
      handleCanvasKey(e);
    });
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

// The configurable actions this program has owners for; the others let the key go on.
function runAction(
  id: ShortcutAction,
  _event: KeyboardEvent,
  editable: boolean,
  runMenu: (id: string) => void,
): boolean {
  const frame = useFrame.getState();
  const album = useAlbum.getState();
  switch (id) {
    case 'undo':
    case 'redo':
      if (editable) return false;
      runMenu(id === 'undo' ? 'app_undo' : 'app_redo');
      return true;
    case 'save':
    case 'saveAs':
      runMenu(id === 'save' ? 'file_save' : 'file_save_as');
      return true;
    case 'toggleStrip':
      if (editable) return false;
      frame.setPref('strip', !frame.strip);
      return true;
    case 'toggleLibrary':
      frame.setPref('leftOpen', !frame.leftOpen);
      return true;
    case 'toggleProps':
      frame.setPref('propsMin', !frame.propsMin);
      return true;
    case 'swapSides':
      toggleSwapSides();
      return true;
    case 'slideShow':
    case 'fullView':
    case 'gridView':
      if (editable || album.spreads.length === 0) return false;
      frame.open(id);
      return true;
    case 'addSpread':
      if (editable || !album.size) return false;
      album.addSpread();
      return true;
    case 'redesign':
      album.redesignSpread();
      return true;
    case 'export':
      if (!album.size) return false;
      frame.open('export');
      return true;
    case 'autoDesign':
      // Not while photos are still arriving: the design would miss them.
      if (!album.importing) frame.open('autoDesign');
      return true;
    default:
      return false;
  }
}
