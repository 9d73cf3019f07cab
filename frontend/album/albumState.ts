// The album state's shape: the document, the editor's view of it, and what an action answers.
import type { Spread, PhotoMeta, AlbumSettings, Density, FrameShapeKind } from './model';
import type { ImageMeta } from '../shared/records';
import type { LoupeOptions } from './settings';

export type CanvasTool = 'select' | 'hand' | 'zoom' | 'loupe' | 'drawShape' | 'drawSlot';

export type TextSelection = { kind: 'tpl'; index: number } | { kind: 'added'; id: string };

export interface AlbumDocument {
  size: string | null;
  spreads: Spread[];
  currentIndex: number;
  bgColor: string;
  photoMeta: Record<string, PhotoMeta>;
  settings: AlbumSettings;
  density: Density;
  images: ImageMeta[];
}

// The album's persisted fields: what its project file holds, in the file's
// order. Saving, undo, autosave and the comparison with the saved album all
// read this one list.
export const PERSISTED_FIELDS = [
  'size',
  'bgColor',
  'density',
  'currentIndex',
  'spreads',
  'photoMeta',
  'settings',
] as const satisfies readonly (keyof AlbumDocument)[];
export type PersistedField = (typeof PERSISTED_FIELDS)[number];
export type PersistedAlbum = Pick<AlbumDocument, PersistedField>;

// The album's content, what an undo step restores and an autosave counts:
// the persisted fields but the spread in view (going to another spread is not
// an edit), and the photo records, whose paths the file holds as well.
export type ContentField = Exclude<PersistedField, 'currentIndex'> | 'images';
export const CONTENT_FIELDS: readonly ContentField[] = [
  ...PERSISTED_FIELDS.filter((field): field is Exclude<PersistedField, 'currentIndex'> => field !== 'currentIndex'),
  'images',
];
export type AlbumContent = Pick<AlbumDocument, ContentField>;

// Those fields of a state, the same objects.
function pickFields<K extends keyof AlbumDocument>(
  state: Pick<AlbumDocument, K>,
  fields: readonly K[],
): Pick<AlbumDocument, K> {
  const out: Partial<Pick<AlbumDocument, K>> = {};
  for (const field of fields) out[field] = state[field];
  return out as Pick<AlbumDocument, K>;
}

export const persistedFieldsOf = (state: PersistedAlbum): PersistedAlbum => pickFields(state, PERSISTED_FIELDS);
export const contentOf = (state: AlbumContent): AlbumContent => pickFields(state, CONTENT_FIELDS);

export interface EditorState {
  selectedSlot: number | null;
  selectedText: TextSelection | null;
  selectedTypo: string | null;
  selectedElement: string | null;
  multiSel: string[];
  spreadSelected: boolean;
  swapSource: number | null;
  cropSlot: number | null;
  alignAnchor: number | null;
  selectedPhotos: string[];
  previewTemplateId: string | null;
  previewFont: string | null;
  tool: CanvasTool;
  shapeKind: FrameShapeKind;
  loupe: LoupeOptions;
  viewZoom: number;
  zoomOut: boolean;
  showBleed: boolean;
  showRuler: boolean;
  layoutDockOpen: boolean;
  importing: boolean;
  photoDragging: boolean;
  dragOverCell: { spread: number; slot: number } | null;
  importProgress: { phase: 'read' | 'stage'; done: number; total: number } | null;
  packSync: { label: string; done: number; total: number } | null;
  exportProgress: { done: number; total: number } | null;
  exportResult: { folder: string; warn?: string } | null;
  imageVersions: Record<string, number>;
  hasLayerStyle: boolean;
}

export type AlbumState = AlbumDocument & EditorState;

export type AlbumResult = Partial<AlbumState> | null | undefined;
