// The overlay with which the background photo is moved and zoomed on the
// canvas. During a gesture it moves the stage's photo node directly; the
// album is written once a drag ends, and shortly after the last wheel step.
import type Konva from 'konva';
import { useEffect, useRef, useState, type PointerEvent, type RefObject } from 'react';
import type { BackgroundTransform } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { beginColorDrag, endColorDrag } from '../../album/colorDrag';
import { useAlbum } from '../../album/store';
import { translate } from '../../shared/translate';
import { clampBgTransform, placeBackgroundPhoto, type BgPlacement } from '../../render/bgPlacement';
import { BG_PHOTO_NAME } from '../nodes/PlateNodes';
import { useLatest } from '../../shared/useLatest';
import './backgroundEdit.css';

/** @internal Read by tests. */
export const BG_WHEEL_SAVE_MS = 250;
const WHEEL_STEP = 1.06;
const NEUTRAL: BgPlacement = { zoom: 1, x: 0, y: 0 };

export interface BackgroundEditLayerProps {
  stageRef: RefObject<Konva.Stage | null>;
  img: ImageMeta;
  t?: BackgroundTransform | null;
  w: number;
  h: number;
  onDone(): void;
  // Where a finished value goes; the album's background transform unless a caller says otherwise.
  commit?(t: BgPlacement): void;
}

const commitToAlbum = (t: BgPlacement) => useAlbum.getState().setBgTransform(t);

export function BackgroundEditLayer(props: BackgroundEditLayerProps) {
  const { img, w, h } = props;
  const latest = useLatest(props);
  const [start] = useState<BgPlacement>(() => clampBgTransform(props.t ?? NEUTRAL, img.width, img.height, w, h));
  const current = useRef(start);
  const drag = useRef<{ x: number; y: number; from: BgPlacement } | null>(null);
  const wheelTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const write = (t: BgPlacement) => (latest.current.commit ?? commitToAlbum)(t);
  const apply = (t: BackgroundTransform) => {
    const p = latest.current;
    const value = clampBgTransform(t, p.img.width, p.img.height, p.w, p.h);
    current.current = value;
    const node = p.stageRef.current?.findOne(`.${BG_PHOTO_NAME}`);
    const rect = placeBackgroundPhoto(p.img.width, p.img.height, p.w, p.h, value);
    if (node && rect) {
      node.setAttrs({ x: rect.x, y: rect.y, width: rect.w, height: rect.h });
      node.getLayer()?.batchDraw();
    }
    return value;
  };
  const flushWheel = () => {
    if (wheelTimer.current === null) return;
    clearTimeout(wheelTimer.current);
    wheelTimer.current = null;
    write(current.current);
  };

  // Keys in the capture phase, so nothing below reacts to the Escape or Enter that ends the edit.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' && e.key !== 'Enter') return;
      e.preventDefault();
      e.stopPropagation();
      latest.current.onDone();
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      // A wheel step not yet written is written now, so closing never loses it.
      flushWheel();
      if (drag.current) {
        drag.current = null;
        endColorDrag();
      }
    };
    // Mounted once; the handlers read the latest props.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const layer = useRef<HTMLDivElement>(null);
  // The wheel listener must not be passive to keep the page from scrolling.
  useEffect(() => {
    const el = layer.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      e.stopPropagation();
      const zoom = current.current.zoom;
      apply({ ...current.current, zoom: e.deltaY < 0 ? zoom * WHEEL_STEP : zoom / WHEEL_STEP });
      if (wheelTimer.current !== null) clearTimeout(wheelTimer.current);
      wheelTimer.current = setTimeout(() => {
        wheelTimer.current = null;
        write(current.current);
      }, BG_WHEEL_SAVE_MS);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest('button')) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { x: e.clientX, y: e.clientY, from: current.current };
    beginColorDrag();
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    apply({ zoom: d.from.zoom, x: d.from.x + (e.clientX - d.x) / w, y: d.from.y + (e.clientY - d.y) / h });
  };
  const onPointerUp = () => {
    if (!drag.current) return;
    drag.current = null;
    write(current.current);
    endColorDrag();
  };

  return (
    <div
      ref={layer}
      className="bg-edit-layer"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onDoubleClick={() => props.onDone()}
    >
      <div className="bg-edit-hint" onPointerDown={(e) => e.stopPropagation()}>
        <span>{translate('Background photo: drag to move · scroll to zoom')}</span>
        <button
          type="button"
          onClick={() => {
            flushWheel();
            write(apply(NEUTRAL));
          }}
        >
          {translate('Reset')}
        </button>
        <button type="button" onClick={() => props.onDone()}>
          {translate('Done')}
        </button>
      </div>
    </div>
  );
}
