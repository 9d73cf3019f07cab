// Centimetre rulers along the top and left of the stage, and the guides the
// user pulls out of them. The guides are fractions of the stage; the caller
// keeps them (per spread, never saved) and hands them to the snapping.
import {
  memo,
  useEffect,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import { translate } from '../../shared/translate';
import { useLatest } from '../../shared/useLatest';
import {
  guideFraction,
  releaseGuide,
  removeGuide,
  rulerLabels,
  rulerTicks,
  RULER_PX,
  type GuideAxis,
  type RulerGuideLists,
} from '../rules/rulerMath';
import './rulers.css';

export interface RulerGuidesProps {
  stageW: number;
  stageH: number;
  pxPerCm?: number;
  guides: RulerGuideLists;
  onChange(guides: RulerGuideLists): void;
  // Where the stage sits inside the overlay.
  offsetX: number;
  offsetY: number;
}

interface GuideDrag {
  axis: GuideAxis;
  index: number | null;
  at: number;
}

const MINOR_PX = 6;

// Memoised: its hundreds of ticks are not laid out again on every album change.
export const RulerGuides = memo(function RulerGuides(props: RulerGuidesProps) {
  const { stageW, stageH, offsetX, offsetY, guides } = props;
  const pxPerCm = props.pxPerCm ?? 40;
  const overlay = useRef<HTMLDivElement>(null);
  const latest = useLatest(props);
  const [drag, setDrag] = useState<GuideDrag | null>(null);

  const positionAt = (axis: GuideAxis, e: { clientX: number; clientY: number }) => {
    const box = overlay.current?.getBoundingClientRect();
    const { stageW: w, stageH: h, offsetX: ox, offsetY: oy } = latest.current;
    return axis === 'v'
      ? guideFraction(e.clientX, box?.left ?? 0, ox, w)
      : guideFraction(e.clientY, box?.top ?? 0, oy, h);
  };

  const start = (e: ReactPointerEvent, axis: GuideAxis, index: number | null) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    setDrag({ axis, index, at: positionAt(axis, e) });
  };

  const dragging = drag !== null;
  useEffect(() => {
    if (!dragging) return;
    const move = (e: PointerEvent) => setDrag((d) => d && { ...d, at: positionAt(d.axis, e) });
    const up = (e: PointerEvent) => {
      setDrag((d) => {
        if (d) latest.current.onChange(releaseGuide(latest.current.guides, d.axis, d.index, positionAt(d.axis, e)));
        return null;
      });
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    // positionAt reads only refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [dragging]);

  const remove = (e: ReactMouseEvent, axis: GuideAxis, index: number) => {
    e.preventDefault();
    e.stopPropagation();
    latest.current.onChange(removeGuide(latest.current.guides, axis, index));
  };

  // Ruler coordinates: the rulers start RULER_PX in, 0 cm lies on the stage's edge.
  const topShift = offsetX - RULER_PX;
  const leftShift = offsetY - RULER_PX;
  const top = rulerTicks(stageW, pxPerCm);
  const left = rulerTicks(stageH, pxPerCm);
  return (
    <div className="sa-rulers" ref={overlay}>
      <div className="sa-ruler-corner" title={translate('cm')} />
      <div
        className="sa-ruler top"
        title={translate('Drag down to create a horizontal guide')}
        onPointerDown={(e) => start(e, 'h', null)}
      >
        {top.minor.map((x) => (
          <div
            key={`m${x}`}
            className="sa-ruler-tick half"
            style={{ left: topShift + x, bottom: 0, width: 1, height: MINOR_PX }}
          />
        ))}
        {top.major.map((x) => (
          <div
            key={`M${x}`}
            className="sa-ruler-tick"
            style={{ left: topShift + x, top: 0, width: 1, height: RULER_PX }}
          />
        ))}
        {rulerLabels(stageW, pxPerCm).map((l) => (
          <span key={l.cm} className="sa-ruler-num" style={{ left: topShift + l.at + 2, top: 1 }}>
            {l.cm}
          </span>
        ))}
      </div>
      <div
        className="sa-ruler left"
        title={translate('Drag right to create a vertical guide')}
        onPointerDown={(e) => start(e, 'v', null)}
      >
        {left.minor.map((y) => (
          <div
            key={`m${y}`}
            className="sa-ruler-tick half"
            style={{ top: leftShift + y, right: 0, height: 1, width: MINOR_PX }}
          />
        ))}
        {left.major.map((y) => (
          <div
            key={`M${y}`}
            className="sa-ruler-tick"
            style={{ top: leftShift + y, left: 0, height: 1, width: RULER_PX }}
          />
        ))}
        {rulerLabels(stageH, pxPerCm).map((l) => (
          <span key={l.cm} className="sa-ruler-num v" style={{ top: leftShift + l.at + 2, left: 1 }}>
            {l.cm}
          </span>
        ))}
      </div>
      {guides.v.map((g, i) =>
        drag?.axis === 'v' && drag.index === i ? null : (
          <div
            key={`v${i}`}
            className="sa-guide v"
            style={{ left: offsetX + g * stageW }}
            onPointerDown={(e) => start(e, 'v', i)}
            onContextMenu={(e) => remove(e, 'v', i)}
          />
        ),
      )}
      {guides.h.map((g, i) =>
        drag?.axis === 'h' && drag.index === i ? null : (
          <div
            key={`h${i}`}
            className="sa-guide h"
            style={{ top: offsetY + g * stageH }}
            onPointerDown={(e) => start(e, 'h', i)}
            onContextMenu={(e) => remove(e, 'h', i)}
          />
        ),
      )}
      {drag && Number.isFinite(drag.at) && (
        <div
          className="sa-guide-live"
          style={
            drag.axis === 'v'
              ? { left: offsetX + drag.at * stageW, top: 0, bottom: 0, width: 1 }
              : { top: offsetY + drag.at * stageH, left: 0, right: 0, height: 1 }
          }
        />
      )}
    </div>
  );
});
