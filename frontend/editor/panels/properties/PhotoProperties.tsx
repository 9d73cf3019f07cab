// The photo in one frame: its print resolution, a small navigator to move it
// in the frame, scale, rotation, effects, black and white, and its facts.
// Every change writes the slot's whole transform with the one field changed.
import { useRef, useState } from 'react';
import type { BwSetting, GradientDir, SlotTransform } from '../../../album/model';
import type { ImageMeta } from '../../../shared/records';
import { useAlbum } from '../../../album/store';
import { BW_CHANNELS, DEFAULT_GRAIN, type BwChannel } from '../../../render/photoFilters';
import { LOW_PPI_WARN, panAfterDrag } from '../../../render/slotPlacement';
import { keyHint, withKeyHint } from '../../../shared/actions/keymap';
import { translate } from '../../../shared/translate';
import { ColorButton } from '../color/ColorPicker';
import { frameRotDeg, NO_TRANSFORM, ppiOf, rectToStore, useFrameInfo } from './frameInfo';
import { CollapsibleGroup, SliderRow } from '../controls/panelControls';
import { PanelIcon } from '../../../shared/PanelIcon';
import { entryOnLeave } from '../../rules/numberEntry';

const WARN_COLOR = '#f59e0b';

const GRADIENTS: readonly { dir: GradientDir; glyph: string; title: string }[] = [
  { dir: 'down', glyph: '↓', title: 'Fade downward' },
  { dir: 'up', glyph: '↑', title: 'Fade upward' },
  { dir: 'left', glyph: '←', title: 'Fade leftward' },
  { dir: 'right', glyph: '→', title: 'Fade rightward' },
  { dir: 'radial', glyph: '◎', title: 'Fade from center' },
];

// The transform with one field set, or removed (so the album's default applies).
function withField<K extends keyof SlotTransform>(t: SlotTransform, key: K, value: SlotTransform[K] | undefined) {
  const next = { ...t };
  if (value === undefined) delete next[key];
  else next[key] = value;
  return next;
}

