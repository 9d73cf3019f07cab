// Small blocks of the properties panel: the photo gap, the album summary with
// its size and settings, a shape's style, and alignment to the page or to the
// anchor frame. Each writes through the album store's actions.
import { useState } from 'react';
import type { AlbumSettings, ElementRef, VectorStyle } from '../../../album/model';
import { saveCustomDefaults } from '../../../album/settings';
import { marginToPt } from '../../../album/spreads';
import { useAlbum } from '../../../album/store';
import type { AlignMode } from '../../../album/selectionActions';
import { ALBUM_SIZES, SOCIAL_SIZES, parseSizeCm, parseSizePx } from '../../../templates';
import { translate } from '../../../shared/translate';
import { customSizeId, PAGE_CM_MAX, PAGE_CM_MIN, photoGapMax } from '../../rules/albumSizing';
import { alignToAnchor, type AnchorAlign } from '../../rules/anchorAlign';
import { parseEntry } from '../../rules/numberEntry';
import { AlbumSizeSelect } from '../controls/AlbumSizeSelect';
import { ColorButton } from '../color/ColorPicker';
import { rectToStore, useFrameInfo } from './frameInfo';
import { NumberField, ShapeButtons, SliderRow } from '../controls/panelControls';

export function PhotoGapRow({ all = false }: { all?: boolean }) {
  const size = useAlbum((s) => s.size);
  const margin = useAlbum((s) => s.spreads[s.currentIndex]?.margin ?? 0);
  const value = marginToPt(margin, size);
  return (
    <SliderRow
      label={translate('Photo gap')}
      min={0}
      max={photoGapMax(size)}
      value={value}
      shown={`${value} pt`}
      testId="photo-gap"
      onChange={(pt) => useAlbum.getState().setGapPt(pt, all)}
    />
  );
}

export function AlbumSummary() {
  const size = useAlbum((s) => s.size);
  const spreads = useAlbum((s) => s.spreads);
  const images = useAlbum((s) => s.images);
  const used = new Set(spreads.flatMap((s) => s.imageIds).filter(Boolean)).size;
  const store = useAlbum.getState();
  return (
    <div className="album-summary">
      <div className="ch-head">{translate('Album')}</div>
      <div className="ps-info">
        <span className="ps-label">{translate('Size')}</span>
        <span>{size ?? '—'}</span>
      </div>
      <div className="ps-info">
        <span className="ps-label">{translate('Spreads')}</span>
        <span>{spreads.length}</span>
      </div>
      <div className="ps-info">
        <span className="ps-label">{translate('Photos used')}</span>
        <span>{`${used}/${images.length}`}</span>
      </div>
      <AlbumSizeSettings />
      {size &&
        !parseSizePx(size) &&
        (spreads[0]?.isCover ? (
          <button type="button" className="btn small ps-wide" onClick={() => store.removeCover()}>
            {'− ' + translate('Remove album cover')}
          </button>
        ) : (
          <button type="button" className="btn small ps-wide" onClick={() => store.addCover()}>
            {'+ ' + translate('Add album cover')}
          </button>
        ))}
    </div>
  );
}

const listedSizes = [...ALBUM_SIZES, ...SOCIAL_SIZES];

// Asks before the design is stretched to another size.
async function askResize(id: string, label: string): Promise<void> {
  const question = `${translate('Change size to {label}?', { label })}\n\n${translate('The design is kept and stretched to the new size.')}`;
  if (await confirm(question)) useAlbum.getState().resizeKeepDesign(id);
}

