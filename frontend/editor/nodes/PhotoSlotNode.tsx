// One photo frame of the spread on the canvas: the photo as it will print
// (placement, turns, flips, fit, effects, fade, mask or frame shape, border,
// corners, opacity, blend), its empty and missing states, the low-resolution
// badge, and the gestures on the photo. Positions are stage pixels; the node
// never writes the album, it reports through its callbacks.
import Konva from 'konva';
import { useEffect, useLayoutEffect, useRef } from 'react';
import { Circle, Group, Image as KImage, Line, Rect, Text } from 'react-konva';
import type { FrameShapeKind, Rect as Box, SlotTransform } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { beginColorDrag, endColorDrag, frameThrottle } from '../../album/colorDrag';
import { shapeClip } from '../../album/shapes';
import { gradientMaskFill } from '../../render/gradientMask';
import { useDisplayImage, useLoadedImage } from './canvasImages';
import { soloDraw } from './soloDraw';
import { useLatest } from '../../shared/useLatest';
import { bwFilter, grainFilter, DEFAULT_GRAIN, hasGrain } from '../../render/photoFilters';
import {
  activeEffects,
  blurRadiusPx,
  borderWidthPx,
  cornerRadiusPx,
  effectivePpi,
  lowPpiColor,
  panAfterDrag,
  placePhotoInSlot,
  zoomAfterWheel,
  type PhotoEffect,
} from '../../render/slotPlacement';
import { EDIT_TAB_EVENT } from '../../shared/events';

export interface LayerLockFlags {
  pos: boolean;
  content: boolean;
}
export const NO_LOCK: Readonly<LayerLockFlags> = Object.freeze({ pos: false, content: false });

export type LayerBlend = 'multiply' | 'screen' | 'color' | undefined;

export interface PhotoSlotNodeProps {
  index: number;
  px: Box;
  img?: ImageMeta | null;
  // The photo's entry in the album's image versions (raised after an outside edit).
  imageVersion?: number;
  selected?: boolean;
  crop?: boolean;
  dropTarget?: boolean;
  ppi?: number;
  frameRot?: number;
  transform: SlotTransform;
  borderPx?: number;
  borderColor?: string;
  ptPx?: number;
  bgBehind?: boolean;
  maskUrl?: string;
  shape?: FrameShapeKind;
  // The layer's blend mode and locks, as the workspace holds them around the layer.
  blend?: LayerBlend;
  lock?: LayerLockFlags;
  onSelect?(point?: { x: number; y: number }, alt?: boolean): void;
  onEnterCrop?(): void;
  onBeginMove?(clientX: number, clientY: number): void;
  onTransform?(transform: SlotTransform): void;
  onContext?(clientX: number, clientY: number): void;
}

const FILTERS: Record<PhotoEffect, Konva.Filter> = {
  bw: bwFilter as Konva.Filter,
  brighten: Konva.Filters.Brighten,
  contrast: Konva.Filters.Contrast,
  blur: Konva.Filters.Blur,
  grain: grainFilter as Konva.Filter,
};

const EMPTY_FILL = '#f1eff7';
const MISSING_MARK = '#c8c0d8';

function outlineStyle(p: { dropTarget?: boolean; crop?: boolean; selected?: boolean; empty: boolean }) {
  if (p.dropTarget) return { stroke: '#10b981', strokeWidth: 3 };
  if (p.crop) return { stroke: '#f59e0b', strokeWidth: 2, dash: [7, 5] };
  if (p.selected) return { stroke: '#6e76ff', strokeWidth: 2 };
  if (p.empty) return { stroke: 'rgba(60,40,90,0.18)', strokeWidth: 1 };
  return null;
}

