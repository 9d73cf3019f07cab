import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { installTooltips, keepTipInside, type Tip } from './tooltips';

export function Tooltips() {
  const [tip, setTip] = useState<Tip | null>(null);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => installTooltips(setTip), []);
  // Its width is known once drawn: near a window edge the tip moves inwards.
  useLayoutEffect(() => {
    const el = box.current;
    if (tip && el) el.style.left = `${keepTipInside(tip.x, el.offsetWidth, window.innerWidth)}px`;
  }, [tip]);
  if (!tip) return null;
  return (
    <div
      ref={box}
      className={`app-tip${tip.up ? ' up' : ''}`}
      role="tooltip"
      style={{ left: tip.x, top: tip.y, transform: tip.up ? 'translate(-50%, -100%)' : 'translate(-50%, 0)' }}
    >
      {tip.text}
    </div>
  );
}
