// Dragging a canvas node with snapping: each move offers the node's box to
// the workspace's snapping, moves the node to the answer and pushes the
// guides and the measured box at most once per animation frame.
import type Konva from 'konva';
import { useEffect, useState } from 'react';
import type { Rect } from '../../album/model';
import { frameThrottle } from '../../album/colorDrag';
import { useLatest } from '../../shared/useLatest';

export interface SnapAnswer {
  x: number;
  y: number;
  // The guides to show for this position, as the workspace's snapping gives them.
  guides?: unknown;
}

export interface SnapCallbacks {
  onSnap?(rect: Rect): SnapAnswer;
  onGuides?(guides: unknown): void;
  onMeasure?(rect: Rect | null): void;
}

export interface SnapDragOptions extends SnapCallbacks {
  // The node's box size at the current scale; null when the node does not snap now.
  snapSize(): { w: number; h: number } | null;
  onEnd(node: Konva.Node): void;
}

// Below this rotation a node still snaps; turned further its box is not its outline.
export const SNAP_MAX_ROTATION = 0.5;

export function useSnapDrag(options: SnapDragOptions) {
  const latest = useLatest(options);
  const [push] = useState(() =>
    frameThrottle((guides: unknown, rect: Rect | null) => {
      latest.current.onGuides?.(guides);
      latest.current.onMeasure?.(rect);
    }),
  );
  useEffect(() => () => push.cancel(), [push]);
  return {
    onDragMove(e: Konva.KonvaEventObject<DragEvent>) {
      const o = latest.current;
      const size = o.snapSize();
      if (!o.onSnap || !size) return;
      const node = e.target;
      const answer = o.onSnap({ x: node.x(), y: node.y(), w: size.w, h: size.h });
      node.position({ x: answer.x, y: answer.y });
      push(answer.guides ?? null, { x: answer.x, y: answer.y, w: size.w, h: size.h });
    },
    onDragEnd(e: Konva.KonvaEventObject<DragEvent>) {
      push.cancel();
      latest.current.onGuides?.(null);
      latest.current.onMeasure?.(null);
      latest.current.onEnd(e.target);
    },
  };
}