export function PhotoProperties({ slot, header }: { slot: number; header: boolean }) {
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const images = useAlbum((s) => s.images);
  const settings = useAlbum((s) => s.settings);
  const size = useAlbum((s) => s.size);
  const spreads = useAlbum((s) => s.spreads);
  const info = useFrameInfo(slot);
  const imageId = spread?.imageIds[slot];
  const img = imageId ? images.find((i) => i.id === imageId) : undefined;
  if (!spread || !imageId || !img) return null;
  const t: SlotTransform = spread.transforms?.[slot] ?? NO_TRANSFORM;
  const store = useAlbum.getState();
  const set = <K extends keyof SlotTransform>(key: K, value: SlotTransform[K] | undefined) =>
    store.setSlotTransform(slot, withField(t, key, value));
  const ppi = ppiOf(img, info, t);
  const cm = info?.printCm ?? null;
  const frameRatio = cm && cm.h > 0 ? cm.w / cm.h : 1;
  const trimCm = (settings.trimMm ?? 0) / 10;
  const rotDeg = frameRotDeg(spread, size, slot);
  const zoomPct = Math.round((t.zoom ?? 1) * 100);
  const uses = spreads.reduce((n, s) => n + s.imageIds.filter((id) => id === imageId).length, 0);
  const setRot = (deg: number) => {
    const box = info?.rect ?? { x: 0, y: 0, w: 1, h: 1 };
    store.setSlotRect(slot, rectToStore(spread, useAlbum.getState().size, slot, box, { rotDeg: Math.round(deg) }));
  };

  return (
    <div className="photo-props">
      {header ? (
        <div className="props-title" title={img.name}>
          {img.name}
          {ppi !== null && ppi < LOW_PPI_WARN && (
            <span className="ppi-warn" title={translate('Print will be blurry — {ppi} PPI (should be ≥ 200)', { ppi })}>
              {' ⚠'}
            </span>
          )}
        </div>
      ) : (
        <div className="ps-label">{translate('Photo in frame')}</div>
      )}
      <div className="ps-label">{translate('Design')}</div>
      <PhotoNavigator
        img={img}
        frameRatio={frameRatio}
        t={t}
        trimFrac={cm && trimCm > 0 ? { x: trimCm / cm.w, y: trimCm / cm.h } : undefined}
        onChange={(next) => store.setSlotTransform(slot, next)}
      />
      <SliderRow
        label={translate('Scale:')}
        min={100}
        max={600}
        geometric
        value={zoomPct}
        shown={`${zoomPct}%`}
        onChange={(v) => set('zoom', v / 100)}
        reset={{
          title: translate('Reset to 100%'),
          disabled: zoomPct === 100,
          onClick: () => store.setSlotTransform(slot, { ...t, zoom: 1, panX: 0, panY: 0 }),
        }}
      />
      <SliderRow
        label={translate('Rotation:')}
        min={-180}
        max={180}
        value={rotDeg}
        shown={`${rotDeg}°`}
        onChange={setRot}
        reset={{ title: translate('Reset to 0°'), disabled: rotDeg === 0, onClick: () => setRot(0) }}
      />
      <div className="ps-btns">
        <button
          type="button"
          className="btn small"
          title={translate('Rotate photo 90° in frame')}
          onClick={() => store.rotateSlot(slot)}
        >
          ⟳ 90°
        </button>
        <button
          type="button"
          className="btn small"
          title={translate('Flip horizontal')}
          onClick={() => store.flipSlot(slot, 'h')}
        >
          ⇋
        </button>
        <button
          type="button"
          className="btn small"
          title={translate('Flip vertical')}
          onClick={() => store.flipSlot(slot, 'v')}
        >
          ⇵
        </button>
        <button
          type="button"
          className="btn small"
          title={translate('Fill frame / fit whole photo')}
          onClick={() => store.setSlotFit(slot, t.fit === 'contain' ? 'cover' : 'contain')}
        >
          {t.fit === 'contain' ? translate('Fill') : translate('Fit')}
        </button>
      </div>

      <CollapsibleGroup title={translate('Effects')} id="photo-fx" defaultOpen>
        <div className="ps-label">{translate('Border · Radius · Opacity')}</div>
        <div className="ps-inline">
          <SliderRow
            label={translate('Border:')}
            min={0}
            max={30}
            step={0.5}
            value={t.borderPt ?? settings.borderPt}
            shown={`${t.borderPt ?? settings.borderPt}pt`}
            onChange={(v) => set('borderPt', v)}
            reset={{
              title: translate('Use album settings'),
              disabled: t.borderPt === undefined && t.borderColor === undefined,
              onClick: () =>
                store.setSlotTransform(slot, withField(withField(t, 'borderPt', undefined), 'borderColor', undefined)),
            }}
          />
          <ColorButton
            value={t.borderColor ?? settings.borderColor}
            title={translate('Border color')}
            onChange={(c) => set('borderColor', c)}
          />
        </div>
        <SliderRow
          label={translate('Radius:')}
          min={0}
          max={80}
          value={t.radiusPt ?? 0}
          shown={`${t.radiusPt ?? 0}pt`}
          onChange={(v) => set('radiusPt', v)}
          reset={{
            title: translate('Square corners'),
            disabled: !(t.radiusPt ?? 0),
            onClick: () => set('radiusPt', undefined),
          }}
        />
        <SliderRow
          label={translate('Opacity:')}
          min={5}
          max={100}
          value={Math.round((t.opacity ?? 1) * 100)}
          shown={`${Math.round((t.opacity ?? 1) * 100)}%`}
          onChange={(v) => set('opacity', v / 100)}
          reset={{
            title: translate('100%'),
            disabled: (t.opacity ?? 1) === 1,
            onClick: () => set('opacity', undefined),
          }}
        />
        <div className="ps-label">{translate('Gradient (fade to transparent)')}</div>
        <div className="ps-btns">
          {GRADIENTS.map((g) => (
            <button
              key={g.dir}
              type="button"
              className={`ps-btn${t.gradient?.dir === g.dir ? ' active' : ''}`}
              title={translate(g.title)}
              onClick={() =>
                set('gradient', { dir: g.dir, start: t.gradient?.start ?? 0.4, end: t.gradient?.end ?? 1 })
              }
            >
              {g.glyph}
            </button>
          ))}
          <button
            type="button"
            className="btn small"
            title={translate('Turn off gradient')}
            disabled={!t.gradient}
            onClick={() => set('gradient', undefined)}
          >
            {translate('Off')}
          </button>
        </div>
        {t.gradient && (
          <>
            <SliderRow
              label={translate('Start:')}
              min={0}
              max={100}
              value={Math.round((t.gradient.start ?? 0.4) * 100)}
              onChange={(v) => set('gradient', { ...t.gradient, start: v / 100 })}
            />
            <SliderRow
              label={translate('Clear at:')}
              min={0}
              max={100}
              value={Math.round((t.gradient.end ?? 1) * 100)}
              onChange={(v) => set('gradient', { ...t.gradient, end: v / 100 })}
            />
            <div className="hint">
              {translate('The photo fades to transparent, blending into the page or the photo behind it.')}
            </div>
          </>
        )}
        <SliderRow
          label={translate('Blur:')}
          min={0}
          max={100}
          value={Math.round((t.blur ?? 0) * 100)}
          onChange={(v) => set('blur', v / 100)}
          reset={{
            title: translate('Sharp (no blur)'),
            disabled: !(t.blur ?? 0),
            onClick: () => set('blur', undefined),
          }}
        />
        <div className="ps-inline">
          <span className="ps-label">{translate('Grain:')}</span>
          <button
            type="button"
            className="ps-reset"
            title={translate('No grain')}
            disabled={!t.grain}
            onClick={() => set('grain', undefined)}
          >
            ×
          </button>
        </div>
        {(['amount', 'size', 'rough'] as const).map((k) => {
          const v = Math.round((t.grain?.[k] ?? DEFAULT_GRAIN[k]) * 100);
          return (
            <SliderRow
              key={k}
              label={translate(k === 'amount' ? 'Amount' : k === 'size' ? 'Grain size' : 'Roughness')}
              min={0}
              max={100}
              value={v}
              onChange={(n) => set('grain', { ...DEFAULT_GRAIN, ...t.grain, [k]: n / 100 })}
            />
          );
        })}
      </CollapsibleGroup>

      <CollapsibleGroup title={translate('Black & White')} id="photo-bw" badge={!!t.bw?.on}>
        <BwMixer value={t.bw} onChange={(bw) => set('bw', bw)} />
      </CollapsibleGroup>

      <CollapsibleGroup title={translate('Photo info')} id="photo-info" defaultOpen>
        {cm && (
          <InfoRow label={translate('Frame W×H')} testId="frame-size-cm">
            {`${cm.w.toFixed(1)} × ${cm.h.toFixed(1)} cm`}
          </InfoRow>
        )}
        {ppi !== null && (
          <InfoRow label={translate('Effective PPI')} testId="frame-ppi">
            <span style={ppi < LOW_PPI_WARN ? { color: WARN_COLOR } : undefined}>{ppi}</span>
          </InfoRow>
        )}
        <InfoRow label={translate('Original size')}>{`${img.width} × ${img.height} px`}</InfoRow>
        <InfoRow label={translate('Used')}>{`${uses}×`}</InfoRow>
      </CollapsibleGroup>

      <button
        type="button"
        className="btn small ps-wide"
        title={translate(
          'Key {key} — then click the target frame to swap two photos (or drag a photo onto another frame)',
          {
            key: keyHint('swapPhoto'),
          },
        )}
        onClick={() => store.beginSwap(slot)}
      >
        {'⇄ ' + withKeyHint(translate('Swap photo…'), 'swapPhoto')}
      </button>
      <button type="button" className="btn small ps-wide danger" onClick={() => store.clearSlot(slot)}>
        <PanelIcon name="trash" /> {translate('Remove photo from frame')}
      </button>
    </div>
  );
}

