// Every spread of the album as a thumbnail, to jump to one, open one in the
// full view or add a spread. Every card is in the page, so keys, clicks and
// scrolling reach each one, but a card draws its thumbnail only once it comes
// near the view. The album changes only through setCurrent and addSpread; the
// main screen owns the switch to the full view.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { Spread } from '../../album/model';
import { spreadLabel } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { useSpreadThumb } from '../../render/spreadThumbs';
import { useCoveringView } from '../../shared/actions/coveringView';
import { translate } from '../../shared/translate';
import { useLatest } from '../../shared/useLatest';
import { spreadGridMount } from './slideShowActions';
import './allSpreadsGrid.css';

// How far beyond the visible rows cards draw their thumbnail, so a scroll finds them ready.
const NEAR_VIEW_MARGIN = '100% 0px';

// One observer for the grid's cards: each card hears once that it came near
// the grid's view. Without an observer (no layout to watch) every card draws.
class NearView {
  private observer: IntersectionObserver | null = null;
  private readonly waiting = new Map<Element, () => void>();

  start(root: Element | null): void {
    if (typeof IntersectionObserver === 'undefined') return;
    this.observer = new IntersectionObserver(
      (seen) => {
        for (const s of seen) {
          if (!s.isIntersecting) continue;
          const came = this.waiting.get(s.target);
          this.forget(s.target);
          came?.();
        }
      },
      { root, rootMargin: NEAR_VIEW_MARGIN },
    );
    for (const el of this.waiting.keys()) this.observer.observe(el);
  }

  stop(): void {
    this.observer?.disconnect();
    this.observer = null;
  }

  watch(el: Element, came: () => void): () => void {
    if (typeof IntersectionObserver === 'undefined') {
      came();
      return () => {};
    }
    this.waiting.set(el, came);
    this.observer?.observe(el);
    return () => this.forget(el);
  }

  private forget(el: Element): void {
    this.waiting.delete(el);
    this.observer?.unobserve(el);
  }
}

interface CardProps {
  spread: Spread;
  index: number;
  label: string;
  active: boolean;
  nearView: NearView;
  onOpen(): void;
  onFullView(): void;
}

function GridThumb({ spread }: { spread: Spread }) {
  const url = useSpreadThumb(spread);
  return url ? (
    <img src={url} alt="" draggable={false} data-testid="grid-thumb" />
  ) : (
    <span className="sg-placeholder" />
  );
}

function SpreadGridCard({ spread, index, label, active, nearView, onOpen, onFullView }: CardProps) {
  const cardRef = useRef<HTMLDivElement>(null);
  const [drawn, setDrawn] = useState(false);
  useEffect(() => (cardRef.current ? nearView.watch(cardRef.current, () => setDrawn(true)) : undefined), [nearView]);
  return (
    <div
      ref={cardRef}
      className={`sg-card${active ? ' active' : ''}`}
      title={label}
      data-sg-spread={index}
      onClick={onOpen}
    >
      <div className="sg-thumb">
        {drawn ? <GridThumb spread={spread} /> : <span className="sg-placeholder" />}
        <button
          type="button"
          className="sg-full"
          title={translate('Full view — this spread fullscreen')}
          onClick={(e) => {
            e.stopPropagation();
            onFullView();
          }}
        >
          ⬚
        </button>
      </div>
      <div className="sg-caption">
        <b>{index + 1}</b> {label}
      </div>
    </div>
  );
}

export function AllSpreadsGrid({ onClose, onFullView }: { onClose: () => void; onFullView: () => void }) {
  const spreads = useAlbum((s) => s.spreads);
  const current = useAlbum((s) => s.currentIndex);
  const gridRef = useRef<HTMLDivElement>(null);
  const [nearView] = useState(() => new NearView());
  // Before the cards' own effects, so the observer is there when they ask.
  useLayoutEffect(() => {
    nearView.start(gridRef.current);
    return () => nearView.stop();
  }, [nearView]);

  const closeRef = useLatest(onClose);
  useCoveringView('spreadGrid', () => spreadGridMount.attach({ close: () => closeRef.current() }));

  return (
    <div className="sg-root" data-testid="spreads-grid" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="sg-panel">
        <div className="sg-bar">
          <span>{translate('All spreads') + ' · ' + spreads.length}</span>
          <button type="button" className="icon-btn" title={translate('Close (Esc)')} onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="sg-grid" ref={gridRef}>
          {spreads.map((spread, index) => (
            <SpreadGridCard
              key={spread.id}
              spread={spread}
              index={index}
              label={spreadLabel(spreads, index)}
              active={index === current}
              nearView={nearView}
              onOpen={() => {
                useAlbum.getState().setCurrent(index);
                onClose();
              }}
              onFullView={() => {
                useAlbum.getState().setCurrent(index);
                onFullView();
              }}
            />
          ))}
          <div
            className="sg-card sg-add"
            data-testid="grid-add"
            onClick={() => {
              const store = useAlbum.getState();
              store.addSpread();
              const after = useAlbum.getState();
              after.setCurrent(after.spreads.length - 1);
            }}
          >
            <div className="sg-thumb">
              <span>＋</span>
            </div>
            <div className="sg-caption">{translate('Add a spread')}</div>
          </div>
        </div>
      </div>
    </div>
  );
}
