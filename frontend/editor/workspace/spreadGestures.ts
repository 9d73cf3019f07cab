// What the pointer does on the spread outside its layers: clicks and double
// clicks on the background and around the sheet, and the frame or shape a
// drawing tool has drawn.
import type Konva from 'konva';
import { useMemo, type MouseEvent as ReactMouseEvent, type RefObject } from 'react';
import type { Rect } from '../../album/model';
import { useAlbum } from '../../album/store';
import { BG_EDIT_EVENT } from '../../shared/events';
import { slotFromPx } from '../../render/workspaceGeometry';
import { backgroundSideAt } from '../rules/canvasGestures';
import type { ShownSpread } from '../rules/shownSpread';
import { snapDrawn, type SnapScene } from '../rules/snapping';
import type { WorkspaceLayout } from '../rules/workspaceLayout';
import { isDrawnBigEnough } from '../tools/workspaceTools';
import { menuClickedWithin } from './CanvasMenus';
import type { BackgroundPickerAt } from './useBackgroundPicker';

export interface SpreadGestureEnv {
  // The spread shown and its layout, as last rendered.
  shownRef: RefObject<ShownSpread | null>;
  layoutRef: RefObject<WorkspaceLayout | null>;
  stageRef: RefObject<Konva.Stage | null>;
  modifierHeld: RefObject<boolean>;
  // True when the click ends a marquee, which is then no click on the background.
  swallowClick(): boolean;
  sceneOf(): SnapScene | null;
  openBackgroundPicker(at: BackgroundPickerAt): void;
}

export function useSpreadGestures(env: SpreadGestureEnv) {
  const { shownRef, layoutRef, stageRef, modifierHeld, swallowClick, sceneOf, openBackgroundPicker } = env;
  return useMemo(
    () => spreadGestures({ shownRef, layoutRef, stageRef, modifierHeld, swallowClick, sceneOf, openBackgroundPicker }),
    [shownRef, layoutRef, stageRef, modifierHeld, swallowClick, sceneOf, openBackgroundPicker],
  );
}

function spreadGestures(env: SpreadGestureEnv) {
  const withModifier = (e: MouseEvent) => env.modifierHeld.current || e.shiftKey || e.ctrlKey || e.metaKey;
  return {
    backgroundClick(e: Konva.KonvaEventObject<MouseEvent>) {
      if (e.evt.button === 2 || env.swallowClick()) return;
      if (withModifier(e.evt)) return;
      const s = useAlbum.getState();
      s.selectSpread();
      s.setCropSlot(null);
    },
    backgroundDblClick(e: Konva.KonvaEventObject<MouseEvent>) {
      const spread = env.shownRef.current?.spread;
      if (!spread || withModifier(e.evt)) return;
      if (spread.bgImageId) return void window.dispatchEvent(new Event(BG_EDIT_EVENT));
      const p = env.stageRef.current?.getPointerPosition();
      if (!p) return;
      env.openBackgroundPicker({
        x: e.evt.clientX + 12,
        y: e.evt.clientY + 12,
        side: backgroundSideAt(p.x / Math.max(1, env.layoutRef.current?.geometry.W ?? 0)),
        spreadId: spread.id,
      });
    },
    drawn(which: 'drawSlot' | 'drawShape', r: Rect) {
      const s = useAlbum.getState();
      const g = env.layoutRef.current?.geometry;
      if (!g || !isDrawnBigEnough(which, r)) return;
      const { W, H } = g;
      if (which === 'drawShape') {
        s.addShapeElement({ x: r.x / W, y: r.y / H, w: r.w / W, ratioWH: r.w / r.h }, s.shapeKind);
      } else {
        const scene = env.sceneOf();
        const snapped = scene ? snapDrawn(scene, r) : r;
        s.addDrawnSlot(slotFromPx({ ...g, gap: 0 }, snapped));
      }
      s.setTool('select');
    },
    // A press on the empty area around the sheet clears the selection.
    areaMouseDown(e: ReactMouseEvent) {
      if (e.target === e.currentTarget && e.button !== 2) useAlbum.getState().clearSelection();
    },
    sheetDoubleClick(e: ReactMouseEvent) {
      const s = useAlbum.getState();
      // Canvas nodes see a double click before the page does; one that put a
      // photo into crop mode has handled it, and selecting the spread would end that.
      if (e.defaultPrevented || s.spreadSelected || s.cropSlot !== null || menuClickedWithin(500)) return;
      s.selectSpread();
    },
  };
}
