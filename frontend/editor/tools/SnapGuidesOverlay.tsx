// The snap guides and distance badges of whatever is being dragged, drawn
// over the stage from the snap-guide store. They change on every frame of a
// drag, so they are written into the page straight from the store, outside
// React: a render per frame would cost the gesture its frames.
import { useEffect, useRef, type RefObject } from 'react';
import type { Rect } from '../../album/model';
import type { DistanceBadge } from '../rules/snapping';
import { useSnapGuides, type SnapGuidesState } from './snapGuides';

export type BadgeCompute = (rect: Rect, key: string | null) => DistanceBadge[];

function div(className: string, style: Partial<CSSStyleDeclaration>, text?: string): HTMLDivElement {
  const el = document.createElement('div');
  el.className = className;
  Object.assign(el.style, style);
  if (text !== undefined) el.textContent = text;
  return el;
}

const px = (v: number) => `${v}px`;

function badgeElements(b: DistanceBadge): HTMLDivElement[] {
  const vertical = Math.abs(b.line.x1 - b.line.x2) < 0.5;
  const style = vertical
    ? {
        left: px(b.line.x1 - 0.5),
        top: px(Math.min(b.line.y1, b.line.y2)),
        height: px(Math.abs(b.line.y2 - b.line.y1)),
      }
    : {
        top: px(b.line.y1 - 0.5),
        left: px(Math.min(b.line.x1, b.line.x2)),
        width: px(Math.abs(b.line.x2 - b.line.x1)),
      };
  return [
    div(`dist-line ${vertical ? 'v' : 'h'}`, style),
    div('dist-badge', { left: px(b.left), top: px(b.top) }, b.text),
  ];
}

function overlayElements(state: SnapGuidesState, compute: BadgeCompute): HTMLDivElement[] {
  const { guides, rect, key } = state;
  const page = (g: { page?: boolean }) => (g.page ? ' page' : '');
  return [
    ...(guides?.v.map((g) => div(`snap-guide v${page(g)}`, { left: px(g.p - 0.5) })) ?? []),
    ...(guides?.h.map((g) => div(`snap-guide h${page(g)}`, { top: px(g.p - 0.5) })) ?? []),
    ...(rect ? compute(rect, key).flatMap(badgeElements) : []),
  ];
}

export function SnapGuidesOverlay({ compute }: { compute: RefObject<BadgeCompute> }) {
  const hostRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const draw = (state: SnapGuidesState) =>
      hostRef.current?.replaceChildren(...overlayElements(state, compute.current));
    draw(useSnapGuides.getState());
    return useSnapGuides.subscribe(draw);
  }, [compute]);
  // Laid out as if its children were the stage host's own, so they sit over the stage.
  return <div ref={hostRef} className="snap-overlay" />;
}
