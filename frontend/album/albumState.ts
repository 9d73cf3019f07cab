// The album state's shape: the document, the editor's view of it, and what an action answers.
import type { Spread, PhotoMeta, AlbumSettings, Density, ImageMeta, FrameShapeKind } from './model';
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
