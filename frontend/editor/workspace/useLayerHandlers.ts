// The pointer handlers every layer node of the workspace shares: selecting on
// press and click, the photo move of a frame, and the drag of the selected
// layers with its snapping, written to the store on release.
import type Konva from 'konva';
import { useMemo, useRef, type RefObject } from 'react';
import { beginColorDrag, endColorDrag } from '../../album/colorDrag';
import { parseLayerKey } from '../../album/layerKeys';
import type { Rect } from '../../album/model';
import { selectionKeysOf } from '../../album/selectionActions';
import { orderKeys } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { EDIT_TAB_EVENT } from '../../shared/events';
import type { LayerHandlers } from '../nodes/layerNodes';
import { offsetLayerGroup } from '../nodes/PaintedSpread';
import { resolveShownSpread } from '../rules/shownSpread';
import { snapMove, type SnapScene } from '../rules/snapping';
import type { WorkspaceLayout } from '../rules/workspaceLayout';
import type { GuidePusher } from '../tools/snapGuides';
import { frameSelect, layerSelect, selectLayerByKey } from '../tools/workspaceSelection';

interface DragStart {
  x: number;
  y: number;
  bounds: Rect;
}

export interface LayerInput {
  stageRef: RefObject<Konva.Stage | null>;
  layoutRef: RefObject<WorkspaceLayout | null>;
  modifierHeld: RefObject<boolean>;
  sceneOf(): SnapScene | null;
  pusher: GuidePusher;
  // Starts a photo drag out of frame `index` (the photo drag's press).
  pressPhoto: RefObject<(index: number, clientX: number, clientY: number) => void>;
}

// One object for the workspace's life, so the handlers never break the nodes' memoisation.
export function useLayerHandlers({
  stageRef,
  layoutRef,
  modifierHeld,
  sceneOf,
  pusher,
  pressPhoto,
}: LayerInput): LayerHandlers {
  const dragStart = useRef<DragStart | null>(null);
  return useMemo<LayerHandlers>(() => {
    const clickScene = () => {
      const l = layoutRef.current!;
      const spread = resolveShownSpread(
        useAlbum.getState().spreads[useAlbum.getState().currentIndex],
        useAlbum.getState().previewTemplateId,
        useAlbum.getState().size,
      )?.spread;
      return {
        paintOrder: orderKeys(spread?.zOrder, l.keys),
        hidden: l.hidden,
        bounds: l.bounds,
        hasPhoto: (i: number) => !!spread?.imageIds[i],
      };
    };
    const pointOf = () => stageRef.current?.getPointerPosition() ?? { x: 0, y: 0 };
    const secondary = (e: Konva.KonvaEventObject<MouseEvent | TouchEvent>) => 'button' in e.evt && e.evt.button === 2;
    const withModifier = (e: Konva.KonvaEventObject<MouseEvent | TouchEvent>) =>
      modifierHeld.current || e.evt.shiftKey || e.evt.ctrlKey || e.evt.metaKey;
    return {
      press(key, e) {
        const ref = parseLayerKey(key);
        if (secondary(e) || ref?.kind !== 's' || useAlbum.getState().cropSlot === ref.index) return;
        // A press on a selected frame keeps the selection, so a drag moves every
        // selected layer; a click without a drag then selects the frame alone.
        if (!withModifier(e) && selectionKeysOf(useAlbum.getState()).includes(key)) return;
        frameSelect(ref.index, withModifier(e), null, clickScene());
      },
      click(key, e) {
        if (secondary(e)) return;
        const ref = parseLayerKey(key);
        if (ref?.kind === 's')
          frameSelect(ref.index, withModifier(e), { point: pointOf(), alt: e.evt.altKey }, clickScene());
        else layerSelect(key, withModifier(e));
      },
      beginPhotoMove(key, clientX, clientY) {
        const ref = parseLayerKey(key);
        if (ref?.kind === 's') pressPhoto.current(ref.index, clientX, clientY);
      },
      dblclick(key) {
        const ref = parseLayerKey(key);
        if (ref?.kind === 's') window.dispatchEvent(new CustomEvent(EDIT_TAB_EVENT, { detail: 'layout' }));
      },
      dragStart(key, node) {
        const l = layoutRef.current;
        const bounds = l?.bounds(key);
        if (!bounds) return;
        if (!selectionKeysOf(useAlbum.getState()).includes(key)) selectLayerByKey(key);
        dragStart.current = { x: node.x(), y: node.y(), bounds };
        beginColorDrag();
      },
      dragMove(key, node) {
        const start = dragStart.current;
        const scene = sceneOf();
        if (!start || !scene) return;
        const moved = {
          ...start.bounds,
          x: start.bounds.x + node.x() - start.x,
          y: start.bounds.y + node.y() - start.y,
        };
        const snap = snapMove(scene, moved, key);
        node.position({ x: start.x + snap.x - start.bounds.x, y: start.y + snap.y - start.bounds.y });
        // The other selected layers follow on the stage alone, until the release writes them all.
        for (const other of selectionKeysOf(useAlbum.getState()))
          if (other !== key)
            offsetLayerGroup(stageRef.current, other, snap.x - start.bounds.x, snap.y - start.bounds.y);
        pusher.push({ v: snap.v, h: snap.h }, { ...moved, x: snap.x, y: snap.y }, key);
      },
      dragEnd(_key, node) {
        const start = dragStart.current;
        const l = layoutRef.current;
        dragStart.current = null;
        pusher.clear();
        if (!start || !l) return endColorDrag();
        const dx = node.x() - start.x;
        const dy = node.y() - start.y;
        // The store places the layers; the nodes go back until they re-render there.
        node.position({ x: start.x, y: start.y });
        for (const other of selectionKeysOf(useAlbum.getState())) offsetLayerGroup(stageRef.current, other, 0, 0);
        const g = l.geometry;
        useAlbum.getState().nudgeSelection({
          slot: { dx: dx / Math.max(1, g.innerW), dy: dy / Math.max(1, g.innerH) },
          stage: { dx: dx / Math.max(1, g.W), dy: dy / Math.max(1, g.H) },
        });
        endColorDrag();
      },
    };
  }, [modifierHeld, sceneOf, pusher, layoutRef, pressPhoto, stageRef]);
}
