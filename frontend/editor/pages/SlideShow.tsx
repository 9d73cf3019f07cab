// The slide show (a cover flow of the spreads) and, flat, the full view of
// one spread. Spreads are rendered off screen at presentation width, the
// shown one first and then its neighbours; the show never changes the album,
// not even its current spread.
import { useCallback, useEffect, useRef, useState } from 'react';
import { spreadLabel } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { renderSpreadImage } from '../../render/spreadImage';
import { formatCombo, keyHint, useActionKeys } from '../../shared/actions/keymap';
import { useCoveringView } from '../../shared/actions/coveringView';
import { actionById, bindingsOf } from '../../shared/actions/registry';
import { translate } from '../../shared/translate';
import { isSinglePageSize } from '../../templates';
import {
  coverFlowPlacement,
  SLIDE_PREFETCH,
  SLIDE_WIDTH_PX,
  slideRenderOrder,
  slideStep,
  slideWheel,
  type SlideWheel,
} from '../rules/slidePlan';
import { useLatest } from '../../shared/useLatest';
import { slideShowMount } from './slideShowActions';
import './slideShow.css';

interface Rendered {
  dataUrl: string;
  w: number;
  h: number;
}

// A step's button shows an arrow key as the arrow itself: "Previous (← or <)".
const ARROW_SIGNS: Readonly<Record<string, string>> = { left: '←', right: '→', up: '↑', down: '↓' };

// The first two keys of a step, which its button's title prints.
function stepKeys(id: 'slideShowPrevious' | 'slideShowNext'): { key: string; other: string } {
  const action = actionById(id);
  const shown = (action ? bindingsOf(action) : []).map((combo) => ARROW_SIGNS[combo] ?? formatCombo(combo));
  const [key = '', other = ''] = shown;
  return { key, other };
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function SlideShow({ onClose, flat = false }: { onClose: () => void; flat?: boolean }) {
  useActionKeys();
  const spreads = useAlbum((s) => s.spreads);
  const images = useAlbum((s) => s.images);
  const bgColor = useAlbum((s) => s.bgColor);
  const size = useAlbum((s) => s.size);
  const borderPt = useAlbum((s) => s.settings.borderPt);
  const borderColor = useAlbum((s) => s.settings.borderColor);
  const [shown, setShown] = useState(() => useAlbum.getState().currentIndex);
  const [rendered, setRendered] = useState<ReadonlyMap<number, Rendered>>(new Map());
  const [errors, setErrors] = useState<ReadonlyMap<number, string>>(new Map());
  const done = useRef(new Set<number>());
  const busy = useRef(false);
  const open = useRef(true);
  const shownRef = useRef(shown);
  const wheel = useRef<SlideWheel>({ sum: 0, lockedUntil: 0 });
  const count = spreads.length;

  // One render at a time; after each, the next is chosen from where the show is now.
  const pump = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    try {
      for (;;) {
        const album = useAlbum.getState();
        const next = slideRenderOrder(shownRef.current, album.spreads.length, (i) => done.current.has(i))[0];
        if (next === undefined || !open.current) return;
        done.current.add(next);
        try {
          const image = await renderSpreadImage(album.spreads[next], {
            images: album.images,
            bgColor: album.bgColor,
            size: album.size,
            singlePage: isSinglePageSize(album.size),
            borderPt: album.settings.borderPt,
            borderColor: album.settings.borderColor,
            targetW: SLIDE_WIDTH_PX,
          });
          if (open.current) setRendered((m) => new Map(m).set(next, image));
        } catch (error) {
          if (open.current) setErrors((m) => new Map(m).set(next, errorText(error)));
        }
      }
    } finally {
      busy.current = false;
    }
  }, []);

  useEffect(() => {
    shownRef.current = shown;
    void pump();
  }, [shown, spreads, images, bgColor, size, borderPt, borderColor, pump]);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const closeRef = useLatest(onClose);
  const step = useCallback((by: number) => setShown((s) => slideStep(s, by, useAlbum.getState().spreads.length)), []);

  useCoveringView('slideShow', () => slideShowMount.attach({ close: () => closeRef.current(), step }));
  useEffect(() => {
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const result = slideWheel(wheel.current, e.deltaY, performance.now());
      wheel.current = result.wheel;
      if (result.step !== 0) step(result.step);
    };
    window.addEventListener('wheel', onWheel, { capture: true, passive: false });
    return () => window.removeEventListener('wheel', onWheel, true);
  }, [step]);

  const card = (index: number) => {
    const image = rendered.get(index);
    const error = errors.get(index);
    const label = spreadLabel(spreads, index);
    const place = flat ? coverFlowPlacement(0) : coverFlowPlacement(index - shown);
    const aspect = image && image.h > 0 ? image.w / image.h : 2;
    return (
      <div
        key={spreads[index].id}
        className={`flip-card${place.dimmed ? ' dimmed' : ''}${index === shown ? ' shown' : ''}`}
        data-testid={index === shown ? 'slide-shown' : undefined}
        data-slide-index={index}
        style={{
          aspectRatio: String(aspect),
          transform: place.transform,
          opacity: place.opacity,
          zIndex: place.z,
          pointerEvents: place.clickable ? 'auto' : place.visible ? undefined : 'none',
        }}
        onClick={place.clickable ? () => setShown(index) : undefined}
      >
        {image ? (
          <img src={image.dataUrl} alt={label} draggable={false} />
        ) : error !== undefined ? (
          <span className="flip-note error">{translate('Render error:') + ' ' + error}</span>
        ) : (
          <span className="flip-note">{translate('Rendering…')}</span>
        )}
      </div>
    );
  };

  if (count === 0) return null;
  const current = Math.min(shown, count - 1);
  const indices = flat
    ? [current]
    : spreads.map((_, i) => i).filter((i) => Math.abs(i - current) <= SLIDE_PREFETCH + 1);
  return (
    <div
      className={`flip-root${flat ? ' flat' : ''}`}
      data-testid={flat ? 'full-view' : 'slide-show'}
      onClick={(e) => e.target === e.currentTarget && onClose()}
    >
      <div className="flip-stage" onClick={(e) => e.target === e.currentTarget && onClose()}>
        {indices.map(card)}
      </div>
      <button
        type="button"
        className="flip-nav prev"
        title={translate('Previous ({key} or {other})', stepKeys('slideShowPrevious'))}
        disabled={current === 0}
        onClick={() => step(-1)}
      >
        ‹
      </button>
      <button
        type="button"
        className="flip-nav next"
        title={translate('Next ({key} or {other})', stepKeys('slideShowNext'))}
        disabled={current >= count - 1}
        onClick={() => step(1)}
      >
        ›
      </button>
      <button
        type="button"
        className="flip-close"
        title={translate('Exit ({key})', { key: keyHint('slideShowClose') })}
        onClick={onClose}
      >
        ✕
      </button>
      <div className="flip-status" data-testid="slide-status">
        {`${current + 1} / ${count} · ${spreadLabel(spreads, current)}`}
      </div>
    </div>
  );
}
