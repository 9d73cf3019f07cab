// The guides and the measured box of whatever is being dragged, for the
// overlay that draws them; nodes push both at most once per animation frame.
import { useEffect, useMemo } from 'react';
import { create } from 'zustand';
import type { Rect } from '../../album/model';
import { frameThrottle } from '../../album/colorDrag';
import type { SnapGuides } from '../rules/snapping';

export interface SnapGuidesState {
  guides: SnapGuides | null;
  rect: Rect | null;
  key: string | null;
}

export const useSnapGuides = create<SnapGuidesState>()(() => ({ guides: null, rect: null, key: null }));

export type OnGuides = (guides: SnapGuides | null) => void;
export type OnMeasure = (rect: Rect | null, key?: string | null) => void;

// The two callbacks the workspace hands to every node.
export const onGuides: OnGuides = (guides) => useSnapGuides.setState({ guides });
export const onMeasure: OnMeasure = (rect, key = null) => useSnapGuides.setState({ rect, key: rect ? key : null });

export interface GuidePusher {
  push(guides: SnapGuides | null, rect: Rect | null, key?: string | null): void;
  clear(): void;
}

// A pusher outside React (also what the hook below wraps).
/** @internal Read by tests. */
export function guidePusher(guidesOut: OnGuides, measureOut: OnMeasure): GuidePusher & { cancel(): void } {
  const send = frameThrottle((guides: SnapGuides | null, rect: Rect | null, key: string | null) => {
    guidesOut(guides && (guides.v.length || guides.h.length) ? guides : null);
    measureOut(rect, key);
  });
  return {
    push: (guides, rect, key = null) => send(guides, rect, key),
    clear: () => {
      send.cancel();
      guidesOut(null);
      measureOut(null, null);
    },
    cancel: () => send.cancel(),
  };
}

export function useGuidePusher(guidesOut: OnGuides, measureOut: OnMeasure): GuidePusher {
  const pusher = useMemo(() => guidePusher(guidesOut, measureOut), [guidesOut, measureOut]);
  useEffect(() => () => pusher.cancel(), [pusher]);
  return pusher;
}
