// The modal in which the user lets the program design the album: which photos
// take part, their order, how many spreads and photos per spread, the layout
// source, reuse and grouping; "fill" keeps the spreads and pours the photos in.
import { useEffect, useState } from 'react';
import type { PhotoSource } from '../../album/spreadActions';
import { marginToPt } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { prefetchAlbumTemplates } from '../../library/albumTemplates';
import { translate } from '../../shared/translate';
import {
  getPreferredSource,
  isSinglePageSize,
  parseSizeCm,
  type ReuseLevel,
  type SourcePreference,
} from '../../templates';
import {
  DENSITY_PRESETS,
  liveCount,
  MAX_PER_SPREAD,
  photoCounts,
  spreadBounds,
  spreadsToBuild,
} from '../rules/autoDesignCounts';
import './autoDesign.css';

// A count still changing (a selection, arriving photos) settles before a build may start.
const SETTLE_MS = 400;

function useSettled(value: number): number {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), SETTLE_MS);
    return () => clearTimeout(timer);
  }, [value]);
  return settled;
}

const SOURCES: { id: SourcePreference; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'basic', label: 'Basic' },
  { id: 'kalemo', label: 'Kalemo' },
  { id: 'custom', label: 'My templates' },
];

function Segments<T extends string>({
  value,
  options,
  onChange,
}: {
  value: T;
  options: { id: T; label: string; disabled?: boolean }[];
  onChange: (id: T) => void;
}) {
  return (
    <div className="segments">
      {options.map((o) => (
        <button
          key={o.id}
          type="button"
          className={value === o.id ? 'active' : ''}
          data-value={o.id}
          disabled={o.disabled}
          onClick={() => onChange(o.id)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

function DualRangeSlider({ lo, hi, onChange }: { lo: number; hi: number; onChange: (lo: number, hi: number) => void }) {
  const min = 1;
  const max = MAX_PER_SPREAD;
  const pct = (v: number) => ((v - min) / (max - min)) * 100;
  // The handles never cross: whichever moved, the smaller value is lo.
  const set = (a: number, b: number) => onChange(Math.min(a, b), Math.max(a, b));
  return (
    <div className="dual-range">
      <div className="dual-track">
        <div className="dual-band" style={{ left: `${pct(lo)}%`, width: `${pct(hi) - pct(lo)}%` }} />
      </div>
      <input
        type="range"
        min={min}
        max={max}
        step={1}
        value={lo}
        aria-label="lo"
        onChange={(e) => set(Number(e.target.value), hi)}
      />
      <input
        type="range"
        min={min}
        max={max}
        step={1}
        value={hi}
        aria-label="hi"
        onChange={(e) => set(lo, Number(e.target.value))}
      />
      <span className="dual-label">{translate('{lo}–{hi} photos', { lo, hi })}</span>
    </div>
  );
}

// The photo gap of every spread at once, changed as the slider moves.
function AllSpreadsGapRow() {
  const size = useAlbum((s) => s.size);
  const margin = useAlbum((s) => s.spreads[s.currentIndex]?.margin ?? 0);
  const page = parseSizeCm(size);
  const max = page ? Math.max(1, Math.round((0.05 * page.h * 72) / 2.54)) : 40;
  const value = marginToPt(margin, size);
  return (
    <div className="gap-row">
      <span>{translate('Photo gap')}</span>
      <input
        type="range"
        min={0}
        max={max}
        step={1}
        value={value}
        onChange={(e) => useAlbum.getState().setGapPt(Number(e.target.value), true)}
      />
      <span>{value + ' pt'}</span>
    </div>
  );
}

export function AutoDesignDialog({ onClose }: { onClose: () => void }) {
  const images = useAlbum((s) => s.images);
  const photoMeta = useAlbum((s) => s.photoMeta);
  const selectedPhotos = useAlbum((s) => s.selectedPhotos);
  const spreads = useAlbum((s) => s.spreads);
  const importing = useAlbum((s) => s.importing);
  const singlePage = useAlbum((s) => !!s.size && isSinglePageSize(s.size));

  const [mode, setMode] = useState<'build' | 'fill'>('build');
  const [source, setSource] = useState<PhotoSource>('all');
  const [order, setOrder] = useState<'date' | 'name'>('date');
  const [layoutSource, setLayoutSource] = useState<SourcePreference>(getPreferredSource);
  const [automatic, setAutomatic] = useState(true);
  const [manual, setManual] = useState<[number, number]>([1, 5]);
  const [reuse, setReuse] = useState<ReuseLevel>('medium');
  const [grouping, setGrouping] = useState({ timeBlocks: true, blackWhite: true, metadata: true });
  const [starsHero, setStarsHero] = useState(true);
  const [chosen, setChosen] = useState(0);

  const counts = photoCounts(images, photoMeta, selectedPhotos);
  const live = liveCount(counts, source);
  const count = useSettled(live);
  const busy = importing || live !== count;
  const bounds = spreadBounds(count, automatic, manual);
  const total = spreadsToBuild(bounds, chosen);
  const nonCover = spreads.filter((s) => !s.isCover).length;
  const filling = nonCover > 0 && mode === 'fill';
  const hasPhotosPlaced = spreads.some((s) => s.imageIds.some((id) => !!id));

  const run = () => {
    const album = useAlbum.getState();
    if (filling) album.fillTemplateSlots({ source, order });
    else {
      album.autoDesign({
        source,
        order,
        spreads: total,
        range: [bounds.lo, bounds.hi],
        reuse,
        layoutSource,
        grouping,
        starsHero,
      });
    }
    // Store layouts the design chose are fetched and completed while the user looks.
    void prefetchAlbumTemplates();
    onClose();
  };

  const check = (key: keyof typeof grouping, label: string, hint: string) => (
    <label className="check">
      <input
        type="checkbox"
        checked={grouping[key]}
        onChange={(e) => setGrouping({ ...grouping, [key]: e.target.checked })}
      />
      <b>{translate(label)}</b> <span className="muted">{translate(hint)}</span>
    </label>
  );

  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal auto-design" role="dialog" aria-modal="true" aria-label={translate('Auto Design')}>
        <header className="modal-head">
          <h2>
            {translate('Auto Design') + ' · '}
            <span className="muted" data-testid="auto-design-count">
              {busy ? translate('importing photos… ({n})', { n: live }) : translate('{n} photos', { n: count })}
            </span>
          </h2>
          <button type="button" className="icon-btn close" title={translate('Close')} onClick={onClose}>
            ✕
          </button>
        </header>
        <div className="modal-body">
          {nonCover > 0 && (
            <section>
              <h4>{translate('What do you want to do?')}</h4>
              <Segments
                value={mode}
                onChange={setMode}
                options={[
                  { id: 'build', label: translate('Design new pages') },
                  { id: 'fill', label: translate('Fill photos into template ({n})', { n: nonCover }) },
                ]}
              />
              <p className="hint">
                {filling
                  ? translate(
                      'Keep the design of {n} spreads — their slots are filled with the photos again, in order.',
                      {
                        n: nonCover,
                      },
                    )
                  : translate('The software picks layouts and arranges the photos for you.')}
              </p>
            </section>
          )}
          {!filling && (
            <>
              <section className="ad-preview">
                <h4>{translate('Result preview')}</h4>
                <div className="ad-cards">
                  <div className="ad-card">
                    <b>{total}</b>{' '}
                    {translate('spreads = {pages} pages', {
                      pages: singlePage ? total : total * 2,
                    })}
                  </div>
                  <div className="ad-card">
                    <b>{bounds.lo}</b> {translate('to')} <b>{bounds.hi}</b> {translate('photos per spread')}
                  </div>
                </div>
                <p className="hint">
                  {translate('{n} photos will be arranged into {s} spreads.', { n: count, s: total })}
                </p>
              </section>
              <section>
                <h4>{translate('How many spreads?')}</h4>
                <div className="gap-row">
                  <input
                    type="range"
                    data-testid="spread-count"
                    min={bounds.fewest}
                    max={bounds.most}
                    step={1}
                    value={total}
                    disabled={count === 0 || bounds.fewest === bounds.most}
                    onChange={(e) => setChosen(Number(e.target.value))}
                  />
                  <span>{total}</span>
                </div>
                <p className="hint">
                  {translate('Drag left for fewer spreads (more photos per page), right for more.') +
                    ' · ' +
                    `${bounds.fewest}–${bounds.most}`}
                </p>
              </section>
              <section>
                <h4>{translate('Photos on each spread')}</h4>
                <Segments
                  value={automatic ? 'auto' : 'manual'}
                  onChange={(v) => setAutomatic(v === 'auto')}
                  options={[
                    { id: 'auto', label: translate('Automatic') },
                    { id: 'manual', label: translate("I'll set the range") },
                  ]}
                />
                <p className="hint">
                  {automatic
                    ? translate('The software decides how many photos go on each spread.')
                    : translate('Choose the smallest and largest number of photos per spread.')}
                </p>
                {!automatic && (
                  <>
                    <div className="segments">
                      {DENSITY_PRESETS.map((p) => (
                        <button
                          key={p.name}
                          type="button"
                          className={manual[0] === p.range[0] && manual[1] === p.range[1] ? 'active' : ''}
                          onClick={() => {
                            setManual([p.range[0], p.range[1]]);
                            useAlbum.getState().setDensity(p.density);
                          }}
                        >
                          {`${translate(p.name)} (${p.range[0]}–${p.range[1]})`}
                        </button>
                      ))}
                    </div>
                    <DualRangeSlider lo={manual[0]} hi={manual[1]} onChange={(lo, hi) => setManual([lo, hi])} />
                  </>
                )}
              </section>
            </>
          )}
          <div className="divider">{translate('More options')}</div>
          <div className="option-grid">
            {!filling && (
              <label>
                {translate('Layout reuse')}
                <select value={reuse} onChange={(e) => setReuse(e.target.value as ReuseLevel)}>
                  <option value="low">{translate('Low — most varied layouts')}</option>
                  <option value="medium">{translate('Medium')}</option>
                  <option value="high">{translate('High — allow free reuse')}</option>
                </select>
              </label>
            )}
            {!filling && (
              <label>
                {translate('Layout source')}
                <select value={layoutSource} onChange={(e) => setLayoutSource(e.target.value as SourcePreference)}>
                  {SOURCES.map((s) => (
                    <option key={s.id} value={s.id}>
                      {translate(s.label)}
                    </option>
                  ))}
                </select>
              </label>
            )}
            <label>
              {translate('Photo order')}
              <select value={order} onChange={(e) => setOrder(e.target.value as 'date' | 'name')}>
                <option value="date">{translate('Capture time')}</option>
                <option value="name">{translate('File name')}</option>
              </select>
            </label>
          </div>
          <section>
            <h4>{translate('Photo spacing (tight ↔ wide) — applies to all spreads')}</h4>
            <AllSpreadsGapRow />
          </section>
          {!filling && (
            <section>
              <h4>{translate('Smart grouping')}</h4>
              {check('timeBlocks', 'Blocks of time', '— split on long time gaps')}
              {check('blackWhite', 'Black & White', '— keep B&W apart from colour')}
              {check('metadata', 'Metadata', '— new block each capture day')}
            </section>
          )}
          <section>
            <h4>{translate('Photos to use')}</h4>
            <Segments
              value={source}
              onChange={setSource}
              options={[
                { id: 'all', label: translate('All ({n})', { n: counts.usable }) },
                {
                  id: 'selected',
                  label: translate('Selected ({n})', { n: counts.selected }),
                  disabled: counts.selected === 0,
                },
                {
                  id: 'starred',
                  label: translate('Starred ★ ({n})', { n: counts.starred }),
                  disabled: counts.starred === 0,
                },
              ]}
            />
            <p className="hint">{translate('Single-photo spreads prefer a nearby starred ★ photo.')}</p>
            {!filling && (
              <label className="check">
                <input type="checkbox" checked={starsHero} onChange={(e) => setStarsHero(e.target.checked)} />
                <b>{translate('Stars decide the role')}</b>{' '}
                <span className="muted">{translate('— 5★ = main photo, largest frame of the layout')}</span>
              </label>
            )}
          </section>
          {!filling && hasPhotosPlaced && (
            <p className="warn">
              {'⚠ ' + translate('The current album will be replaced with a new design (cover kept).')}
            </p>
          )}
          {filling && (
            <p className="hint">
              {translate('Fill photos into {n} existing spreads (keep layout · cover kept).', { n: nonCover })}
            </p>
          )}
          <footer className="modal-foot">
            <button type="button" className="btn" onClick={onClose}>
              {translate('Cancel')}
            </button>
            <button
              type="button"
              className="btn primary"
              data-testid="auto-design-run"
              disabled={busy || count === 0}
              onClick={run}
            >
              {'▦ ' +
                (busy
                  ? translate('Importing photos…')
                  : filling
                    ? translate('Fill photos into {n} spreads', { n: nonCover })
                    : translate('Auto Build ({n} spreads)', { n: total }))}
            </button>
          </footer>
        </div>
      </div>
    </div>
  );
}
