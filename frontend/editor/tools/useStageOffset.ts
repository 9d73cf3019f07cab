// Where the stage's top-left corner sits inside the workspace root, for the
// overlays placed in the root (the rulers). Measured whenever one of the given
// values changes (stage size, modes), on resize of the root or the stage, and
// on scroll of the scroll container.
import { useLayoutEffect, useState, type RefObject } from 'react';

export interface StageOffset {
  x: number;
  y: number;
}

export function useStageOffset(
  refs: {
    root: RefObject<HTMLElement | null>;
    host: RefObject<HTMLElement | null>;
    scroll: RefObject<HTMLElement | null>;
  },
  remeasureOn: readonly unknown[],
): StageOffset {
  const [offset, setOffset] = useState<StageOffset>({ x: 0, y: 0 });
  const { root, host, scroll } = refs;
  useLayoutEffect(() => {
    const rootEl = root.current;
    const hostEl = host.current;
    const scrollEl = scroll.current;
    if (!rootEl || !hostEl) return;
    const measure = () => {
      const a = rootEl.getBoundingClientRect();
      const b = hostEl.getBoundingClientRect();
      const next = { x: b.left - a.left, y: b.top - a.top };
      setOffset((old) => (old.x === next.x && old.y === next.y ? old : next));
    };
    measure();
    scrollEl?.addEventListener('scroll', measure, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(rootEl);
    observer?.observe(hostEl);
    return () => {
      scrollEl?.removeEventListener('scroll', measure);
      observer?.disconnect();
    };
  }, remeasureOn); // eslint-disable-line react-hooks/exhaustive-deps
  return offset;
}
