// The in-memory layout template and the template that stands in when a lookup finds nothing.

/** Where a template comes from; a template without one counts as "kalemo". */
export type TemplateSource = 'basic' | 'kalemo' | 'custom';
export type TemplateKind = 'spread' | 'cover';
/** The source filter of the suggestion lists. */
export type SourcePreference = 'all' | TemplateSource;

/** An album size id ("30x30", "1080x1350px"), "*" for any size or "social" for any pixel size. */
export type TemplateSize = string;

export const ANY_SIZE = '*';
export const SOCIAL_ANY = 'social';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** One photo frame, in fractions of the template area. */
export interface TemplateSlot extends Rect {
  /** Width over height: the real aspect for generated templates, source pixels for files. */
  ratioWH: number;
  /** File name of a mask image beside the layout file. */
  mask?: string;
  shape?: string;
  /** The mask image once loaded; never stored. */
  maskUrl?: string;
  [key: string]: unknown;
}

/** One template text, as the layout template file holds it. */
export interface TemplateText extends Rect {
  content?: string;
  font?: string;
  color?: string;
  align?: string;
  fontSizeFrac?: number;
  band?: 'fg' | 'bg';
  /** The box of the text's pre-rendered image; its presence says one exists. */
  img?: Rect;
  /** The pre-rendered image once loaded. */
  imgSrc?: string;
  [key: string]: unknown;
}

/** One decorative image of a template. */
export interface TemplateElement extends Rect {
  /** A file name beside the layout file, or a data URI once loaded. */
  src: string;
  ratioWH?: number;
  band?: 'bg';
  [key: string]: unknown;
}

/** A layout template. Never changed in place: a changed template is a new object. */
export interface Template {
  id: string;
  size: TemplateSize;
  name: string;
  /** Width over height of the area described (a whole spread for two-page sizes). */
  ratioWH: number;
  slots: TemplateSlot[];
  texts: TemplateText[];
  elements?: TemplateElement[];
  slotCount: number;
  bg?: string;
  fg?: string;
  textBg?: string;
  textFg?: string;
  source?: TemplateSource;
  kind?: TemplateKind;
  bgHasText?: boolean;
}

export const BLANK_TEMPLATE: Template = Object.freeze({
  id: '',
  size: ANY_SIZE,
  name: 'Trống',
  ratioWH: 2,
  slots: [],
  texts: [],
  slotCount: 0,
  source: 'basic',
}) as Template;

export function sourceOf(template: Template): TemplateSource {
  return template.source ?? 'kalemo';
}

export function kindOf(template: Template): TemplateKind {
  return template.kind ?? 'spread';
}
