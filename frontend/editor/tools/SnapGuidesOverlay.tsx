// The snap guides and distance badges of whatever is being dragged, drawn
// over the stage from the snap-guide store.
import type { RefObject } from 'react';
import type { Rect } from '../../album/model';
import type { DistanceBadge } from '../rules/snapping';
import { useSnapGuides } from './snapGuides';

export type BadgeCompute = (rect: Rect, key: string | null) => DistanceBadge[];

export function SnapGuidesOverlay({ compute }: { compute: RefObject<BadgeCompute> }) {
  const guides = useSnapGuides((s) => s.guides);
  const rect = useSnapGuides((s) => s.rect);
  const key = useSnapGuides((s) => s.key);
  const badges = rect ? compute.current(rect, key) : [];
  return (
    <>
      {guides?.v.map((g, i) => (
        <div key={`v${i}`} className={`snap-guide v${g.page ? ' page' : ''}`} style={{ left: g.p - 0.5 }} />
      ))}
      {guides?.h.map((g, i) => (
        <div key={`h${i}`} className={`snap-guide h${g.page ? ' page' : ''}`} style={{ top: g.p - 0.5 }} />
      ))}
      {badges.map((b, i) => {
        const vertical = Math.abs(b.line.x1 - b.line.x2) < 0.5;
        const style = vertical
          ? { left: b.line.x1 - 0.5, top: Math.min(b.line.y1, b.line.y2), height: Math.abs(b.line.y2 - b.line.y1) }
          : { top: b.line.y1 - 0.5, left: Math.min(b.line.x1, b.line.x2), width: Math.abs(b.line.x2 - b.line.x1) };
        return (
          <div key={`b${i}`}>
            <div className={`dist-line ${vertical ? 'v' : 'h'}`} style={style} />
            <div className="dist-badge" style={{ left: b.left, top: b.top }}>
              {b.text}
            </div>
          </div>
        );
      })}
    </>
  );
}