// The frame's clip, drawn with the shape's path or as a rectangle.
function clipOf(shape: FrameShapeKind | undefined, px: Box, radius: number) {
  const clip = shapeClip(shape ?? 'rect', px, radius);
  return typeof clip === 'function' ? { clipFunc: (ctx: Konva.Context) => clip(ctx) } : clip;
}
// Where the image node stands for a placement (its turn and flips do not follow the frame's size).
const imageAt = (p: { cx: number; cy: number; w: number; h: number }) => ({
  x: p.cx,
  y: p.cy,
  width: p.w,
  height: p.h,
  offsetX: p.w / 2,
  offsetY: p.h / 2,
});
const outlineAt = (px: Box, inset: number, radius: number) => ({
  x: px.x + inset,
  y: px.y + inset,
  width: Math.max(0, px.w - 2 * inset),
  height: Math.max(0, px.h - 2 * inset),
  cornerRadius: Math.max(0, radius - inset),
});
const numberAt = (px: Box) => {
  const L = Math.max(13, Math.min(px.w, px.h) * 0.16);
  return { x: px.x, y: px.y + px.h / 2 - L, width: px.w, fontSize: L * 1.6 };
};
// The parts drawn over the frame's whole box carry this name.
const BOX_PART = 'frame-box';

// What a frame node draws at another size while a resize lasts, without a
// render; null puts it back as its props say.
type SizePreview = (size: { w: number; h: number } | null) => void;
const sizePreviews = new WeakMap<Konva.Node, SizePreview>();

// Shows the frame drawn inside `group` at the given size (null: as it was).
export function previewFrameSize(group: Konva.Node | null | undefined, size: { w: number; h: number } | null) {
  if (!group) return;
  const nodes = (group as Konva.Container).find?.((n: Konva.Node) => sizePreviews.has(n)) ?? [];
  for (const node of nodes) sizePreviews.get(node)!(size);
}

// Re-caches a node (or drops its cache) and redraws its layer.
function recache(node: Konva.Node | null, on: boolean) {
  if (!node) return;
  node.clearCache();
  if (on && node.width() !== undefined) node.cache();
}

