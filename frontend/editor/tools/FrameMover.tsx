// The handle that moves and resizes the selected photo frame (the frame
// itself, not the photo in it), with live snapping. It reports stage pixels;
// the workspace previews a plain move by shifting the frame's drawn layer and
// writes the album once, when the gesture ends. Each gesture holds the undo
// history up while it runs and is called off by Escape or a lost pointer.
import type Konva from 'konva';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { Rect as KRect, Transformer } from 'react-konva';
import { frameThrottle } from '../../album/colorDrag';
import { beginGesture, type Gesture } from '../../album/gesture';
import type { Rect } from '../../album/model';
import { cancelGestureOnLoss } from './gestureCancel';
import { ACCENT } from '../nodes/handleStyle';
import type { SnapGuides } from '../rules/snapping';
import { useLatest } from '../../shared/useLatest';

const FRAME_MIN_PX = 24;
const DRAG_DISTANCE_PX = 4;
const ANCHORS = [
  'top-left',
  'top-center',
  'top-right',
  'middle-right',
  'bottom-right',
  'bottom-center',
  'bottom-left',
  'middle-left',
];

export interface FrameRect extends Rect {
  rotDeg: number;
}

export interface FrameMoverProps {
  px: Rect;
  rotDeg: number;
  locked: boolean;
  // Room between the frame and its handles (negative puts them inside).
  pad: number;
  onLiveSnap(rect: Rect): { x: number; y: number } & SnapGuides;
  onLiveResize(rect: Rect): ({ rect: Rect } & SnapGuides) | null;
  onGuides(guides: SnapGuides | null): void;
  onMeasure(rect: Rect | null): void;
  onLiveMove(rect: Rect): void;
  onMoveEnd?(rect: FrameRect): void;
  onChange(rect: FrameRect): void;
  // A cancelled gesture: whatever the live preview changed goes back.
  onCancel?(): void;
  onClick?(e: Konva.KonvaEventObject<MouseEvent>): void;
  onDblClick?(): void;
  onContext?(clientX: number, clientY: number): void;
}

// Only a frame that is (all but) upright snaps and previews live.
const isUpright = (rotDeg: number) => Math.abs(rotDeg) <= 0.5;

// Where the node stands for a frame: a turned frame turns about its centre;
// an upright one keeps its origin at the top-left corner, where the
// transformer's resize keeps the opposite edges in place.
function nodeAttrs(r: Rect, rotDeg: number) {
  const ox = isUpright(rotDeg) ? 0 : r.w / 2;
  const oy = isUpright(rotDeg) ? 0 : r.h / 2;
  return { x: r.x + ox, y: r.y + oy, width: r.w, height: r.h, offsetX: ox, offsetY: oy };
}

const guidesOrNone = (g: SnapGuides) => (g.v.length || g.h.length ? { v: g.v, h: g.h } : null);

