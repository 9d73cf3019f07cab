// The one colour picker of the editor: a swatch button, its popover (design
// swatches, saturation/value square, hue bar, hex field) and the eyedropper.
// Live changes while dragging reach onChange at most once per frame, and the
// final colour of a gesture always arrives unthrottled.

import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import { createPortal } from 'react-dom';
import { useAlbum } from '../../../album/store';
import { translate } from '../../../shared/translate';
import { getTemplate } from '../../../templates/lookup';
import { beginColorDrag, endColorDrag, frameThrottle } from '../../../album/colorDrag';
import {
  hexFieldColor,
  hexToHsv,
  hsvAtPoint,
  hsvToHex,
  mergeSwatches,
  parseHexColor,
  rgbToHex,
  type Hsv,
} from '../../rules/colorMath';
import { usedDesignColors } from './designColors';
import { useLatest } from '../../../shared/useLatest';
import { openStageSampler, pickerStage, stageImageColors } from './pickerStage';
import { popoverAtButton, popoverPosition, type Point } from '../controls/popoverPlacement';
import './colorPicker.css';

export interface ColorButtonProps {
  value: string;
  onChange(colour: string): void;
  className?: string;
  title?: string;
  style?: CSSProperties;
}

export function ColorButton({ value, onChange, className = 'swatch', title, style }: ColorButtonProps) {
  const [at, setAt] = useState<Point | null>(null);
  const latest = useLatest(onChange);
  return (
    <>
      <button
        type="button"
        className={`${className} cin-btn`}
        title={title ?? translate('Color')}
        style={style}
        onClick={(e) => {
          e.stopPropagation();
          setAt(at ? null : popoverAtButton(e.currentTarget.getBoundingClientRect(), window.innerHeight));
        }}
      >
        <span className="cin-fill" style={{ background: value }} />
      </button>
      {at && <ColorPopover at={at} value={value} onChange={(c) => latest.current(c)} onClose={() => setAt(null)} />}
    </>
  );
}

export interface ColorPopoverProps {
  at: Point;
  value: string;
  onChange(colour: string): void;
  onClose(): void;
}

// Any colour text the picker may be handed, as "#rrggbb".
function asHex(text: string): string | null {
  const rgb = parseHexColor(text);
  return rgb ? rgbToHex(...rgb) : null;
}

export function ColorPopover({ at, value, onChange, onClose }: ColorPopoverProps) {
  const latest = useLatest(onChange);
  const live = useMemo(() => frameThrottle((c: string) => latest.current(c)), [latest]);
  useEffect(() => () => live.cancel(), [live]);
  const [hex, setHex] = useState(value);
  const [hsv, setHsv] = useState<Hsv>(() => hexToHsv(value));
  const hsvNow = useLatest(hsv);
  const [swatches] = useState(() =>
    mergeSwatches(usedDesignColors(useAlbum.getState(), getTemplate), stageImageColors(pickerStage())),
  );
  const [picking, setPicking] = useState(false);
  const [seenValue, setSeenValue] = useState(value);
  if (value !== seenValue) {
    // A value from outside: the field follows; hue and saturation stay while
    // they still give that colour, so greys and black do not reset them.
    setSeenValue(value);
    setHex(value);
    setHsv((prev) => (hsvToHex(prev.h, prev.s, prev.v) === asHex(value) ? prev : hexToHsv(value)));
  }

  const show = (c: string, next: Hsv = hexToHsv(c)) => {
    setHex(c);
    setHsv(next);
  };
  const commit = (c: string) => {
    live.cancel();
    latest.current(c);
    show(c);
  };

  const startDrag = (control: 'square' | 'hue', e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    const el = e.currentTarget;
    try {
      el.setPointerCapture(e.pointerId);
    } catch {
      // a pointer the element cannot capture still drags while it stays inside
    }
    beginColorDrag();
    let state = hsvNow.current;
    const colourAt = (ev: PointerEvent) => {
      const r = el.getBoundingClientRect();
      const u = r.width > 0 ? (ev.clientX - r.left) / r.width : 0;
      const t = r.height > 0 ? (ev.clientY - r.top) / r.height : 0;
      state = hsvAtPoint(control, state, u, t);
      const c = hsvToHex(state.h, state.s, state.v);
      show(c, state);
      return c;
    };
    const move = (ev: PointerEvent) => live(colourAt(ev));
    const end = (ev: PointerEvent) => {
      el.removeEventListener('pointermove', move);
      el.removeEventListener('pointerup', end);
      el.removeEventListener('pointercancel', end);
      live.cancel();
      // A cancelled pointer has no meaningful point: the last one counts.
      latest.current(ev.type === 'pointerup' ? colourAt(ev) : hsvToHex(state.h, state.s, state.v));
      endColorDrag();
    };
    el.addEventListener('pointermove', move);
    el.addEventListener('pointerup', end);
    el.addEventListener('pointercancel', end);
    live(colourAt(e.nativeEvent));
  };

  if (picking) {
    return createPortal(
      <Eyedropper
        onPreview={(c) => {
          show(c);
          live(c);
        }}
        onPick={(c) => {
          setPicking(false);
          commit(c);
        }}
        onCancel={() => {
          setPicking(false);
          const c = hexFieldColor(hex) ?? asHex(hex);
          if (c) commit(c);
        }}
      />,
      document.body,
    );
  }

  const pos = popoverPosition(at, window.innerWidth, window.innerHeight);
  const pure = hsvToHex(hsv.h, 1, 1);
  const current = hsvToHex(hsv.h, hsv.s, hsv.v);
  const marked = value.toLowerCase();
  return createPortal(
    <>
      <div className="cin-backdrop" onMouseDown={onClose} />
      <div className="cin-pop" style={{ left: pos.left, top: pos.top }} onMouseDown={(e) => e.stopPropagation()}>
        {swatches.length > 0 && (
          <>
            <p className="cin-title">{translate('Colours in this design')}</p>
            <div className="cin-swatches">
              {swatches.map((c) => (
                <button
                  key={c}
                  type="button"
                  className={c === marked ? 'cin-swatch on' : 'cin-swatch'}
                  title={c.toUpperCase()}
                  style={{ background: c }}
                  onClick={() => commit(c)}
                />
              ))}
            </div>
          </>
        )}
        <div className="cin-sv" style={{ background: pure }} onPointerDown={(e) => startDrag('square', e)}>
          <span
            className="cin-knob"
            style={{ left: `${hsv.s * 100}%`, top: `${(1 - hsv.v) * 100}%`, background: current }}
          />
        </div>
        <div className="cin-hue" onPointerDown={(e) => startDrag('hue', e)}>
          <span className="cin-knob" style={{ left: `${(hsv.h / 360) * 100}%`, background: pure }} />
        </div>
        <div className="cin-row">
          <input
            className="cin-hex"
            value={hex}
            spellCheck={false}
            onChange={(e) => {
              const text = e.target.value.trim();
              setHex(text);
              const c = hexFieldColor(text);
              if (!c) return;
              live.cancel();
              latest.current(c);
              setHsv(hexToHsv(c));
            }}
          />
          <button
            type="button"
            className="cin-drop"
            title={translate('Pick a colour from the page')}
            onClick={() => setPicking(true)}
          >
            <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
              <path d="M2 21l2-5 9-9 3 3-9 9z" fill="none" stroke="currentColor" strokeWidth="2" />
              <path d="M14 6l2-2a2.1 2.1 0 0 1 3 3l-2 2z" fill="currentColor" />
            </svg>
          </button>
        </div>
      </div>
    </>,
    document.body,
  );
}