export function PhotoSlotNode(props: PhotoSlotNodeProps) {
  const { px, img, transform: t, shape, bgBehind, ptPx = 0, borderPx = 0, frameRot = 0 } = props;
  const lock = props.lock ?? NO_LOCK;
  const source = useDisplayImage(img?.path, img?.thumb, props.imageVersion);
  const image = useLoadedImage(img ? source.url : null);
  const mask = useLoadedImage(props.maskUrl);
  const photoShown = !!img && !!image;
  const missing = !!img && !image && (source.failed || !source.url);

  const placement = image ? placePhotoInSlot(image.naturalWidth, image.naturalHeight, px, t) : null;
  const radius = cornerRadiusPx(t, ptPx, px.w, px.h);
  const border = borderWidthPx(t, ptPx, borderPx);
  const borderColor = t.borderColor ?? props.borderColor ?? '#ffffff';
  const opacity = Number.isFinite(t.opacity) ? Math.max(0, Math.min(1, t.opacity!)) : 1;
  const effects = photoShown ? activeEffects(t) : [];
  const gradient = photoShown && t.gradient ? t.gradient : null;
  const clipProps = clipOf(shape, px, radius);

  const rootRef = useRef<Konva.Group>(null);
  const clipRef = useRef<Konva.Group>(null);
  const borderRef = useRef<Konva.Rect>(null);
  const fadeRef = useRef<Konva.Rect>(null);
  const numberRef = useRef<Konva.Text>(null);
  const outlineRef = useRef<Konva.Rect>(null);
  const badgeRef = useRef<Konva.Group>(null);
  const imageRef = useRef<Konva.Image>(null);
  const maskGroupRef = useRef<Konva.Group>(null);
  const gradientGroupRef = useRef<Konva.Group>(null);
  const signature = JSON.stringify([img?.id, props.imageVersion ?? 0, t, shape, radius, source.thumbOnly, border]);
  const effectKey = JSON.stringify([
    effects,
    t.bw,
    t.grain,
    t.blur,
    t.brightness,
    t.contrast,
    px.w,
    px.h,
    t.zoom,
    t.rot,
  ]);

  // Inner caches first: the filtered image, then the masked group, then the fade over both.
  // The image's cache is in its own coordinates: a pan moves it without filtering it again.
  useLayoutEffect(() => {
    recache(imageRef.current, effects.length > 0);
    imageRef.current?.getLayer()?.batchDraw();
    // The effect key stands for the filters' values, the placement's size for the cached size; a
    // mask or fade coming or going makes the image node anew.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [image, mask, !!gradient, effectKey, placement?.w, placement?.h]);
  useLayoutEffect(() => {
    recache(maskGroupRef.current, !!mask);
    recache(gradientGroupRef.current, !!gradient);
    (maskGroupRef.current ?? gradientGroupRef.current ?? imageRef.current)?.getLayer()?.batchDraw();
    // The signature and the effect key stand for every value read above.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [image, mask, signature, effectKey, px.x, px.y, px.w, px.h, !!gradient]);

  // Pan drags in crop mode: window listeners, at most one update per frame.
  // The node moves its own photo while the pan lasts, so the layer around it
  // need not render for each move; the new placement is reported all the same.
  // The selected frame's outline sits inside its border.
  const inset = props.selected && photoShown && border > 0 && !props.dropTarget && !props.crop ? border / 2 : 0;
  const latest = useLatest({
    t,
    px,
    image,
    placement,
    shape,
    ptPx,
    borderPx,
    gradient,
    inset,
    onTransform: props.onTransform,
  });
  const showPlacement = (shown: SlotTransform) => {
    const { image: picture, px: frame } = latest.current;
    const node = imageRef.current;
    if (!picture || !node) return;
    const at = placePhotoInSlot(picture.naturalWidth, picture.naturalHeight, frame, shown);
    if (!at) return;
    node.position({ x: at.cx, y: at.cy });
    recache(maskGroupRef.current, true);
    recache(gradientGroupRef.current, true);
    node.getLayer()?.batchDraw();
  };
  // A live resize: every part that follows the frame's box set again, as the render would.
  const previewSize: SizePreview = (size) => {
    const now = latest.current;
    const box = size ? { ...now.px, w: size.w, h: size.h } : now.px;
    const r = cornerRadiusPx(now.t, now.ptPx, box.w, box.h);
    const cx = box.x + box.w / 2;
    const cy = box.y + box.h / 2;
    rootRef.current?.setAttrs({ x: cx, y: cy, offsetX: cx, offsetY: cy });
    clipRef.current?.setAttrs(clipOf(now.shape, box, r));
    const at = now.image ? placePhotoInSlot(now.image.naturalWidth, now.image.naturalHeight, box, now.t) : null;
    const node = imageRef.current;
    if (node && at) {
      (node as Konva.Node).setAttrs({ ...imageAt(at), blurRadius: blurRadiusPx(now.t, box.w, box.h) });
      if (node.isCached()) recache(node, true);
    }
    rootRef.current?.find(`.${BOX_PART}`).forEach((part) => part.setAttrs(rectOf(box)));
    fadeRef.current?.setAttrs(now.gradient ? gradientMaskFill(now.gradient, box.w, box.h) : {});
    borderRef.current?.setAttrs({ strokeWidth: borderWidthPx(now.t, now.ptPx, now.borderPx), cornerRadius: r });
    numberRef.current?.setAttrs(numberAt(box));
    outlineRef.current?.setAttrs(outlineAt(box, now.inset, r));
    badgeRef.current?.position({ x: box.x + 13, y: box.y + 13 });
    recache(maskGroupRef.current, !!maskGroupRef.current?.isCached());
    recache(gradientGroupRef.current, !!gradientGroupRef.current?.isCached());
    rootRef.current?.getLayer()?.batchDraw();
  };
  useEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    sizePreviews.set(root, previewSize);
    return () => void sizePreviews.delete(root);
    // The preview reads everything it needs through `latest`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const stopPan = useRef<(() => void) | null>(null);
  useEffect(() => () => stopPan.current?.(), []);

  const startPan = (clientX: number, clientY: number) => {
    const t0 = latest.current.t;
    const start = { panX: t0.panX ?? 0, panY: t0.panY ?? 0 };
    const pan = frameThrottle((dx: number, dy: number) => {
      const p = latest.current.placement;
      if (!p) return;
      const next = { ...t0, ...panAfterDrag(start, dx, dy, p.ox, p.oy) };
      showPlacement(next);
      latest.current.onTransform?.(next);
    });
    beginColorDrag();
    // Only the photo changes while it pans: its layer draws it over pictures of the rest.
    const endSolo = imageRef.current ? soloDraw(imageRef.current) : null;
    const move = (e: MouseEvent) => pan(e.clientX - clientX, e.clientY - clientY);
    // The last pending pan lands before the counter drops, inside the gesture's one undo step.
    const up = () => {
      pan.flush();
      stopPan.current?.();
    };
    stopPan.current = () => {
      pan.cancel();
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      stopPan.current = null;
      endSolo?.();
      endColorDrag();
      // Back to what the props say: the placement just written arrives with them.
      showPlacement(latest.current.t);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  const onWheel = (e: Konva.KonvaEventObject<WheelEvent>) => {
    if (!props.crop || !photoShown || e.evt.ctrlKey || e.evt.metaKey) return;
    e.evt.preventDefault();
    e.cancelBubble = true;
    props.onTransform?.({ ...t, zoom: zoomAfterWheel(t.zoom, e.evt.deltaY) });
  };
  const onMouseDown = (e: Konva.KonvaEventObject<MouseEvent>) => {
    if (e.evt.button !== 0) return;
    if (!props.crop) props.onSelect?.();
    if (!img) return;
    if (props.crop) startPan(e.evt.clientX, e.evt.clientY);
    else if (!props.selected && !lock.content) props.onBeginMove?.(e.evt.clientX, e.evt.clientY);
  };
  const onClick = (e: Konva.KonvaEventObject<MouseEvent>) => {
    const point = e.target.getStage()?.getPointerPosition() ?? undefined;
    props.onSelect?.(point, e.evt.altKey);
  };
  const onDblClick = (e: Konva.KonvaEventObject<MouseEvent>) => {
    if (!img || lock.content) return;
    e.cancelBubble = true;
    props.onSelect?.();
    props.onEnterCrop?.();
    window.dispatchEvent(new CustomEvent(EDIT_TAB_EVENT, { detail: 'layout' }));
  };
  const onContextMenu = (e: Konva.KonvaEventObject<PointerEvent>) => {
    e.evt.preventDefault();
    if (!img) return;
    props.onSelect?.();
    props.onContext?.(e.evt.clientX, e.evt.clientY);
  };

  const grain = hasGrain(t.grain) ? { ...DEFAULT_GRAIN, ...t.grain } : DEFAULT_GRAIN;
  const photo = placement && image && (
    <KImage
      ref={imageRef}
      image={image}
      {...imageAt(placement)}
      rotation={placement.rotation}
      scaleX={placement.scaleX}
      scaleY={placement.scaleY}
      filters={effects.length ? effects.map((name) => FILTERS[name]) : undefined}
      bw={t.bw}
      brightness={t.brightness ?? 0}
      contrast={t.contrast ?? 0}
      blurRadius={blurRadiusPx(t, px.w, px.h)}
      grainAmount={grain.amount}
      grainSize={grain.size}
      grainRough={grain.rough}
      globalCompositeOperation={!mask && !gradient ? props.blend : undefined}
      listening={false}
      perfectDrawEnabled={false}
    />
  );

  const empty =
    !img || missing ? (
      bgBehind && !img ? (
        <Rect
          name={BOX_PART}
          {...rectOf(px)}
          stroke="#ffffff88"
          strokeWidth={1}
          dash={[6, 5]}
          listening={false}
          perfectDrawEnabled={false}
        />
      ) : (
        <Rect name={BOX_PART} {...rectOf(px)} fill={EMPTY_FILL} listening={false} perfectDrawEnabled={false} />
      )
    ) : null;

  const clipGroup = (
    <Group ref={clipRef} {...clipProps} opacity={gradient ? 1 : opacity} listening={false}>
      {photo}
      {empty}
      {missing && <MissingMark px={px} />}
    </Group>
  );
  const masked = mask ? (
    <Group
      ref={maskGroupRef}
      opacity={opacity}
      globalCompositeOperation={gradient ? undefined : props.blend}
      listening={false}
    >
      {clipGroup}
      <KImage
        image={mask}
        name={BOX_PART}
        {...rectOf(px)}
        globalCompositeOperation="destination-in"
        listening={false}
        perfectDrawEnabled={false}
      />
    </Group>
  ) : (
    clipGroup
  );
  const faded = gradient ? (
    <Group ref={gradientGroupRef} opacity={opacity} globalCompositeOperation={props.blend} listening={false}>
      {masked}
      <Rect
        ref={fadeRef}
        name={BOX_PART}
        {...rectOf(px)}
        {...gradientMaskFill(gradient, px.w, px.h)}
        // The fill's points are relative to the rectangle's own corner.
        globalCompositeOperation="destination-in"
        listening={false}
        perfectDrawEnabled={false}
      />
    </Group>
  ) : (
    masked
  );

  const outline = outlineStyle({ ...props, empty: !img });
  const ppiValue =
    photoShown && !source.thumbOnly && img ? effectivePpi(props.ppi, img.width, img.height, px, t) : null;
  const badge = lowPpiColor(ppiValue);
  const cx = px.x + px.w / 2;
  const cy = px.y + px.h / 2;

  return (
    <Group ref={rootRef} x={cx} y={cy} offsetX={cx} offsetY={cy} rotation={frameRot}>
      {faded}
      {photoShown && border > 0 && (
        <Rect
          ref={borderRef}
          name={BOX_PART}
          {...rectOf(px)}
          stroke={borderColor}
          strokeWidth={border}
          cornerRadius={radius}
          opacity={opacity}
          globalCompositeOperation={props.blend}
          listening={false}
          perfectDrawEnabled={false}
        />
      )}
      {!img && !bgBehind && (
        <Text
          ref={numberRef}
          text={String(props.index + 1)}
          {...numberAt(px)}
          align="center"
          fill="#c8c0d8"
          listening={false}
          perfectDrawEnabled={false}
        />
      )}
      <Rect
        name={BOX_PART}
        {...rectOf(px)}
        fill="#fff"
        opacity={0}
        onWheel={onWheel}
        onMouseDown={onMouseDown}
        onClick={onClick}
        onDblClick={onDblClick}
        onContextMenu={onContextMenu}
        perfectDrawEnabled={false}
      />
      {props.dropTarget && (
        <Rect
          name={BOX_PART}
          {...rectOf(px)}
          fill="#10b981"
          opacity={0.25}
          listening={false}
          perfectDrawEnabled={false}
        />
      )}
      {outline && (
        <Rect
          ref={outlineRef}
          {...outlineAt(px, inset, radius)}
          {...outline}
          listening={false}
          perfectDrawEnabled={false}
        />
      )}
      {badge && (
        <Group ref={badgeRef} x={px.x + 13} y={px.y + 13} listening={false}>
          <Circle
            radius={9}
            fill={badge}
            shadowColor="black"
            shadowBlur={5}
            shadowOpacity={0.5}
            perfectDrawEnabled={false}
          />
          <Text
            text="!"
            x={-9}
            y={-6}
            width={18}
            align="center"
            fontSize={12}
            fontStyle="bold"
            fill="#fff"
            perfectDrawEnabled={false}
          />
        </Group>
      )}
    </Group>
  );
}

const rectOf = (px: Box) => ({ x: px.x, y: px.y, width: px.w, height: px.h });

// A photo whose picture cannot be had keeps its frame and shows a crossed box.
function MissingMark({ px }: { px: Box }) {
  const s = Math.min(px.w, px.h) * 0.18;
  const cx = px.x + px.w / 2;
  const cy = px.y + px.h / 2;
  return (
    <Group listening={false} name="missing-photo">
      <Line
        points={[cx - s, cy - s, cx + s, cy + s]}
        stroke={MISSING_MARK}
        strokeWidth={2}
        perfectDrawEnabled={false}
      />
      <Line
        points={[cx + s, cy - s, cx - s, cy + s]}
        stroke={MISSING_MARK}
        strokeWidth={2}
        perfectDrawEnabled={false}
      />
    </Group>
  );
}
