import { useEffect, useMemo, useRef } from 'react';
import { useProject } from '../album/project';
import { useAlbum } from '../album/store';
import { getCurrentWindow, invoke, listen } from '../host';
import { importDroppedFiles, isFileDrag } from '../photos/dropImport';
import { importCancelled, recordOfImageEvent, type ImportEvent } from '../photos/importRunner';
import { reportFailedImports } from '../photos/importNotices';
import { createCloseHandler } from './closeGuard';
import { useFrame } from './frameStore';
import { blockReloadKey, handleFrameKey } from './keyboard';
import { KEYMAP_EVENT, loadKeymap, type ShortcutAction } from './keymap';
import { applyZoomCommand, createMenuRunner } from './menuRunner';
import { MainScreen } from './MainScreen';
import { toggleSwapSides, UI_EVENT } from './panelPrefs';
import { runStartup } from './startup';
import { translate } from './translate';

// The frame: start-up, menu commands, keys, drops and closing around the main screen.
export function App() {
  const runMenuCommand = useMemo(
    () =>
      createMenuRunner({
        app_undo: () => (document.activeElement && isEditable() ? void document.execCommand('undo') : undefined),
        app_redo: () => (document.activeElement && isEditable() ? void document.execCommand('redo') : undefined),
        app_home: () => {
          useProject.getState().closeProject();
          useAlbum.getState().resetAlbum();
        },
        file_new: () => useFrame.getState().open('wizard'),
      }),
    [],
  );
  const keymap = useRef(loadKeymap());

  useEffect(() => {
    void runStartup({
      startupFile: () => invoke<string | null>('startup_file').catch(() => null),
    });
  }, []);

  useEffect(() => {
    const cleanups: (() => void)[] = [];
    const hold = (p: Promise<() => void>) => void p.then((stop) => cleanups.push(stop), () => {});
    hold(listen<string>('menu-cmd', (e) => runMenuCommand(e.payload)));
    hold(listen<string>('zoom-cmd', (e) => applyZoomCommand(e.payload)));
    const win = getCurrentWindow();
    const onClose = createCloseHandler({ destroy: () => win.destroy() });
    hold(win.onCloseRequested(() => void onClose()));

    const on = <K extends keyof WindowEventMap>(type: K, fn: (e: WindowEventMap[K]) => void, capture = false) => {
      window.addEventListener(type, fn, capture);
      cleanups.push(() => window.removeEventListener(type, fn, capture));
    };
    on(KEYMAP_EVENT as keyof WindowEventMap, () => (keymap.current = loadKeymap()));
    on(UI_EVENT as keyof WindowEventMap, () => useFrame.getState().rereadSwap());
    on('folioforge:new-project' as keyof WindowEventMap, () => useFrame.getState().open('wizard'));
    on('keydown', blockReloadKey);
    on('keydown', (e) =>
      handleFrameKey(e, {
        keymap: () => keymap.current,
        runAction,
        runMenu: runMenuCommand,
        dockOpen: () => useAlbum.getState().layoutDockOpen,
        closeDock: () => useAlbum.getState().setLayoutDock(false),
        viewZoom: () => useAlbum.getState().viewZoom,
        setViewZoom: (z) => useAlbum.getState().setViewZoom(z),
        fixed: {
          toggleBleed: () => useAlbum.getState().toggleBleed(),
          toggleRuler: () => useAlbum.getState().toggleRuler(),
        },
      }),
    );
    on('contextmenu', (e) => {
      const t = e.target as HTMLElement | null;
      if (e.shiftKey || t?.tagName === 'INPUT' || t?.tagName === 'TEXTAREA' || t?.isContentEditable) return;
      e.preventDefault();
    });
    on('dragover', (e) => {
      if (!isFileDrag(e.dataTransfer?.types)) return;
      e.preventDefault();
      useFrame.getState().setDropOverlay(true);
    });
    on('dragleave', (e) => {
      if (e.relatedTarget === null) useFrame.getState().setDropOverlay(false);
    });
    on('drop', (e) => {
      clearPhotoDrag();
      if (!isFileDrag(e.dataTransfer?.types)) return;
      e.preventDefault();
      useFrame.getState().setDropOverlay(false);
      void importDrop();
    });
    on('dragend', clearPhotoDrag);
    const unsubscribe = useAlbum.subscribe((s) => document.body.classList.toggle('photo-dragging', s.photoDragging));
    cleanups.push(unsubscribe);
    return () => cleanups.forEach((fn) => fn());
  }, [runMenuCommand]);

  return <MainScreen runMenuCommand={runMenuCommand} />;
}

const isEditable = () => {
  const el = document.activeElement as HTMLElement | null;
  return !!el && (el.isContentEditable || el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');
};

function clearPhotoDrag() {
  const s = useAlbum.getState();
  if (s.photoDragging) s.setPhotoDragging(false);
  if (s.dragOverCell) s.setDragOverCell(null);
}

// The configurable actions this program has owners for; the others let the key go on.
function runAction(id: ShortcutAction, _event: KeyboardEvent, editable: boolean): boolean {
  const frame = useFrame.getState();
  const album = useAlbum.getState();
  switch (id) {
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
    case 'addSpread':
      if (editable || !album.size) return false;
      album.addSpread();
      return true;
    case 'redesign':
      album.redesignSpread();
      return true;
    default:
      return false;
  }
}

async function importDrop(): Promise<void> {
  const store = useAlbum.getState();
  const failures: string[] = [];
  let added = 0;
  let total = 0;
  const onEvent = (event: ImportEvent) => {
    const s = useAlbum.getState();
    if (event.kind === 'started') {
      total = event.total;
      s.setImportProgress({ phase: 'read', done: 0, total });
    } else if (event.kind === 'image') {
      s.addImages([recordOfImageEvent(event)]);
      added += 1;
      if (!importCancelled()) s.setImportProgress({ phase: 'read', done: added, total });
    } else if (event.kind === 'failed') {
      failures.push(event.path);
    } else if (event.kind === 'done') {
      s.setImportProgress(null);
    }
  };
  try {
    await importDroppedFiles(onEvent, (count) => store.setImportProgress({ phase: 'stage', done: 0, total: count }));
    reportFailedImports(failures);
  } catch (error) {
    alert(translate('Import dropped images error:') + ' ' + (error instanceof Error ? error.message : String(error)));
  } finally {
    useAlbum.getState().setImportProgress(null);
  }
}
