// One photo frame as printed: the photo placed in its frame exactly as the
// editor places it (fit, zoom, pan, turns, flips), clipped to the frame's
// shape, with its effects, mask, fade, border, opacity and frame rotation.
import Konva from 'konva';
import type { Rect, SlotTransform } from '../album/model';
import { shapeClip } from '../album/shapes';
import { gradientMaskFill } from './gradientMask';
import { bwFilter, DEFAULT_GRAIN, grainFilter, hasGrain } from './photoFilters';
import {
  activeEffects,
  blurRadiusPx,
  borderWidthPx,
  cornerRadiusPx,
  placePhotoInSlot,
  type PhotoEffect,
} from './slotPlacement';

const FILTERS: Record<PhotoEffect, Konva.Filter> = {
  bw: bwFilter as Konva.Filter,
  brighten: Konva.Filters.Brighten,
  contrast: Konva.Filters.Contrast,
  blur: Konva.Filters.Blur,
  grain: grainFilter as Konva.Filter,
};

export interface SlotDrawing {
  px: Rect;
  photo: HTMLImageElement;
  transform: SlotTransform;
  shape?: string;
  mask?: HTMLImageElement | null;
  // Pixels per point, and the album border already in pixels.
  ptPx: number;
  borderPx: number;
  borderColor: string;
  frameRot: number;
}

const rectOf = (r: Rect) => ({ x: r.x, y: r.y, width: r.w, height: r.h });

/** The frame's node, or null when the photo has no size to place. */
export function slotNode(d: SlotDrawing): Konva.Group | null {
  const { px, photo, transform: t } = d;
  const placement = placePhotoInSlot(photo.naturalWidth, photo.naturalHeight, px, t);
  if (!placement) return null;
  const radius = cornerRadiusPx(t, d.ptPx, px.w, px.h);
  const border = borderWidthPx(t, d.ptPx, d.borderPx);
  const opacity = Number.isFinite(t.opacity) ? Math.max(0, Math.min(1, t.opacity!)) : 1;
  const effects = activeEffects(t);
  const grain = hasGrain(t.grain) ? { ...DEFAULT_GRAIN, ...t.grain } : DEFAULT_GRAIN;

  const image = new Konva.Image({
    image: photo,
    x: placement.cx,
    y: placement.cy,
    width: placement.w,
    height: placement.h,
    offsetX: placement.w / 2,
    offsetY: placement.h / 2,
    rotation: placement.rotation,
    scaleX: placement.scaleX,
    scaleY: placement.scaleY,
    listening: false,
    // Read by the filters, which run only on the cached node.
    bw: t.bw,
    brightness: t.brightness ?? 0,
    contrast: t.contrast ?? 0,
    blurRadius: blurRadiusPx(t, px.w, px.h),
    grainAmount: grain.amount,
    grainSize: grain.size,
    grainRough: grain.rough,
  });
  if (effects.length) {
    image.cache();
    image.filters(effects.map((name) => FILTERS[name]));
  }

  const clip = shapeClip(d.shape ?? 'rect', px, radius);
  const clipGroup = new Konva.Group(
    typeof clip === 'function'
      ? { clipFunc: (ctx: Konva.Context) => clip(ctx), listening: false }
      : { clipX: clip.clipX, clipY: clip.clipY, clipWidth: clip.clipWidth, clipHeight: clip.clipHeight },
  );
  clipGroup.add(image);

  let content: Konva.Group = clipGroup;
  const cutBy = (shape: Konva.Shape) => {
    const group = new Konva.Group({ listening: false });
    group.add(content, shape);
    group.cache(rectOf(px));
    content = group;
  };
  if (d.mask && !d.shape)
    cutBy(new Konva.Image({ image: d.mask, ...rectOf(px), globalCompositeOperation: 'destination-in' }));
  if (t.gradient)
    cutBy(
      new Konva.Rect({
        ...rectOf(px),
        ...gradientMaskFill(t.gradient, px.w, px.h),
        globalCompositeOperation: 'destination-in',
      }),
    );
  content.opacity(opacity);

  const cx = px.x + px.w / 2;
  const cy = px.y + px.h / 2;
  const frame = new Konva.Group({ x: cx, y: cy, offsetX: cx, offsetY: cy, rotation: d.frameRot, listening: false });
  frame.add(content);
  if (border > 0)
    frame.add(
      new Konva.Rect({
        ...rectOf(px),
        stroke: d.borderColor,
        strokeWidth: border,
        cornerRadius: radius,
        opacity,
        listening: false,
      }),
    );
  return frame;
}
