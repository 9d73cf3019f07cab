import { create } from 'zustand';
import { clipboardChanges, copyTemplateTextSnapshot } from './clipboardActions';
import { replaceAt } from './lists';
import { setLayerLocks } from './locks';
import { DEFAULT_SETTINGS, type Density, type FrameShapeKind, type LockFlag, type Spread } from './model';
import { elementChanges } from './elementActions';
import { layerChanges } from './layerActions';
import { photoChanges, refreshImageInAlbum } from './photoActions';
import { projectDocument, type ProjectDocument } from './projectFormat';
import { selectionChanges } from './selectionActions';
import { loadLoupe, saveLoupe, type LoupeOptions } from './settings';
import { slotChanges } from './slotActions';
import { fillRun, spreadChanges } from './spreadActions';
import { autoDesignRun, type AutoDesignOptions, type AutoDesignOutcome } from './autoDesign';
import { albumNotice } from './notices';
import { translate } from '../shared/translate';
import { textChanges } from './textActions';
import { setPreferredSource } from '../templates/lookup';
import { applyUpdateRules, type UpdateOptions } from './updateRules';
import type { CanvasTool, AlbumDocument, EditorState, AlbumState, AlbumResult } from './albumState';

// A change: reads the state, answers what to store (or nothing to keep it).
type ChangeFn = (state: AlbumState, ...args: never[]) => AlbumResult;
// The store's action for each change: same arguments, the state supplied.
export type BoundChanges<C extends Record<string, ChangeFn>> = {
  [K in keyof C]: C[K] extends (state: AlbumState, ...args: infer A) => AlbumResult ? (...args: A) => void : never;
};

function bindChanges<C extends Record<string, ChangeFn>>(
  update: (change: AlbumChange) => void,
  changes: C,
): BoundChanges<C> {
  const bound: Record<string, (...args: unknown[]) => void> = {};
  for (const [name, fn] of Object.entries(changes)) {
    bound[name] = (...args) =>
      update((state) => (fn as (s: AlbumState, ...a: unknown[]) => AlbumResult)(state, ...args));
  }
  return bound as BoundChanges<C>;
}

interface AlbumActions
  extends
    BoundChanges<typeof spreadChanges>,
    BoundChanges<typeof photoChanges>,
    BoundChanges<typeof slotChanges>,
    BoundChanges<typeof textChanges>,
    BoundChanges<typeof elementChanges>,
    BoundChanges<typeof layerChanges>,
    BoundChanges<typeof selectionChanges>,
    BoundChanges<typeof clipboardChanges> {
  // Reloads a photo whose file changed on disk; a failed reload changes nothing.
  refreshImage(path: string): Promise<void>;
  setImporting(on: boolean): void;
  setPhotoDragging(on: boolean): void;
  setDragOverCell(cell: EditorState['dragOverCell']): void;
  setImportProgress(progress: EditorState['importProgress']): void;
  setPackSync(progress: EditorState['packSync']): void;
  setExportProgress(progress: EditorState['exportProgress']): void;
  setExportResult(result: EditorState['exportResult']): void;
  setViewZoom(zoom: number): void;
  setPreviewFont(font: string | null): void;
  setPreviewTemplate(id: string | null): void;
  setCropSlot(slot: number | null): void;
  setShapeKind(kind: FrameShapeKind): void;
  setTool(tool: CanvasTool): void;
  setZoomOut(on: boolean): void;
  setLayoutDock(open: boolean): void;
  setAlignAnchor(slot: number | null): void;
  setSelectedPhotos(ids: string[]): void;
  setDensity(density: Density): void;
  setBgColor(color: string): void;
  toggleBleed(): void;
  toggleRuler(): void;
  setLoupe(partial: Partial<LoupeOptions>): void;
  setLayerLock(keys: readonly string[], flag: LockFlag, on: boolean): void;
  // Puts a template text on the clipboard as a picture, once it is drawn.
  copyTemplateTextSnapshot(index: number): Promise<void>;
  applyProject(project: ProjectDocument): void;
  // Designs the album from its photos; tells the user when nothing could be
  // designed or photos were left over.
  autoDesign(options?: AutoDesignOptions): AutoDesignOutcome | null;
}

export type AlbumStore = AlbumState & AlbumActions;

/** @internal Read by tests and benchmarks. */
export function initialAlbumDocument(): AlbumDocument {
  return {
    size: null,
    spreads: [],
    currentIndex: 0,
    bgColor: '#ffffff',
    photoMeta: {},
    settings: { ...DEFAULT_SETTINGS },
    density: 'can',
    images: [],
  };
}

/** @internal Read by tests and benchmarks. */
export function initialEditorState(): EditorState {
  return {
    selectedSlot: null,
    selectedText: null,
    selectedTypo: null,
    selectedElement: null,
    multiSel: [],
    spreadSelected: false,
    swapSource: null,
    cropSlot: null,
    alignAnchor: null,
    selectedPhotos: [],
    previewTemplateId: null,
    previewFont: null,
    tool: 'select',
    shapeKind: 'rect',
    loupe: loadLoupe(),
    viewZoom: 1,
    zoomOut: false,
    showBleed: true,
    showRuler: true,
    layoutDockOpen: false,
    importing: false,
    photoDragging: false,
    dragOverCell: null,
    importProgress: null,
    packSync: null,
    exportProgress: null,
    exportResult: null,
    imageVersions: {},
    hasLayerStyle: false,
  };
}

