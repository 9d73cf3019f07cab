import type { Rect, TextRun, TextWarp } from './model';

// The fields of a layout template that the editor's geometry reads. The
// catalogue's own template records carry these and more.

/** @internal Read by tests. */
export interface TemplateSlot extends Rect {
  ratioWH?: number;
  rotDeg?: number;
  shape?: string;
  mask?: string;
  maskUrl?: string;
}

export interface TemplateText extends Rect {
  content?: string;
  font?: string;
  color?: string;
  fontSizeFrac?: number;
  rotDeg?: number;
  align?: string;
  valign?: string;
  tracking?: number;
  caps?: string;
  wrap?: boolean;
  warp?: TextWarp | null;
  runs?: TextRun[];
  band?: string;
  img?: Rect;
  imgSrc?: string;
}

/** @internal Read by tests. */
export interface TemplateElement extends Rect {
  src?: string;
  band?: string;
  ratioWH?: number;
}

export interface TemplateGeometry {
  id: string;
  name?: string;
  size?: string;
  ratioWH?: number;
  kind?: string;
  source?: string;
  slotCount?: number;
  slots?: TemplateSlot[];
  texts?: TemplateText[];
  elements?: TemplateElement[];
  bg?: string;
  fg?: string;
  textBg?: string;
  textFg?: string;
  bgHasText?: boolean;
}