/** @internal Read by tests. */
export function AlbumSizeSettings() {
  const size = useAlbum((s) => s.size);
  const settings = useAlbum((s) => s.settings);
  const [customOpen, setCustomOpen] = useState(false);
  const page = parseSizeCm(size);
  // The fields keep the text as typed: Apply rounds it and says when it is out of range.
  const [w, setW] = useState(String(page?.w ?? 25));
  const [h, setH] = useState(String(page?.h ?? 35));
  if (!size) return null;
  const custom = !listedSizes.some((s) => s.id === size);
  const change = (partial: Partial<AlbumSettings>) => {
    const store = useAlbum.getState();
    store.setSettings(partial);
    if (custom) saveCustomDefaults({ ...store.settings, ...partial });
  };
  const apply = () => {
    const id = customSizeId(parseEntry(w) ?? NaN, parseEntry(h) ?? NaN);
    if (!id) {
      alert(translate('One-page size must be {lo}–{hi} cm.', { lo: PAGE_CM_MIN, hi: PAGE_CM_MAX }));
      return;
    }
    const [cw, ch] = id.split('x');
    if (id !== size) void askResize(id, translate('{w}×{h} cm (custom)', { w: cw, h: ch }));
  };
  return (
    <div className="size-settings">
      <div className="ch-head">{translate('Size & settings')}</div>
      <div className="ps-label">{translate('Size (dimensions)')}</div>
      <AlbumSizeSelect
        className="field ps-wide"
        testId="album-size"
        size={size}
        custom={customOpen || custom}
        customLabel={translate('Custom (enter values)…')}
        onCustom={() => setCustomOpen(true)}
        onPick={(id) => {
          setCustomOpen(false);
          const listed = listedSizes.find((s) => s.id === id);
          if (listed && id !== size) void askResize(id, listed.label);
        }}
      />
      {customOpen && (
        <div className="ps-inline custom-size">
          <span className="ps-label">{translate('One page (cm) · W × H')}</span>
          <SizeEntry value={w} onChange={setW} testId="custom-w" />
          <SizeEntry value={h} onChange={setH} testId="custom-h" />
          <button type="button" className="btn small" onClick={apply}>
            {translate('Apply')}
          </button>
        </div>
      )}
      <NumberField
        label={translate('Photo border (pt)')}
        value={settings.borderPt}
        min={0}
        step={1}
        onChange={(n) => change({ borderPt: Math.max(0, n) })}
      />
      <div className="ps-inline">
        <span className="ps-label">{translate('Border color')}</span>
        <ColorButton value={settings.borderColor} onChange={(borderColor) => change({ borderColor })} />
      </div>
      <div className="hint">
        {translate('Applies immediately') + (custom ? translate(' · remembered for custom albums.') : '.')}
      </div>
    </div>
  );
}

function SizeEntry({ value, onChange, testId }: { value: string; onChange(text: string): void; testId: string }) {
  return (
    <label className="nf">
      <input
        className="field nf-input"
        inputMode="decimal"
        data-testid={testId}
        value={value}
        onChange={(e) => onChange(e.currentTarget.value)}
      />
    </label>
  );
}

export function ShapeStyleBlock({ pe, pageCmH }: { pe: ElementRef; pageCmH: number }) {
  const vector = pe.vector;
  if (!vector) return null;
  const p = pageCmH > 0 ? (pageCmH / 2.54) * 72 : 1000;
  const strokePt = Math.round(vector.strokeFrac * p * 10) / 10;
  const set = (change: Partial<VectorStyle>) =>
    useAlbum.getState().updateElement(pe.id, { vector: { ...vector, ...change } });
  return (
    <div className="shape-style">
      <ShapeButtons value={vector.shape} onPick={(shape) => set({ shape })} />
      <div className="ps-inline">
        <label className="check">
          <input
            type="checkbox"
            checked={!!vector.fill}
            onChange={(e) => set({ fill: e.currentTarget.checked ? '#d9cbb8' : null })}
          />
          {translate('Colour fill')}
        </label>
        {vector.fill && (
          <ColorButton value={vector.fill} title={translate('Fill colour')} onChange={(fill) => set({ fill })} />
        )}
      </div>
      <div className="ps-inline">
        <label className="check">
          <input
            type="checkbox"
            checked={!!vector.stroke}
            onChange={(e) => set({ stroke: e.currentTarget.checked ? '#222222' : null })}
          />
          {translate('Stroke')}
        </label>
        {vector.stroke && (
          <ColorButton
            value={vector.stroke}
            title={translate('Stroke colour')}
            onChange={(stroke) => set({ stroke })}
          />
        )}
      </div>
      {vector.stroke && (
        <SliderRow
          label={translate('Stroke width')}
          min={0.5}
          max={30}
          step={0.5}
          value={strokePt}
          shown={`${strokePt}pt`}
          onChange={(pt) => set({ strokeFrac: pt / p })}
        />
      )}
      {(vector.shape === 'rect' || vector.shape === 'rounded') && (
        <SliderRow
          label={translate('Corner radius')}
          min={0}
          max={50}
          value={Math.round(vector.radiusFrac * 100)}
          shown={`${Math.round(vector.radiusFrac * 100)}%`}
          onChange={(v) => set({ radiusFrac: v / 100 })}
        />
      )}
    </div>
  );
}