function InfoRow({ label, testId, children }: { label: string; testId?: string; children: React.ReactNode }) {
  return (
    <div className="ps-info">
      <span className="ps-label">{label}</span>
      <span className="ps-info-value" data-testid={testId}>
        {children}
      </span>
    </div>
  );
}

interface PhotoNavigatorProps {
  img: Pick<ImageMeta, 'width' | 'height' | 'thumb'>;
  frameRatio: number;
  t: SlotTransform;
  trimFrac?: { x: number; y: number };
  width?: number;
  onChange(t: SlotTransform): void;
}

const NAV_MARGIN = 22;
const NAV_MAX_H = 128;

// The navigator's box, frame and photo in its pixels.
function navigatorLayout(img: { width: number; height: number }, frameRatio: number, t: SlotTransform, width = 196) {
  const m = NAV_MARGIN;
  const ratio = frameRatio > 0 && Number.isFinite(frameRatio) ? frameRatio : 1;
  let fw = width - 2 * m;
  let fh = fw / ratio;
  if (fh > NAV_MAX_H) {
    fh = NAV_MAX_H;
    fw = NAV_MAX_H * ratio;
  }
  const turned = t.rot === 90 || t.rot === 270;
  const W = turned ? img.height : img.width;
  const H = turned ? img.width : img.height;
  const fit = W > 0 && H > 0 ? (t.fit === 'contain' ? Math.min(fw / W, fh / H) : Math.max(fw / W, fh / H)) : 0;
  const k = fit * (t.zoom ?? 1);
  return {
    box: { w: fw + 2 * m, h: fh + 2 * m },
    frame: { x: m, y: m, w: fw, h: fh },
    photo: { w: W * k, h: H * k },
    ox: Math.max(0, (W * k - fw) / 2),
    oy: Math.max(0, (H * k - fh) / 2),
  };
}

