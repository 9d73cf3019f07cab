// Small controls the properties panel is built from: groups that remember
// whether they are open, slider rows, number fields and the shape buttons.
import { useState, type ReactNode } from 'react';
import type { FrameShapeKind } from '../../../album/model';
import { SHAPE_KINDS } from '../../../album/shapes';
import { readStoredText, writeStoredText } from '../../../shared/pageStorage';
import { translate } from '../../../shared/translate';
import { entryInRange, entryOnLeave, shownNumber } from '../../rules/numberEntry';
import './panelControls.css';

const GROUP_KEY_PREFIX = 'folioforge2.pc.';

export interface CollapsibleGroupProps {
  title: string;
  children: ReactNode;
  defaultOpen?: boolean;
  id?: string;
  badge?: boolean;
}

export function CollapsibleGroup({ title, children, defaultOpen = false, id, badge }: CollapsibleGroupProps) {
  const [open, setOpen] = useState(() => {
    const stored = id ? readStoredText(GROUP_KEY_PREFIX + id) : null;
    return stored === '1' ? true : stored === '0' ? false : defaultOpen;
  });
  const toggle = () => {
    const next = !open;
    setOpen(next);
    if (id) writeStoredText(GROUP_KEY_PREFIX + id, next ? '1' : '0');
  };
  return (
    <div className="cg">
      <button type="button" className="cg-head" aria-expanded={open} onClick={toggle}>
        <span className="cg-caret">{open ? '▾' : '▸'}</span>
        <span className="cg-title">{title}</span>
        {badge && <span className="cg-dot" />}
      </button>
      {open && <div className="cg-body">{children}</div>}
    </div>
  );
}

interface ResetButton {
  title: string;
  disabled: boolean;
  onClick(): void;
}

export interface SliderRowProps {
  label: string;
  min: number;
  max: number;
  step?: number;
  value: number;
  onChange(value: number): void;
  // How the value is shown beside the slider.
  shown?: string;
  reset?: ResetButton;
  // A double click puts the slider back to this value.
  home?: number;
  testId?: string;
  // The slider on a row of its own, each pixel the same ratio of change: for
  // ranges of several times the smallest value (a photo's scale), where a short
  // even slider would jump by large steps.
  geometric?: boolean;
}

// Positions of a geometric slider: 0 … GEO_STEPS between min and max (both above 0).
const GEO_STEPS = 1000;
const toGeo = (v: number, min: number, max: number) =>
  Math.round((Math.log(Math.max(min, v) / min) / Math.log(max / min)) * GEO_STEPS);
const fromGeo = (pos: number, min: number, max: number, step: number) =>
  Math.min(max, Math.max(min, Math.round((min * (max / min) ** (pos / GEO_STEPS)) / step) * step));

// An arrow key moves a geometric slider by one position, and at least by one
// step: where a position is less than a step, the browser's own move rounds
// back to the value it started from.
const ARROW_DIRECTIONS: Record<string, number> = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 };
function geoArrowStep(value: number, direction: number, min: number, max: number, step: number): number {
  const moved = fromGeo(toGeo(value, min, max) + direction, min, max, step);
  if (moved !== value) return moved;
  return Math.min(max, Math.max(min, value + direction * step));
}

export function SliderRow(props: SliderRowProps) {
  const { label, min, max, step = 1, value, onChange, shown, reset, home, testId, geometric } = props;
  const shownValue = Number.isFinite(value) ? value : min;
  const range = geometric
    ? { min: 0, max: GEO_STEPS, step: 1, value: toGeo(shownValue, min, max) }
    : { min, max, step, value: shownValue };
  return (
    <div className={geometric ? 'ps-slider wide' : 'ps-slider'}>
      <span className="ps-label">{label}</span>
      <input
        type="range"
        {...range}
        data-testid={testId}
        onChange={(e) => {
          const v = Number(e.currentTarget.value);
          onChange(geometric ? fromGeo(v, min, max, step) : v);
        }}
        onKeyDown={
          geometric
            ? (e) => {
                const direction = ARROW_DIRECTIONS[e.key];
                if (!direction) return;
                e.preventDefault();
                onChange(geoArrowStep(shownValue, direction, min, max, step));
              }
            : undefined
        }
        onDoubleClick={home === undefined ? undefined : () => onChange(home)}
      />
      <span className="ps-value">{shown ?? String(value)}</span>
      {reset && (
        <button
          type="button"
          className="ps-reset"
          title={reset.title}
          disabled={reset.disabled}
          onClick={reset.onClick}
        >
          ×
        </button>
      )}
    </div>
  );
}

export interface NumberFieldProps {
  icon?: string;
  title?: string;
  value: number;
  min?: number;
  max?: number;
  step?: number;
  suffix?: string;
  decimals?: number;
  // Refuse a number outside min … max on leaving instead of clamping it.
  strict?: boolean;
  label?: string;
  testId?: string;
  onChange(value: number): void;
}

// Shows the value unless the user is typing. While typing, every entry that is
// a number within the range is passed on at once; leaving the field (or Enter)
// passes a number clamped into the range, and drops the raw text, so anything
// that is not a number leaves the last value showing.
export function NumberField(props: NumberFieldProps) {
  const { icon, title, value, min = -Infinity, max = Infinity, step = 1, suffix, decimals = 2, strict } = props;
  const [raw, setRaw] = useState<string | null>(null);
  const leave = () => {
    if (raw === null) return;
    const n = strict ? entryInRange(raw, min, max) : entryOnLeave(raw, min, max);
    setRaw(null);
    if (n !== null && n !== value) props.onChange(n);
  };
  return (
    <label className="nf" title={title}>
      {icon && <span className="nf-icon">{icon}</span>}
      {props.label && <span className="nf-label">{props.label}</span>}
      <input
        className="field nf-input"
        inputMode="decimal"
        data-testid={props.testId}
        step={step}
        value={raw ?? shownNumber(value, decimals)}
        onChange={(e) => {
          const text = e.currentTarget.value;
          setRaw(text);
          const n = strict ? null : entryInRange(text, min, max);
          if (n !== null) props.onChange(n);
        }}
        onBlur={leave}
        onKeyDown={(e) => {
          if (e.key === 'Enter') leave();
          else if (e.key === 'Escape') setRaw(null);
        }}
      />
      {suffix && <span className="nf-suffix">{suffix}</span>}
    </label>
  );
}

const SHAPE_TITLES: Record<FrameShapeKind, string> = {
  rect: 'Rectangle',
  rounded: 'Rounded',
  ellipse: 'Ellipse',
  circle: 'Circle',
  arch: 'Arch',
  heart: 'Heart',
  hexagon: 'Hexagon',
  diamond: 'Diamond',
};

// The name a shape kind is shown with; a kind without one shows its own name.
export const shapeLabel = (kind: string): string =>
  kind in SHAPE_TITLES ? translate(SHAPE_TITLES[kind as FrameShapeKind]) : kind;

export function ShapeButtons({ value, onPick }: { value: FrameShapeKind; onPick(kind: FrameShapeKind): void }) {
  return (
    <div className="ps-btns shape-btns">
      {SHAPE_KINDS.map(({ kind, glyph }) => (
        <button
          key={kind}
          type="button"
          className={`ps-btn shape-btn${kind === value ? ' active' : ''}`}
          title={shapeLabel(kind)}
          onClick={() => onPick(kind)}
        >
          {glyph}
        </button>
      ))}
    </div>
  );
}