interface EyedropperProps {
  onPreview(colour: string): void;
  onPick(colour: string): void;
  onCancel(): void;
}

// Covers the window until a colour is picked or the user cancels. The chip is
// moved by direct style changes: re-rendering on every mouse move would lag.
function Eyedropper(props: EyedropperProps) {
  const latest = useLatest(props);
  const overlay = useRef<HTMLDivElement>(null);
  const chip = useRef<HTMLDivElement>(null);
  const chipSwatch = useRef<HTMLSpanElement>(null);
  const chipLabel = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    const el = overlay.current;
    if (!el) return;
    const sampler = openStageSampler(pickerStage());
    let pressed = false;
    let last: string | null = null;
    let finished = false;

    const showChip = (x: number, y: number, colour: string | null) => {
      const box = chip.current;
      if (!box) return;
      box.style.transform = `translate(${x + 14}px, ${y + 12}px)`;
      box.classList.toggle('off', !colour);
      if (chipSwatch.current) chipSwatch.current.style.background = colour ?? 'transparent';
      if (chipLabel.current)
        chipLabel.current.textContent = colour ? colour.toUpperCase() : translate('Outside the page');
    };
    const preview = (colour: string | null) => {
      if (!pressed || !colour) return;
      last = colour;
      latest.current.onPreview(colour);
    };
    const track = frameThrottle((x: number, y: number) => {
      const colour = sampler.sample(x, y);
      showChip(x, y, colour);
      preview(colour);
    });
    const cancel = () => {
      if (finished) return;
      finished = true;
      track.cancel();
      if (pressed) {
        pressed = false;
        endColorDrag();
      }
      latest.current.onCancel();
    };
    const onMove = (e: MouseEvent) => track(e.clientX, e.clientY);
    const onDown = (e: MouseEvent) => {
      e.preventDefault();
      if (e.button === 2) return cancel();
      if (e.button !== 0 || pressed) return;
      pressed = true;
      beginColorDrag();
      preview(sampler.sample(e.clientX, e.clientY));
    };
    const onUp = (e: MouseEvent) => {
      if (e.button !== 0 || !pressed || finished) return;
      track.cancel();
      finished = true;
      pressed = false;
      const colour = sampler.sample(e.clientX, e.clientY) ?? last;
      if (colour) latest.current.onPick(colour);
      else latest.current.onCancel();
      endColorDrag();
    };
    const onContextMenu = (e: MouseEvent) => {
      e.preventDefault();
      cancel();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      cancel();
    };
    el.addEventListener('mousemove', onMove);
    el.addEventListener('mousedown', onDown);
    el.addEventListener('mouseup', onUp);
    el.addEventListener('contextmenu', onContextMenu);
    window.addEventListener('keydown', onKey, true);
    return () => {
      el.removeEventListener('mousemove', onMove);
      el.removeEventListener('mousedown', onDown);
      el.removeEventListener('mouseup', onUp);
      el.removeEventListener('contextmenu', onContextMenu);
      window.removeEventListener('keydown', onKey, true);
      track.cancel();
      if (pressed) endColorDrag();
    };
  }, [latest]);

  return (
    <div ref={overlay} className="cin-eye">
      <div className="cin-hint">
        {translate('Hold and drag over the page to sample · release to pick · Esc to cancel')}
      </div>
      <div ref={chip} className="cin-chip off">
        <span ref={chipSwatch} className="cin-chip-swatch" />
        <span ref={chipLabel}>{translate('Outside the page')}</span>
      </div>
    </div>
  );
}