function PhotoNavigator({ img, frameRatio, t, trimFrac, width = 196, onChange }: PhotoNavigatorProps) {
  const nav = navigatorLayout(img, frameRatio, t, width);
  const drag = useRef<{ x: number; y: number; panX: number; panY: number } | null>(null);
  const overflow = nav.ox > 0 || nav.oy > 0;
  const cx = nav.box.w / 2 + (t.panX ?? 0) * nav.ox;
  const cy = nav.box.h / 2 + (t.panY ?? 0) * nav.oy;
  const turned = t.rot === 90 || t.rot === 270;
  // The image element keeps the record's own sides; it is turned by CSS.
  const elW = turned ? nav.photo.h : nav.photo.w;
  const elH = turned ? nav.photo.w : nav.photo.h;
  const filter =
    t.brightness || t.contrast
      ? `brightness(${1 + (t.brightness ?? 0)}) contrast(${1 + (t.contrast ?? 0) / 100})`
      : undefined;
  const end = () => (drag.current = null);
  return (
    <div>
      <div
        className="pn-box"
        style={{ width: nav.box.w, height: nav.box.h, cursor: overflow ? 'grab' : undefined }}
        onMouseDown={(e) => {
          if (!overflow || e.button !== 0) return;
          drag.current = { x: e.clientX, y: e.clientY, panX: t.panX ?? 0, panY: t.panY ?? 0 };
        }}
        onMouseMove={(e) => {
          const d = drag.current;
          if (!d) return;
          onChange({ ...t, ...panAfterDrag(d, e.clientX - d.x, e.clientY - d.y, nav.ox, nav.oy) });
        }}
        onMouseUp={end}
        onMouseLeave={end}
      >
        {img.thumb && (
          <img
            className="pn-photo"
            src={img.thumb}
            alt=""
            draggable={false}
            style={{
              width: elW,
              height: elH,
              left: cx - elW / 2,
              top: cy - elH / 2,
              transform: `rotate(${t.rot ?? 0}deg) scale(${t.flipH ? -1 : 1}, ${t.flipV ? -1 : 1})`,
              filter,
            }}
          />
        )}
        <div
          className="pn-frame"
          style={{ left: nav.frame.x, top: nav.frame.y, width: nav.frame.w, height: nav.frame.h }}
        />
        {trimFrac && trimFrac.x > 0 && trimFrac.y > 0 && (
          <div
            className="pn-trim"
            style={{
              left: nav.frame.x + trimFrac.x * nav.frame.w,
              top: nav.frame.y + trimFrac.y * nav.frame.h,
              width: nav.frame.w * (1 - 2 * trimFrac.x),
              height: nav.frame.h * (1 - 2 * trimFrac.y),
            }}
          />
        )}
      </div>
      <div className="hint">
        {overflow ? translate('Drag to reposition the photo') : translate('The whole photo is visible')}
      </div>
    </div>
  );
}

