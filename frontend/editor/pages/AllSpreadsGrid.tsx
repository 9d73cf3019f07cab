// Every spread of the album as a thumbnail, to jump to one, open one in the
// full view or add a spread. Every card is in the page, so keys, clicks and
// scrolling reach each one, but a card draws its thumbnail only once it comes
// near the view: the cards in view first, those a view's height away after
// them. The album changes only through setCurrent and addSpread; the main
// screen owns the switch to the full view.
import { useLayoutEffect, useRef, useState } from 'react';
import type { Spread } from '../../album/model';
import { spreadLabel } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { useSpreadThumb } from '../../render/spreadThumbs';
import type { ThumbLane } from '../../render/thumbQueue';
import { useCoveringView } from '../../shared/actions/coveringView';
import { translate } from '../../shared/translate';
import { useLatest } from '../../shared/useLatest';
import { spreadGridMount } from './slideShowActions';
import './allSpreadsGrid.css';

// How far beyond the visible rows cards draw their thumbnail (one view's height), so a scroll finds them ready.
const NEAR_VIEW_MARGIN = '100% 0px';

// Whether a card is in the grid's view now, or only near it.
function laneOf(el: Element, root: Element): ThumbLane {
  const card = el.getBoundingClientRect();
  const view = root.getBoundingClientRect();
  return card.bottom > view.top && card.top < view.bottom ? 'now' : 'soon';
}
function isNear(el: Element, root: Element): boolean {
  const card = el.getBoundingClientRect();
  const view = root.getBoundingClientRect();
  return card.bottom > view.top - view.height && card.top < view.bottom + view.height;
}

// One observer for the grid's cards: each card hears once that it came near
// the grid's view, and whether it is in it. The cards near the view when the
// grid opens hear it at once, before the first paint, rather than from the
// observer's first report a frame later. Without an observer (no layout to
// watch) every card draws.
class NearView {
  private observer: IntersectionObserver | null = null;
  private root: Element | null = null;
  private readonly waiting = new Map<Element, (lane: ThumbLane) => void>();

  start(root: Element | null): void {
    this.root = root;
    if (typeof IntersectionObserver === 'undefined' || !root) return;
    this.observer = new IntersectionObserver(
      (seen) => {
        for (const s of seen) {
          if (!s.isIntersecting) continue;
          const came = this.waiting.get(s.target);
          this.forget(s.target);
          came?.(laneOf(s.target, root));
        }
      },
      { root, rootMargin: NEAR_VIEW_MARGIN },
    );
    for (const [el, came] of [...this.waiting]) {
      if (!isNear(el, root)) this.observer.observe(el);
      else {
        this.waiting.delete(el);
        came(laneOf(el, root));
      }
    }
  }

  stop(): void {
    this.observer?.disconnect();
    this.observer = null;
    this.root = null;
  }

  watch(el: Element, came: (lane: ThumbLane) => void): () => void {
    if (typeof IntersectionObserver === 'undefined') {
      came('now');
      return () => {};
    }
    if (this.root && isNear(el, this.root)) {
      came(laneOf(el, this.root));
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

function GridThumb({ spread, lane }: { spread: Spread; lane: ThumbLane }) {
  const url = useSpreadThumb(spread, lane);
  return url ? (
    <img src={url} alt="" draggable={false} data-testid="grid-thumb" />
  ) : (
    <span className="sg-placeholder" />
  );
}

function SpreadGridCard({ spread, index, label, active, nearView, onOpen, onFullView }: CardProps) {
  const cardRef = useRef<HTMLDivElement>(null);
  const [drawn, setDrawn] = useState<ThumbLane | null>(null);
  // Before the first paint: a card in view asks for its picture in the grid's first commit.
  useLayoutEffect(() => (cardRef.current ? nearView.watch(cardRef.current, setDrawn) : undefined), [nearView]);
  return (
    <div
      ref={cardRef}
      className={`sg-card${active ? ' active' : ''}`}
      title={label}
      data-sg-spread={index}
      onClick={onOpen}
    >
      <div className="sg-thumb">
        {drawn ? <GridThumb spread={spread} lane={drawn} /> : <span className="sg-placeholder" />}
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
  // After the cards' own layout effects (children's run first): the cards near the view are told
  // at once, the others watched from here on.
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
