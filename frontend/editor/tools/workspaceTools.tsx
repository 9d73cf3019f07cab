// The view tools (hand, zoom, loupe) and the drawing tools (frame, shape) of
// the workspace: overlays over the stage that take the pointer while their
// tool is active.
import type Konva from 'konva';
import { useEffect, useRef, useState, type RefObject } from 'react';
import { frameThrottle, type Throttled } from '../../album/colorDrag';
import type { Rect } from '../../album/model';
import { useAlbum } from '../../album/store';
import { bandOf } from '../rules/canvasGestures';
import { clampViewZoom } from '../../render/workspaceGeometry';

/** @internal Read by tests. */
export const LOUPE_DIA = { s: 200, m: 320, l: 460 } as const;
const ZOOM_STEP = 1.25;
const LOUPE_GAP = 22;

/** @internal Read by tests. */
export const zoomToolStep = (zoom: number, out: boolean) =>
  out ? Math.max(1, zoom / ZOOM_STEP) : Math.min(4, zoom * ZOOM_STEP);

// A drawn rectangle from its start and the pointer; with Shift a square whose
// side is the larger travel, each travel keeping its sign (zero counts as positive).
/** @internal Read by tests. */
export function drawnRect(start: { x: number; y: number }, at: { x: number; y: number }, square: boolean): Rect {
  if (!square) return bandOf(start, at);
  const dx = at.x - start.x;
  const dy = at.y - start.y;
  const side = Math.max(Math.abs(dx), Math.abs(dy));
  return bandOf(start, { x: start.x + (dx < 0 ? -side : side), y: start.y + (dy < 0 ? -side : side) });
}

const MIN_DRAWN_SLOT = 24;
const MIN_DRAWN_SHAPE = 6;

// Whether a drawn rectangle is big enough to become a frame (both sides over
// 24 px) or a shape (both over 6 px).
export const isDrawnBigEnough = (tool: 'drawSlot' | 'drawShape', r: Rect) => {
  const min = tool === 'drawSlot' ? MIN_DRAWN_SLOT : MIN_DRAWN_SHAPE;
  return r.w > min && r.h > min;
};

// Where the loupe's centre goes: on the pointer, or above it (below when
// that leaves the window), kept inside the window.
/** @internal Read by tests. */
export function loupeCentre(
  pointer: { x: number; y: number },
  diameter: number,
  centred: boolean,
  view: { w: number; h: number },
): { x: number; y: number } {
  const r = diameter / 2;
  let y = pointer.y;
  if (!centred) {
    y = pointer.y - LOUPE_GAP - r;
    if (y - r < 0) y = pointer.y + LOUPE_GAP + r;
  }
  const clamp = (v: number, hi: number) => Math.max(r, Math.min(hi - r, v));
  return { x: clamp(pointer.x, view.w), y: clamp(y, view.h) };
}

interface LoupeView {
  x: number;
  y: number;
  image: string | null;
  diameter: number;
}