const PAGE_ALIGN: readonly { mode: AlignMode; glyph: string; title: string }[] = [
  { mode: 'left', glyph: '⇤', title: 'Left edge of page' },
  { mode: 'hcenter', glyph: '↔', title: 'Horizontal center of page' },
  { mode: 'right', glyph: '⇥', title: 'Right edge of page' },
  { mode: 'top', glyph: '⤒', title: 'Top edge of page' },
  { mode: 'vmiddle', glyph: '↕', title: 'Vertical center of page' },
  { mode: 'bottom', glyph: '⤓', title: 'Bottom edge of page' },
];

export function PageAlignBlock() {
  return (
    <div className="page-align">
      <span className="ps-label">{translate('Align to page')}</span>
      <div className="ps-btns">
        {PAGE_ALIGN.map((a) => (
          <button
            key={a.mode}
            type="button"
            className="ps-btn"
            title={translate(a.title)}
            onClick={() => useAlbum.getState().alignGroup(a.mode)}
          >
            {a.glyph}
          </button>
        ))}
      </div>
    </div>
  );
}

const ANCHOR_ALIGN: readonly { mode: AnchorAlign; label: string; title: string }[] = [
  { mode: 'left', label: '⇤ Left', title: 'Align LEFT edge to anchor (keep vertical)' },
  { mode: 'hcenter', label: '↔ Center', title: 'Align HORIZONTAL center to anchor (keep vertical)' },
  { mode: 'right', label: '⇥ Right', title: 'Align RIGHT edge to anchor (keep vertical)' },
  { mode: 'top', label: '⤒ Top', title: 'Align TOP edge to anchor (keep horizontal)' },
  { mode: 'vmiddle', label: '↕ Center', title: 'Align VERTICAL center to anchor (keep horizontal)' },
  { mode: 'bottom', label: '⤓ Bottom', title: 'Align BOTTOM edge to anchor (keep horizontal)' },
];

export function FrameAlignBlock({ slot }: { slot: number }) {
  const anchor = useAlbum((s) => s.alignAnchor);
  const size = useAlbum((s) => s.size);
  const info = useFrameInfo(slot);
  const anchorInfo = useFrameInfo(anchor ?? -1);
  if (!info?.rect) return null;
  const frame = info.rect;
  const store = useAlbum.getState();
  const isAnchor = anchor === slot;
  return (
    <div className="frame-align">
      <PageAlignBlock />
      <div className="ps-label">{translate('Align to anchor frame ⚓')}</div>
      {anchor === null || isAnchor ? (
        <>
          <button
            type="button"
            className={`btn small ps-wide${isAnchor ? ' active' : ''}`}
            onClick={() => store.setAlignAnchor(isAnchor ? null : slot)}
          >
            {'⚓ ' + (isAnchor ? translate('Anchor — click to clear') : translate('Set this frame as anchor'))}
          </button>
          {anchor === null && (
            <div className="hint">{translate('Set anchor → pick another frame → align center/top/bottom to it.')}</div>
          )}
        </>
      ) : (
        anchorInfo?.rect && (
          <div className="ps-btns anchor-btns">
            {ANCHOR_ALIGN.map((a) => {
              const [glyph, ...word] = a.label.split(' ');
              return (
                <button
                  key={a.mode}
                  type="button"
                  className="btn small"
                  title={translate(a.title)}
                  onClick={() => {
                    const moved = alignToAnchor(frame, anchorInfo.rect!, a.mode);
                    store.setSlotRect(slot, rectToStore(info.spread, size, slot, moved));
                  }}
                >
                  {`${glyph} ${translate(word.join(' '))}`}
                </button>
              );
            })}
            <button
              type="button"
              className="btn small"
              title={translate('Clear anchor frame')}
              onClick={() => store.setAlignAnchor(null)}
            >
              {'✕ ' + translate('Clear anchor')}
            </button>
          </div>
        )
      )}
    </div>
  );
}
