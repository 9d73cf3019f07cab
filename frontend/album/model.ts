export type FrameShapeKind = 'rect' | 'rounded' | 'ellipse' | 'circle' | 'arch' | 'heart' | 'hexagon' | 'diamond';
export type BlendMode = 'multiply' | 'screen' | 'color';
export type Density = 'thua' | 'can' | 'day';
export type LayoutSource = 'all' | 'basic' | 'kalemo' | 'custom';

// One rich-text run.
export interface TextRun {
  text: string;
  font?: string;
  color?: string;
  sizeFrac?: number;
  tracking?: number;
  caps?: string;
  bold?: boolean;
  italic?: boolean;
}

export interface TextWarp {
  style: 'arc';
  bend: number;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// A frame's rectangle in fractions of the area inside the spread's padding.
export interface SlotRect {
  x?: number;
  y?: number;
  w?: number;
  h?: number;
  rotDeg?: number;
  shape?: FrameShapeKind;
}

// Film grain of a photo: strength, cell size and share of per-pixel noise, each 0 to 1.
export interface GrainSetting {
  amount?: number;
  size?: number;
  rough?: number;
}

// The black-and-white mixer: on, and a weight adjustment of -100 to 100 per colour.
export interface BwSetting {
  on?: boolean;
  red?: number;
  yellow?: number;
  green?: number;
  cyan?: number;
  blue?: number;
  magenta?: number;
}

export type GradientDir = 'down' | 'up' | 'left' | 'right' | 'radial';

// A fade to transparent from `start` to `end` (fractions 0 to 1) in one direction.
export interface GradientSetting {
  dir?: GradientDir;
  start?: number;
  end?: number;
}

// How a photo sits in its frame, and its effects.
export interface SlotTransform {
  zoom?: number;
  panX?: number;
  panY?: number;
  rot?: number;
  flipH?: boolean;
  flipV?: boolean;
  fit?: 'cover' | 'contain';
  borderPt?: number;
  borderColor?: string;
  radiusPt?: number;
  opacity?: number;
  blur?: number;
  grain?: GrainSetting;
  bw?: BwSetting;
  gradient?: GradientSetting;
  brightness?: number;
  contrast?: number;
}

export interface TextEdit {
  content?: string;
  font?: string;
  color?: string;
  sizeScale?: number;
  align?: string;
  valign?: string;
  tracking?: number;
  lineHeight?: number;
  caps?: 'all' | 'none';
  bold?: boolean;
  italic?: boolean;
  vertical?: boolean;
  opacity?: number;
  runs?: TextRun[];
  warp?: TextWarp | null;
  dx?: number;
  dy?: number;
  rotDeg?: number;
  scaleX?: number;
  scaleY?: number;
  deleted?: boolean;
}

export interface AddedText {
  id: string;
  content: string;
  font: string;
  color: string;
  sizeFrac: number;
  align: string;
  valign: string;
  tracking: number;
  lineHeight: number;
  caps: 'all' | 'none';
  bold?: boolean;
  italic?: boolean;
  vertical?: boolean;
  opacity: number;
  boxW?: number;
  wrap?: boolean;
  runs?: TextRun[];
  warp?: TextWarp | null;
  rotDeg: number;
  scaleX: number;
  scaleY: number;
  x: number;
  y: number;
}

// The colour and line spacing a text is set in when neither it nor its template says.
export const DEFAULT_TEXT_COLOR = '#222222';
export const DEFAULT_LINE_HEIGHT = 1.12;

// How an added text is set unless it says otherwise: a new text, a text taken
// out of a typo, and a style field pasted empty all start from it.
export const ADDED_TEXT_DEFAULTS = Object.freeze({
  color: DEFAULT_TEXT_COLOR,
  align: 'center',
  valign: 'top',
  tracking: 0,
  lineHeight: DEFAULT_LINE_HEIGHT,
  caps: 'none',
  opacity: 1,
  rotDeg: 0,
  scaleX: 1,
  scaleY: 1,
} as const satisfies Partial<AddedText>);

export interface TypoRef {
  id: string;
  typoId: string;
  x: number;
  y: number;
  w: number;
  color: string | null;
  rotDeg?: number;
  scaleX?: number;
  scaleY?: number;
  part?: string;
  // The typo's texts are edited as live text instead of the baked picture.
  editText?: boolean;
}

export interface VectorStyle {
  shape: FrameShapeKind;
  fill: string | null;
  stroke: string | null;
  strokeFrac: number;
  radiusFrac: number;
}

export interface ElementRef {
  id: string;
  elementId: string;
  x: number;
  y: number;
  w: number;
  ratioWH?: number;
  opacity?: number;
  rotDeg?: number;
  scaleX?: number;
  scaleY?: number;
  vector?: VectorStyle;
  src?: string;
  srcPath?: string;
  fromTemplate?: string;
  underPhotos?: boolean;
}

export interface LayerLock {
  position?: true;
  content?: true;
  all?: true;
}
export type LockFlag = keyof LayerLock;

export interface LayerGroup {
  id: string;
  name: string;
  keys: string[];
  collapsed?: boolean;
}

export interface SpreadBackground {
  color?: string;
  colorB?: string;
  split?: boolean;
  opacity?: number;
  noise?: number;
}

export interface BackgroundTransform {
  zoom?: number;
  x?: number;
  y?: number;
  [field: string]: unknown;
}

export interface Spread {
  id: string;
  templateId: string;
  isCover?: boolean;
  pages?: 1 | 2;
  margin: number;
  padding?: number;
  imageIds: string[];
  transforms: Record<number, SlotTransform>;
  slotRects?: Record<number, SlotRect>;
  deletedSlots?: number[];
  bgImageId?: string | null;
  bgTransform?: BackgroundTransform | null;
  bg?: SpreadBackground;
  textEdits: Record<number, TextEdit>;
  addedTexts: AddedText[];
  typos: TypoRef[];
  elements?: ElementRef[];
  elementsFrom?: string;
  zOrder?: string[];
  hidden?: string[];
  locks?: Record<string, LayerLock>;
  blend?: Record<string, BlendMode>;
  groups?: LayerGroup[];
  layerNames?: Record<string, string>;
  layerColors?: Record<string, string>;
}

export interface PhotoMeta {
  rating?: number;
  rejected?: boolean;
  label?: number;
}

export interface AlbumSettings {
  dpi: number;
  trimMm: number;
  safeMm: number;
  borderPt: number;
  borderColor: string;
  gapPt: number;
  layoutSource: LayoutSource;
}

export const DEFAULT_SETTINGS: Readonly<AlbumSettings> = Object.freeze({
  dpi: 300,
  trimMm: 0,
  safeMm: 0,
  borderPt: 0,
  borderColor: '#ffffff',
  gapPt: 8,
  layoutSource: 'all',
});

export const CUSTOM_FACTORY_SETTINGS: Readonly<AlbumSettings> = Object.freeze({ ...DEFAULT_SETTINGS });

// Ids: prefix, "_", the page's start time and a counter, both in base 36.
const ID_EPOCH = Date.now().toString(36);
let idCounter = 0;

export function newId(prefix: string): string {
  idCounter += 1;
  return `${prefix}_${ID_EPOCH}${idCounter.toString(36)}`;
}

// Layer keys: s<slot>, t<template text>, a<added text id>, y<typo id>, e<element id>.
export const slotKey = (index: number) => `s${index}`;
export const textKey = (index: number) => `t${index}`;
export const addedTextKey = (id: string) => `a${id}`;
export const typoKey = (id: string) => `y${id}`;
export const elementKey = (id: string) => `e${id}`;
