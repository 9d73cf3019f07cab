// The frame mover over the selected frame, wired to the album: a move or a
// resize is previewed on the frame's drawn layer alone (shifted, its frame
// node drawn at the new size), with no album write, no React render, and only
// that layer drawn again over pictures of the rest. The release writes the
// final rectangle once, inside the gesture, so the whole gesture is one undo
// step; the plates and covered texts around the frame follow from that write.
import Konva from 'konva';
import { useEffect, useRef, type RefObject } from 'react';
import { isContentLocked, isPositionLocked } from '../../album/locks';
import type { Rect, Spread } from '../../album/model';
import { useAlbum } from '../../album/store';
import { slotFromPx } from '../../render/workspaceGeometry';
import { FrameMover, type FrameRect } from './FrameMover';
import { layerGroupName, offsetLayerGroup } from '../nodes/PaintedSpread';
import { previewFrameSize } from '../nodes/PhotoSlotNode';
import { soloDraw } from '../nodes/soloDraw';
import { snapDrawn, snapMove, snapResize, type SnapScene } from '../rules/snapping';
import { onGuides, onMeasure } from './snapGuides';
import type { WorkspaceLayout } from '../rules/workspaceLayout';
import { EDIT_TAB_EVENT } from '../../shared/events';

const SAME_SIZE_PX = 0.5;

// Within half a degree of upright, either side of a whole turn.
const isUprightTurn = (deg: number) => {
  const turn = ((deg % 360) + 360) % 360;
  return turn < 0.5 || turn > 359.5;
};

export interface SelectedFrameMoverProps {
  slot: number;
  spread: Spread;
  layout: WorkspaceLayout;
  // How far the frame is turned, its template's turn included.
  turn: number;
  stageRef: RefObject<Konva.Stage | null>;
  scene(): SnapScene | null;
  onClick?(e: Konva.KonvaEventObject<MouseEvent>): void;
}

export function SelectedFrameMover({ slot, spread, layout, turn, stageRef, scene, onClick }: SelectedFrameMoverProps) {
  // The mover comes up under the pointer when a click selects the frame, so
  // the second click of a double click lands on it, not on the frame.
  const shownAt = useRef(0);
  useEffect(() => {
    shownAt.current = performance.now();
  }, []);
  const key = `s${slot}`;
  // While a gesture lasts, the content layer draws the frame alone over pictures of the rest.
  const solo = useRef<(() => void) | null>(null);
  const sized = useRef(false);
  const drawnGroup = () => stageRef.current?.findOne(`.${layerGroupName(key)}`);
  const preview = (dx: number, dy: number, size: { w: number; h: number } | null) => {
    const group = drawnGroup();
    if (!solo.current && group) solo.current = soloDraw(group);
    if (size || sized.current) previewFrameSize(group, size);
    sized.current = !!size;
    offsetLayerGroup(stageRef.current, key, dx, dy);
  };
  const putBack = () => {
    solo.current?.();
    solo.current = null;
    if (sized.current) previewFrameSize(drawnGroup(), null);
    sized.current = false;
    offsetLayerGroup(stageRef.current, key, 0, 0);
  };
  const px = layout.placement(key)?.box;
  if (!px) return null;
  const g = layout.geometry;
  const hero = g.hero === slot;
  const override = spread.slotRects?.[slot];
  const write = (rect: Rect, rotDeg: number) =>
    useAlbum.getState().setSlotRect(slot, { ...override, ...slotFromPx(g, rect, hero), rotDeg });
  const settle = (rect: FrameRect) => {
    putBack();
    write(rect, rect.rotDeg);
  };
  const noGuides = { x: 0, y: 0, v: [], h: [] };
  const enterCrop = () => {
    if (isContentLocked(spread, key)) return;
    useAlbum.getState().setCropSlot(slot);
    window.dispatchEvent(new CustomEvent(EDIT_TAB_EVENT, { detail: 'layout' }));
  };
  return (
    <FrameMover
      px={px}
      rotDeg={turn}
      locked={isPositionLocked(spread, key)}
      pad={-g.halfBorder}
      onLiveSnap={(rect) => {
        const s = scene();
        return s ? snapMove(s, rect, key) : { ...noGuides, x: rect.x, y: rect.y };
      }}
      onLiveResize={(rect) => {
        const s = scene();
        return s ? snapResize(s, rect, key) : null;
      }}
      onGuides={onGuides}
      onMeasure={(rect) => onMeasure(rect, key)}
      onLiveMove={(rect) => {
        const same = Math.abs(rect.w - px.w) <= SAME_SIZE_PX && Math.abs(rect.h - px.h) <= SAME_SIZE_PX;
        preview(rect.x - px.x, rect.y - px.y, same ? null : { w: rect.w, h: rect.h });
      }}
      onMoveEnd={settle}
      onChange={(rect) => {
        const s = scene();
        settle(s && isUprightTurn(rect.rotDeg) ? { ...snapDrawn(s, rect), rotDeg: rect.rotDeg } : rect);
      }}
      onCancel={putBack}
      onClick={(e) => {
        onClick?.(e);
        if (performance.now() - shownAt.current < Konva.dblClickWindow) enterCrop();
      }}
      onDblClick={enterCrop}
    />
  );
}
