// The rubber band of the layout mode: a press on the background watches the
// pointer; past 4 px the band shows, and the release selects what it caught.
import type Konva from 'konva';
import { useRef, useState, type RefObject } from 'react';
import { parseLayerKey } from '../../album/layerKeys';
import type { Rect } from '../../album/model';
import { useAlbum } from '../../album/store';
import { bandOf, marqueeHits, marqueeSelection, MARQUEE_THRESHOLD } from '../rules/canvasGestures';
import type { WorkspaceLayout } from '../rules/workspaceLayout';
import { selectLayerByKey } from './workspaceSelection';

export function useMarquee(
  stageRef: RefObject<Konva.Stage | null>,
  layoutRef: RefObject<WorkspaceLayout | null>,
  modifierHeld: RefObject<boolean>,
) {
  const [band, setBand] = useState<Rect | null>(null);
  const swallow = useRef(false);

  const press = (e: MouseEvent) => {
    const stage = stageRef.current;
    if (!stage || !useAlbum.getState().spreadSelected) return;
    const box = stage.container().getBoundingClientRect();
    const local = (ev: MouseEvent) => ({ x: ev.clientX - box.left, y: ev.clientY - box.top });
    const start = local(e);
    let shown = false;
    const move = (ev: MouseEvent) => {
      const at = local(ev);
      if (!shown && Math.hypot(at.x - start.x, at.y - start.y) <= MARQUEE_THRESHOLD) return;
      shown = true;
      setBand(bandOf(start, at));
    };
    // The release ends the band and travels no further, so the stage makes no click of it.
    const stopRelease = (ev: Event) => ev.stopPropagation();
    const up = (ev: MouseEvent) => {
      window.removeEventListener('mousemove', move, true);
      window.removeEventListener('pointerup', up, true);
      if (!shown) return;
      ev.stopPropagation();
      window.addEventListener('mouseup', stopRelease, { capture: true, once: true });
      swallow.current = true;
      setTimeout(() => {
        swallow.current = false;
        window.removeEventListener('mouseup', stopRelease, true);
      }, 0);
      setBand(null);
      const layout = layoutRef.current;
      if (!layout) return;
      // Empty frames and hidden layers count; deleted ones are not keys.
      const keys = layout.keys.filter((k) => parseLayerKey(k));
      const hits = marqueeHits(bandOf(start, local(ev)), keys, layout.bounds);
      const s = useAlbum.getState();
      const result = marqueeSelection(
        hits,
        modifierHeld.current || ev.shiftKey || ev.ctrlKey || ev.metaKey,
        s.multiSel,
      );
      if (result.kind === 'multi') s.setMultiSel(result.keys);
      else if (result.kind === 'single') selectLayerByKey(result.key);
    };
    window.addEventListener('mousemove', move, true);
    window.addEventListener('pointerup', up, true);
  };

  return {
    band,
    press,
    // The click that ends a marquee is not a click on the background.
    swallowClick: () => {
      const was = swallow.current;
      swallow.current = false;
      return was;
    },
  };
}
