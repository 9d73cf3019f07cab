// A text's size in points over its base size, with steps and preset sizes.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../../../shared/translate';
import { FONT_SIZE_PRESETS, presetNear, scaleForPt, shownPt, stepDown, stepUp } from '../../rules/fontSizeSteps';
import { parseEntry } from '../../rules/numberEntry';
import './textControls.css';

export interface FontSizeControlProps {
  scale: number;
  basePt: number;
  onChange(scale: number): void;
}

export function FontSizeControl({ scale, basePt, onChange }: FontSizeControlProps) {
  const v = shownPt(basePt, scale);
  const [raw, setRaw] = useState<string | null>(null);
  const [presets, setPresets] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);
  const apply = (pt: number) => {
    const next = scaleForPt(basePt, pt);
    if (next !== null) onChange(next);
  };
  const leave = () => {
    if (raw === null) return;
    const pt = parseEntry(raw);
    setRaw(null);
    if (pt !== null && pt > 0) apply(pt);
  };
  useEffect(() => {
    if (!presets) return;
    const away = (e: MouseEvent) => {
      if (boxRef.current && !boxRef.current.contains(e.target as Node)) setPresets(false);
    };
    document.addEventListener('mousedown', away);
    return () => document.removeEventListener('mousedown', away);
  }, [presets]);
  const near = presetNear(v);
  return (
    <div className="fsc" ref={boxRef}>
      <button type="button" className="fsc-step" title={translate('Smaller')} onClick={() => apply(stepDown(v))}>
        −
      </button>
      <input
        className="field fsc-input"
        data-testid="font-size"
        value={raw ?? String(v)}
        onFocus={(e) => e.currentTarget.select()}
        onChange={(e) => setRaw(e.currentTarget.value.replace(/[^0-9.]/g, ''))}
        onBlur={leave}
        onKeyDown={(e) => {
          if (e.key === 'Enter') leave();
          else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
            e.preventDefault();
            setRaw(null);
            apply(e.key === 'ArrowUp' ? stepUp(v) : stepDown(v));
          }
        }}
      />
      <span className="fsc-unit">pt</span>
      <button type="button" className="fsc-step" title={translate('Larger')} onClick={() => apply(stepUp(v))}>
        +
      </button>
      <button
        type="button"
        className="fsc-step"
        title={translate('Pick a preset size')}
        onClick={() => setPresets(!presets)}
      >
        ▾
      </button>
      {presets && (
        <div className="fsc-presets">
          {FONT_SIZE_PRESETS.map((p) => (
            <button
              key={p}
              type="button"
              className={p === near ? 'active' : ''}
              onClick={() => {
                apply(p);
                setPresets(false);
              }}
            >
              {p}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