export type AlbumChange = AlbumResult | ((state: AlbumStore) => AlbumResult);

const NO_TEMPLATE_NOTICE = 'No layout template fits this album size, so nothing was designed.';
const LEFT_OVER_NOTICE = "{n} photos didn't fit the spreads and stay in the photo tray.";

export const useAlbum = create<AlbumStore>()((set, get) => {
  // The one write path of the album: every action's result passes the update rules.
  const update = (change: AlbumChange, options?: UpdateOptions) => set((state) => commitChange(state, change, options));
  const setter =
    <K extends keyof EditorState | 'density' | 'bgColor'>(field: K) =>
    (value: AlbumState[K]) =>
      update({ [field]: value } as Partial<AlbumState>);

  return {
    ...initialAlbumDocument(),
    ...initialEditorState(),
    ...bindChanges(update, spreadChanges),
    ...bindChanges(update, photoChanges),
    ...bindChanges(update, slotChanges),
    ...bindChanges(update, textChanges),
    ...bindChanges(update, elementChanges),
    ...bindChanges(update, layerChanges),
    ...bindChanges(update, selectionChanges),
    ...bindChanges(update, clipboardChanges),
    autoDesign: (options) => {
      const { result, outcome } = autoDesignRun(get(), options);
      if (result) update(result);
      if (outcome?.noTemplate) albumNotice(translate(NO_TEMPLATE_NOTICE));
      else if (outcome && outcome.left > 0) albumNotice(translate(LEFT_OVER_NOTICE, { n: outcome.left }));
      return outcome;
    },
    fillTemplateSlots: (options) => {
      const { result, left } = fillRun(get(), options);
      if (result) update(result);
      if (left > 0) albumNotice(translate(LEFT_OVER_NOTICE, { n: left }));
    },
    copyTemplateTextSnapshot: (index) => copyTemplateTextSnapshot(get(), index),
    refreshImage: (path) => refreshImageInAlbum(path, update),
    setImporting: setter('importing'),
    setPhotoDragging: setter('photoDragging'),
    setDragOverCell: setter('dragOverCell'),
    setImportProgress: setter('importProgress'),
    setPackSync: setter('packSync'),
    setExportProgress: setter('exportProgress'),
    setExportResult: setter('exportResult'),
    setViewZoom: setter('viewZoom'),
    setPreviewFont: setter('previewFont'),
    setPreviewTemplate: setter('previewTemplateId'),
    setCropSlot: setter('cropSlot'),
    setShapeKind: setter('shapeKind'),
    setTool: setter('tool'),
    setZoomOut: setter('zoomOut'),
    setLayoutDock: setter('layoutDockOpen'),
    setAlignAnchor: setter('alignAnchor'),
    setSelectedPhotos: setter('selectedPhotos'),
    setDensity: setter('density'),
    setBgColor: setter('bgColor'),
    toggleBleed: () => update((s) => ({ showBleed: !s.showBleed })),
    toggleRuler: () => update((s) => ({ showRuler: !s.showRuler })),
    setLoupe: (partial) => {
      const loupe = { ...get().loupe, ...partial };
      saveLoupe(loupe);
      update({ loupe });
    },
    setLayerLock: (keys, flag, on) =>
      update((s) => {
        const spread = s.spreads[s.currentIndex];
        if (!spread || keys.length === 0) return null;
        const locks = setLayerLocks(spread.locks, keys, flag, on);
        const next: Spread = { ...spread, locks };
        if (!locks) delete next.locks;
        return { spreads: replaceAt(s.spreads, s.currentIndex, next) };
      }),
    // A whole album from a file: it replaces the one in the store, photos
    // come back through the import, and nothing of the old album is compared.
    applyProject: (project) => {
      const doc = projectDocument(project);
      setPreferredSource(doc.settings.layoutSource);
      update(
        {
          ...doc,
          images: [],
          selectedSlot: null,
          selectedText: null,
          selectedTypo: null,
          selectedElement: null,
          multiSel: [],
          cropSlot: null,
          selectedPhotos: [],
        },
        { wholeAlbum: true },
      );
    },
  };
});

// Album changes from outside the store's own actions take the same path.
/** @internal Tests change the album through the store's update path. */
export function updateAlbum(change: AlbumChange, options?: UpdateOptions): void {
  useAlbum.setState((state) => commitChange(state, change, options));
}

function commitChange(
  state: AlbumStore,
  change: AlbumChange,
  options?: UpdateOptions,
): Partial<AlbumState> | AlbumStore {
  const result = typeof change === 'function' ? change(state) : change;
  return result ? applyUpdateRules(state, result, options) : state;
}
