import { useEffect, useState } from 'react';
import { installTooltips, type Tip } from './tooltips';

export function Tooltips() {
  const [tip, setTip] = useState<Tip | null>(null);
  useEffect(() => installTooltips(setTip), []);
  if (!tip) return null;
  return (
    <div
      className={`app-tip${tip.up ? ' up' : ''}`}
      role="tooltip"
      style={{ left: tip.x, top: tip.y, transform: tip.up ? 'translate(-50%, -100%)' : 'translate(-50%, 0)' }}
    >
      {tip.text}
    </div>
  );
}