export function ViewToolOverlay({
  tool,
  stageRef,
  scrollRef,
  actualZoom,
  onMenu,
}: {
  tool: 'hand' | 'zoom' | 'loupe';
  stageRef: RefObject<Konva.Stage | null>;
  scrollRef: RefObject<HTMLElement | null>;
  actualZoom: number;
  onMenu(x: number, y: number): void;
}) {
  const [loupe, setLoupe] = useState<LoupeView | null>(null);
  const options = useAlbum((s) => s.loupe);
  const lastImage = useRef<string | null>(null);
  const viewZoom = useAlbum((s) => s.viewZoom);

  const sampleRef = useRef<Throttled<[number, number]> | null>(null);
  useEffect(() => {
    const sample = frameThrottle((clientX: number, clientY: number) => {
      const stage = stageRef.current;
      if (!stage) return;
      const d = LOUPE_DIA[options.size] ?? LOUPE_DIA.m;
      const ratio = Math.max(0.05, ((options.zoom / 100) * actualZoom) / (viewZoom || 1));
      const box = stage.container().getBoundingClientRect();
      const side = d / ratio;
      const px = clientX - box.left;
      const py = clientY - box.top;
      try {
        lastImage.current = stage.toDataURL({
          x: px - side / 2,
          y: py - side / 2,
          width: side,
          height: side,
          pixelRatio: ratio,
        });
      } catch {
        // A capture that fails keeps the last picture.
      }
      const at = loupeCentre({ x: clientX, y: clientY }, d, options.centered, {
        w: window.innerWidth,
        h: window.innerHeight,
      });
      setLoupe({ ...at, image: lastImage.current, diameter: d });
    });
    sampleRef.current = sample;
    return () => sample.cancel();
  }, [stageRef, options, actualZoom, viewZoom]);
  const sample = (x: number, y: number) => sampleRef.current?.(x, y);

  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.button === 2) return onMenu(e.clientX, e.clientY);
    if (e.button !== 0) return;
    const s = useAlbum.getState();
    if (tool === 'zoom') {
      s.setViewZoom(clampViewZoom(zoomToolStep(s.viewZoom, s.zoomOut !== e.altKey)));
      return;
    }
    const target = e.currentTarget;
    target.setPointerCapture?.(e.pointerId);
    if (tool === 'hand') {
      const scroll = scrollRef.current;
      const start = { x: e.clientX, y: e.clientY, left: scroll?.scrollLeft ?? 0, top: scroll?.scrollTop ?? 0 };
      const move = (ev: PointerEvent) => {
        if (!scroll) return;
        scroll.scrollLeft = start.left - (ev.clientX - start.x);
        scroll.scrollTop = start.top - (ev.clientY - start.y);
      };
      const up = () => {
        target.removeEventListener('pointermove', move);
        target.removeEventListener('pointerup', up);
      };
      target.addEventListener('pointermove', move);
      target.addEventListener('pointerup', up);
      return;
    }
    sample(e.clientX, e.clientY);
    const move = (ev: PointerEvent) => sample(ev.clientX, ev.clientY);
    const up = () => {
      sampleRef.current?.cancel();
      setLoupe(null);
      target.removeEventListener('pointermove', move);
      target.removeEventListener('pointerup', up);
    };
    target.addEventListener('pointermove', move);
    target.addEventListener('pointerup', up);
  };

  return (
    <>
      <div
        className={`view-tool-overlay ${tool}`}
        onPointerDown={onPointerDown}
        onDoubleClick={() => tool === 'zoom' && useAlbum.getState().setViewZoom(1)}
        onContextMenu={(e) => e.preventDefault()}
      />
      {loupe && (
        <div
          className="loupe-view centered"
          style={{ left: loupe.x, top: loupe.y, width: loupe.diameter, height: loupe.diameter }}
        >
          {loupe.image && <img src={loupe.image} alt="" width={loupe.diameter} height={loupe.diameter} />}
          <span className="loupe-pct">{`${options.zoom}%`}</span>
        </div>
      )}
    </>
  );
}

// The frame and shape tools: a rubber band from the press to the pointer.
export function DrawOverlay({
  tool,
  onDrawn,
}: {
  tool: 'drawSlot' | 'drawShape';
  onDrawn(tool: 'drawSlot' | 'drawShape', rect: Rect): void;
}) {
  const [band, setBand] = useState<Rect | null>(null);
  const start = useRef<{ x: number; y: number } | null>(null);
  const local = (e: React.PointerEvent<HTMLDivElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top };
  };
  return (
    <div
      className="draw-overlay"
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.currentTarget.setPointerCapture?.(e.pointerId);
        start.current = local(e);
        setBand({ ...start.current, w: 0, h: 0 });
      }}
      onPointerMove={(e) => start.current && setBand(drawnRect(start.current, local(e), e.shiftKey))}
      onPointerUp={(e) => {
        const from = start.current;
        start.current = null;
        setBand(null);
        if (from) onDrawn(tool, drawnRect(from, local(e), e.shiftKey));
      }}
      onPointerLeave={() => {
        start.current = null;
        setBand(null);
      }}
    >
      {band && <div className="draw-band" style={{ left: band.x, top: band.y, width: band.w, height: band.h }} />}
    </div>
  );
}
