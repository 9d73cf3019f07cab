// The workspace's input that is not a node's: its area's size, whether a
// modifier is held, Ctrl+wheel zoom and wheel paging over the stage, the
// "100%" zoom, and warming the display images of the neighbouring spreads.
import type Konva from 'konva';
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useAlbum } from '../../album/store';
import { prefetchDisplayImages } from '../../shared/imageCache';
import { wheelStepper, wheelZoom } from '../rules/canvasGestures';
import { useLatest } from '../../shared/useLatest';
import { ZOOM100_EVENT } from '../../shared/events';

// The content box of the root (client size less its padding), measured on
// resize and whenever one of the given values changes (mode switches move the padding).
export function useAreaSize<T extends HTMLElement>(
  remeasureOn: readonly unknown[],
): [RefObject<T | null>, { w: number; h: number }] {
  const ref = useRef<T>(null);
  const [size, setSize] = useState({ w: 0, h: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const style = getComputedStyle(el);
      const padX = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight) || 0;
      const padY = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom) || 0;
      const next = { w: el.clientWidth - padX, h: el.clientHeight - padY };
      setSize((old) => (old.w === next.w && old.h === next.h ? old : next));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, remeasureOn); // eslint-disable-line react-hooks/exhaustive-deps
  return [ref, size];
}

// True while Shift, Ctrl or Cmd is down, as the mouse and the keys report it.
export function useModifierHeld(): RefObject<boolean> {
  const held = useRef(false);
  useEffect(() => {
    const fromMouse = (e: MouseEvent) => (held.current = e.shiftKey || e.ctrlKey || e.metaKey);
    const down = (e: KeyboardEvent) => {
      if (e.key === 'Shift' || e.key === 'Meta' || e.key === 'Control') held.current = true;
    };
    const up = (e: KeyboardEvent) => (held.current = e.shiftKey || e.ctrlKey || e.metaKey);
    const blur = () => (held.current = false);
    window.addEventListener('mousemove', fromMouse, true);
    window.addEventListener('mousedown', fromMouse, true);
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('mousemove', fromMouse, true);
      window.removeEventListener('mousedown', fromMouse, true);
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', blur);
    };
  }, []);
  return held;
}

// The photo paths of a spread: its frames in order, then its background photo.
function spreadPhotoPaths(index: number): string[] {
  const s = useAlbum.getState();
  const spread = s.spreads[index];
  if (!spread) return [];
  const pathOf = new Map(s.images.map((im) => [im.id, im.path]));
  const ids = [...spread.imageIds, spread.bgImageId ?? ''];
  return ids.map((id) => (id ? pathOf.get(id) : undefined)).filter((p): p is string => !!p);
}

export function useWorkspaceInput({
  hostAvailable,
  actualZoom,
  stageRef,
}: {
  hostAvailable: boolean;
  actualZoom: number;
  stageRef: RefObject<Konva.Stage | null>;
}): void {
  const actual = useLatest(actualZoom);

  useEffect(() => {
    const onZoom100 = () => useAlbum.getState().setViewZoom(actual.current);
    window.addEventListener(ZOOM100_EVENT, onZoom100);
    return () => window.removeEventListener(ZOOM100_EVENT, onZoom100);
  }, [actual]);

  // Wheel: Ctrl or Cmd zooms; otherwise unclaimed scrolls page through the spreads.
  useEffect(() => {
    const host = stageRef.current?.container().parentElement;
    if (!hostAvailable || !host) return;
    const step = wheelStepper();
    const onWheel = (e: WheelEvent) => {
      const s = useAlbum.getState();
      if (e.ctrlKey || e.metaKey) {
        e.preventDefault();
        s.setViewZoom(wheelZoom(s.viewZoom, e.deltaY));
        return;
      }
      if (e.defaultPrevented || s.photoDragging || s.cropSlot !== null || document.querySelector('.inline-text-editor'))
        return;
      const sign = step(e.deltaY, performance.now());
      const next = s.currentIndex + sign;
      if (sign !== 0 && next >= 0 && next < s.spreads.length) s.setCurrent(next);
    };
    host.addEventListener('wheel', onWheel, { passive: false });
    return () => host.removeEventListener('wheel', onWheel);
  }, [hostAvailable, stageRef]);

  // Warm the display images of this spread and its neighbours.
  const currentIndex = useAlbum((s) => s.currentIndex);
  const spreads = useAlbum((s) => s.spreads);
  const images = useAlbum((s) => s.images);
  useEffect(() => {
    prefetchDisplayImages([
      ...spreadPhotoPaths(currentIndex),
      ...spreadPhotoPaths(currentIndex + 1),
      ...spreadPhotoPaths(currentIndex - 1),
    ]);
  }, [currentIndex, spreads, images]);
}
