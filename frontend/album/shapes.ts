import type { FrameShapeKind, Rect, VectorStyle } from './model';

// Outlines of photo frames and vector shapes, in a box.

export const SHAPE_KINDS: readonly { kind: FrameShapeKind; glyph: string }[] = [
  { kind: 'rect', glyph: '▭' },
  { kind: 'rounded', glyph: '▢' },
  { kind: 'ellipse', glyph: '⬭' },
  { kind: 'circle', glyph: '◯' },
  { kind: 'arch', glyph: '⌓' },
  { kind: 'heart', glyph: '♥' },
  { kind: 'hexagon', glyph: '⬡' },
  { kind: 'diamond', glyph: '◆' },
];

export const isShapeKind = (kind: unknown): kind is FrameShapeKind => SHAPE_KINDS.some((s) => s.kind === kind);

// The shape tool's next kind, wrapping at the end.
export function nextShapeKind(kind: FrameShapeKind): FrameShapeKind {
  const i = SHAPE_KINDS.findIndex((s) => s.kind === kind);
  return SHAPE_KINDS[(i + 1) % SHAPE_KINDS.length].kind;
}

/** @internal Read by tests. */
export const DEFAULT_SHAPE_STYLE: Readonly<VectorStyle> = Object.freeze({
  shape: 'rect',
  fill: '#d9cbb8',
  stroke: null,
  strokeFrac: 0.003,
  radiusFrac: 0,
});

// The style the shape tool draws with next; module state, never saved or undone.
let currentShapeStyle: VectorStyle = { ...DEFAULT_SHAPE_STYLE };
export const getShapeStyle = (): VectorStyle => currentShapeStyle;
export const setShapeStyle = (style: VectorStyle) => {
  currentShapeStyle = style;
};

// The part of a 2D context that outlines are drawn with.
/** @internal Read by tests. */
export interface PathSink {
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  arc(x: number, y: number, r: number, start: number, end: number, ccw?: boolean): void;
  arcTo(x1: number, y1: number, x2: number, y2: number, r: number): void;
  ellipse(x: number, y: number, rx: number, ry: number, rotation: number, start: number, end: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
  rect(x: number, y: number, w: number, h: number): void;
  closePath(): void;
}

export type ClipPath = (ctx: PathSink) => void;
export interface ClipRect {
  clipX: number;
  clipY: number;
  clipWidth: number;
  clipHeight: number;
}

function polygon(points: [number, number][]): ClipPath {
  return (ctx) => {
    ctx.moveTo(points[0][0], points[0][1]);
    for (const [px, py] of points.slice(1)) ctx.lineTo(px, py);
    ctx.closePath();
  };
}

function roundedRect({ x, y, w, h }: Rect, radius: number): ClipPath {
  // A radius beyond half the shorter side would fold the corners over.
  const a = Math.min(radius, w / 2, h / 2);
  return (ctx) => {
    ctx.moveTo(x + a, y);
    ctx.arcTo(x + w, y, x + w, y + h, a);
    ctx.arcTo(x + w, y + h, x, y + h, a);
    ctx.arcTo(x, y + h, x, y, a);
    ctx.arcTo(x, y, x + w, y, a);
    ctx.closePath();
  };
}

// A clip path for the kind, or the plain rectangle for square corners (the
// cheaper clip). `radius` is in the box's units and only rounds rectangles.
export function shapeClip(kind: string | undefined, box: Rect, radius = 0): ClipPath | ClipRect {
  const { x, y, w, h } = box;
  switch (kind) {
    case 'ellipse':
      return (ctx) => {
        ctx.ellipse(x + w / 2, y + h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
        ctx.closePath();
      };
    case 'circle':
      return (ctx) => {
        ctx.arc(x + w / 2, y + h / 2, Math.min(w, h) / 2, 0, Math.PI * 2);
        ctx.closePath();
      };
    case 'arch': {
      const r = w / 2;
      return (ctx) => {
        ctx.moveTo(x, y + h);
        ctx.lineTo(x, y + r);
        ctx.arc(x + r, y + r, r, Math.PI, 0);
        ctx.lineTo(x + w, y + h);
        ctx.closePath();
      };
    }
    case 'heart':
      return (ctx) => {
        ctx.moveTo(x + w / 2, y + h);
        ctx.bezierCurveTo(x - 0.02 * w, y + 0.55 * h, x + 0.05 * w, y + 0.02 * h, x + w / 2, y + 0.3 * h);
        ctx.bezierCurveTo(x + 0.95 * w, y + 0.02 * h, x + 1.02 * w, y + 0.55 * h, x + w / 2, y + h);
        ctx.closePath();
      };
    case 'hexagon':
      return polygon([
        [x + 0.25 * w, y],
        [x + 0.75 * w, y],
        [x + w, y + h / 2],
        [x + 0.75 * w, y + h],
        [x + 0.25 * w, y + h],
        [x, y + h / 2],
      ]);
    case 'diamond':
      return polygon([
        [x + w / 2, y],
        [x + w, y + h / 2],
        [x + w / 2, y + h],
        [x, y + h / 2],
      ]);
    case 'rounded':
      return roundedRect(box, Math.max(radius, 0.12 * Math.min(w, h)));
    default:
      if (radius > 0.5) return roundedRect(box, radius);
      return { clipX: x, clipY: y, clipWidth: w, clipHeight: h };
  }
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function traceShapePath(ctx: PathSink, style: VectorStyle, w: number, h: number): void {
  const radius = clamp(Number.isFinite(style.radiusFrac) ? style.radiusFrac : 0, 0, 0.5) * Math.min(w, h);
  const clip = shapeClip(style.shape, { x: 0, y: 0, w, h }, radius);
  if (typeof clip === 'function') clip(ctx);
  else ctx.rect(clip.clipX, clip.clipY, clip.clipWidth, clip.clipHeight);
}

interface ShapeContext extends PathSink {
  beginPath(): void;
  fillStrokeShape(shape: unknown): void;
}

export interface VectorShapeProps {
  width: number;
  height: number;
  fill?: string;
  stroke?: string;
  strokeWidth: number;
  strokeScaleEnabled: false;
  perfectDrawEnabled: false;
  sceneFunc(ctx: ShapeContext, shape: unknown): void;
  hitFunc(ctx: ShapeContext, shape: unknown): void;
}

// Properties of a custom canvas shape drawing the style. The stroke keeps its
// width when the node is scaled; the whole box is hit, also outside a heart.
export function vectorShapeProps(style: VectorStyle, w: number, h: number, spreadHeightPx: number): VectorShapeProps {
  const props: VectorShapeProps = {
    width: w,
    height: h,
    strokeWidth: style.stroke ? Math.max(0.5, style.strokeFrac * spreadHeightPx) : 0,
    strokeScaleEnabled: false,
    perfectDrawEnabled: false,
    sceneFunc(ctx, shape) {
      ctx.beginPath();
      traceShapePath(ctx, style, w, h);
      ctx.fillStrokeShape(shape);
    },
    hitFunc(ctx, shape) {
      ctx.beginPath();
      ctx.rect(0, 0, w, h);
      ctx.closePath();
      ctx.fillStrokeShape(shape);
    },
  };
  if (style.fill) props.fill = style.fill;
  if (style.stroke) props.stroke = style.stroke;
  return props;
}