const BW_ROWS: readonly { key: BwChannel; label: string; swatch: string }[] = [
  { key: 'red', label: 'Red', swatch: '#e5484d' },
  { key: 'yellow', label: 'Yellow', swatch: '#f5c542' },
  { key: 'green', label: 'Green', swatch: '#46a758' },
  { key: 'cyan', label: 'Cyan', swatch: '#3fc6d6' },
  { key: 'blue', label: 'Blue', swatch: '#3e63dd' },
  { key: 'magenta', label: 'Magenta', swatch: '#d6409f' },
];

const MIXER_OFF: Readonly<Required<BwSetting>> = Object.freeze({
  on: false,
  red: 0,
  yellow: 0,
  green: 0,
  cyan: 0,
  blue: 0,
  magenta: 0,
});

function BwMixer({ value, onChange }: { value: BwSetting | undefined; onChange(bw: BwSetting): void }) {
  const bw: Required<BwSetting> = { ...MIXER_OFF, ...value };
  const allZero = BW_CHANNELS.every((c) => !bw[c]);
  const setWeight = (c: BwChannel, n: number) => onChange({ ...bw, on: true, [c]: Math.max(-100, Math.min(100, n)) });
  return (
    <div className={`bw-mixer${bw.on ? '' : ' off'}`}>
      <div className="ps-inline">
        <label className="check">
          <input type="checkbox" checked={bw.on} onChange={(e) => onChange({ ...bw, on: e.currentTarget.checked })} />
          {translate('Enable Black & White')}
        </label>
        <button
          type="button"
          className="ps-reset"
          title={translate('Reset all colours to 0')}
          disabled={allZero}
          onClick={() => onChange({ ...bw, ...Object.fromEntries(BW_CHANNELS.map((c) => [c, 0])) })}
        >
          ↺
        </button>
      </div>
      {BW_ROWS.map((r) => (
        <div key={r.key} className="bw-row">
          <span className="bw-swatch" style={{ background: r.swatch }} />
          <SliderRow
            label={translate(r.label)}
            min={-100}
            max={100}
            value={bw[r.key]}
            home={0}
            shown=""
            onChange={(n) => setWeight(r.key, n)}
          />
          <BwEntry value={bw[r.key]} onChange={(n) => setWeight(r.key, n)} />
        </div>
      ))}
    </div>
  );
}

// A weight typed in: clamped to −100 … 100, blank or not a number read as 0.
function BwEntry({ value, onChange }: { value: number; onChange(n: number): void }) {
  const [raw, setRaw] = useState<string | null>(null);
  const leave = () => {
    if (raw === null) return;
    onChange(entryOnLeave(raw, -100, 100) ?? 0);
    setRaw(null);
  };
  return (
    <input
      className="field bw-num"
      value={raw ?? String(value)}
      onChange={(e) => setRaw(e.currentTarget.value)}
      onBlur={leave}
      onKeyDown={(e) => e.key === 'Enter' && leave()}
    />
  );
}