export function FrameMover(props: FrameMoverProps) {
  const { px, rotDeg, locked, pad } = props;
  const latest = useLatest(props);
  const rectRef = useRef<Konva.Rect>(null);
  const trRef = useRef<Konva.Transformer>(null);
  const gesture = useRef<{ g: Gesture; detach(): void } | null>(null);

  // Guides, measure and live shift go out at most once per animation frame.
  const [live] = useState(() =>
    frameThrottle((rect: Rect, guides: SnapGuides | null) => {
      const p = latest.current;
      p.onGuides(guides);
      p.onMeasure(rect);
      p.onLiveMove(rect);
    }),
  );

  useEffect(() => {
    const tr = trRef.current;
    if (tr && rectRef.current) tr.nodes([rectRef.current]);
    tr?.getLayer()?.batchDraw();
  }, [locked]);

  // The mover takes presses from its commit on. It comes up under the pointer when a click
  // selects the frame, and until its layer is next drawn (a frame later, more on a busy page)
  // the layer's old hit picture would send a press to the frame beneath and its release to the
  // mover: the second click of a double click would then be no click at all.
  useLayoutEffect(() => {
    rectRef.current?.getLayer()?.drawHit();
  }, []);

  // Where the node stands for the frame's props.
  const home = () => {
    const node = rectRef.current;
    node?.setAttrs({ ...nodeAttrs(latest.current.px, latest.current.rotDeg), scaleX: 1, scaleY: 1 });
    node?.getLayer()?.batchDraw();
  };
  // The unrotated frame the node stands for, in stage pixels.
  const rectOfNode = (node: Konva.Rect): Rect => {
    const w = node.width() * node.scaleX();
    const h = node.height() * node.scaleY();
    return { x: node.x() - node.offsetX() * node.scaleX(), y: node.y() - node.offsetY() * node.scaleY(), w, h };
  };

  const start = () => {
    if (gesture.current) return;
    const g = beginGesture();
    const detach = cancelGestureOnLoss({
      get running() {
        return g.running;
      },
      finish: (write) => g.finish(write),
      cancel: () => cancel(),
    });
    gesture.current = { g, detach };
  };
  // Escape or a lost pointer: stop the drag or transform where it is and put everything back.
  function cancel() {
    const now = gesture.current;
    if (!now) return;
    gesture.current = null;
    now.detach();
    live.cancel();
    const node = rectRef.current;
    if (node?.isDragging()) node.stopDrag();
    trRef.current?.stopTransform();
    now.g.cancel();
    const p = latest.current;
    p.onGuides(null);
    p.onMeasure(null);
    p.onCancel?.();
    home();
  }
  // Taken away in the middle of a gesture (another selection, another spread): nothing is written.
  useEffect(
    () => () => {
      live.cancel();
      if (gesture.current) cancel();
    },
    // Cleans up on unmount only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const finish = (report: (p: FrameMoverProps) => void) => {
    const now = gesture.current;
    live.cancel();
    const p = latest.current;
    p.onGuides(null);
    p.onMeasure(null);
    if (!now) return home();
    gesture.current = null;
    now.detach();
    now.g.finish(() => report(p));
    home();
  };

  const onDragMove = () => {
    const node = rectRef.current;
    if (!node || !gesture.current || !isUpright(latest.current.rotDeg)) return;
    const r = rectOfNode(node);
    const snap = latest.current.onLiveSnap(r);
    node.position({ x: snap.x, y: snap.y });
    live({ ...r, x: snap.x, y: snap.y }, guidesOrNone(snap));
  };
  const onDragEnd = () => {
    const node = rectRef.current;
    if (!node) return;
    const rect = { ...rectOfNode(node), rotDeg: latest.current.rotDeg };
    finish((p) => (p.onMoveEnd ?? p.onChange)(rect));
  };

  const onTransform = () => {
    const node = rectRef.current;
    if (!node || !gesture.current || !isUpright(latest.current.rotDeg)) return;
    const r = rectOfNode(node);
    let rect = { ...r, w: Math.max(FRAME_MIN_PX, r.w), h: Math.max(FRAME_MIN_PX, r.h) };
    const snapped = latest.current.onLiveResize(rect);
    if (snapped) rect = snapped.rect;
    node.setAttrs({ ...nodeAttrs(rect, 0), scaleX: 1, scaleY: 1 });
    live(rect, snapped ? guidesOrNone(snapped) : null);
  };
  const onTransformEnd = () => {
    const node = rectRef.current;
    if (!node) return;
    const r = rectOfNode(node);
    const rect = {
      ...r,
      w: Math.max(FRAME_MIN_PX, r.w),
      h: Math.max(FRAME_MIN_PX, r.h),
      rotDeg: latest.current.rotDeg,
    };
    finish((p) => p.onChange(rect));
  };

  return (
    <>
      <KRect
        ref={rectRef}
        name="frame-mover"
        {...nodeAttrs(px, rotDeg)}
        rotation={rotDeg}
        fill="#ffffff"
        opacity={0.001}
        draggable={!locked}
        dragDistance={DRAG_DISTANCE_PX}
        perfectDrawEnabled={false}
        onDragStart={start}
        onDragMove={onDragMove}
        onDragEnd={onDragEnd}
        onTransformStart={start}
        onTransform={onTransform}
        onTransformEnd={onTransformEnd}
        onClick={(e) => props.onClick?.(e)}
        onDblClick={(e) => {
          e.cancelBubble = true;
          props.onDblClick?.();
        }}
        onContextMenu={(e) => {
          e.evt.preventDefault();
          props.onContext?.(e.evt.clientX, e.evt.clientY);
        }}
      />
      <Transformer
        ref={trRef}
        rotateEnabled={false}
        resizeEnabled={!locked}
        keepRatio={false}
        enabledAnchors={ANCHORS}
        padding={pad}
        anchorSize={9}
        anchorCornerRadius={5}
        anchorStroke={ACCENT}
        borderStroke={ACCENT}
        borderStrokeWidth={1.5}
        ignoreStroke
        flipEnabled={false}
        boundBoxFunc={(old, next) => (next.width < FRAME_MIN_PX || next.height < FRAME_MIN_PX ? old : next)}
      />
    </>
  );
}
