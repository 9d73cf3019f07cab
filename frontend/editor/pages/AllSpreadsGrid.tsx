// Every spread of the album as a thumbnail, to jump to one, open one in the
// full view or add a spread. Every card is in the page from the first frame,
// so keys, clicks and scrolling reach each one; the cards away from the view
// open as light shells, made whole once the first screen shows its pictures,
// and a card draws its thumbnail only once it comes near the view
// (gridLanes.ts). The album changes only
// through setCurrent and addSpread; the main screen owns the switch to the
// full view.
import { memo, useMemo, useRef } from 'react';
import type { Spread } from '../../album/model';
import { spreadLabel } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { useSpreadThumb } from '../../render/spreadThumbs';
import type { ThumbLane } from '../../render/thumbQueue';
import { useCoveringView } from '../../shared/actions/coveringView';
import { translate } from '../../shared/translate';
import { useLatest } from '../../shared/useLatest';
import { CARD_ID_ATTRIBUTE, useCardLanes } from './gridLanes';
import { spreadGridMount } from './slideShowActions';
import './allSpreadsGrid.css';

interface CardProps {
  spread: Spread;
  index: number;
  label: string;
  active: boolean;
  /** How urgently the card draws its thumbnail; none: the placeholder. */
  lane: ThumbLane | undefined;
  /** False while the grid opens: a card without a lane is a light shell of the same size. */
  whole: boolean;
  /** Told the spread id once the thumbnail is shown. */
  onShown(id: string): void;
  onOpen(): void;
  onFullView(): void;
  /** The full-view button's title, made once for all cards. */
  fullViewTitle: string;
}

function GridThumb({ spread, lane, onShown }: { spread: Spread; lane: ThumbLane; onShown(id: string): void }) {
  const url = useSpreadThumb(spread, lane);
  return url ? (
    <img src={url} alt="" draggable={false} data-testid="grid-thumb" onLoad={() => onShown(spread.id)} />
  ) : (
    <span className="sg-placeholder" />
  );
}

// A card draws again only when its own props change, not when another card comes near the view.
const SpreadGridCard = memo(function SpreadGridCard({
  spread,
  index,
  label,
  active,
  lane,
  whole,
  onShown,
  onOpen,
  onFullView,
  fullViewTitle,
}: CardProps) {
  const caption = (
    <div className="sg-caption">
      <b>{index + 1}</b> {label}
    </div>
  );
  // The shell: the card's box, number and label, without its placeholder, button or thumbnail.
  if (!whole && !lane)
    return (
      <div
        className="sg-card"
        title={label}
        data-sg-spread={index}
        {...{ [CARD_ID_ATTRIBUTE]: spread.id }}
        onClick={onOpen}
      >
        <div className="sg-thumb" />
        {caption}
      </div>
    );
  return (
    <div
      className={`sg-card${active ? ' active' : ''}`}
      title={label}
      data-sg-spread={index}
      {...{ [CARD_ID_ATTRIBUTE]: spread.id }}
      onClick={onOpen}
    >
      <div className="sg-thumb">
        {lane ? <GridThumb spread={spread} lane={lane} onShown={onShown} /> : <span className="sg-placeholder" />}
        <button
          type="button"
          className="sg-full"
          title={fullViewTitle}
          onClick={(e) => {
            e.stopPropagation();
            onFullView();
          }}
        >
          ⬚
        </button>
      </div>
      {caption}
    </div>
  );
});

export function AllSpreadsGrid({ onClose, onFullView }: { onClose: () => void; onFullView: () => void }) {
  const spreads = useAlbum((s) => s.spreads);
  const current = useAlbum((s) => s.currentIndex);
  const gridRef = useRef<HTMLDivElement>(null);
  const { lanes, shown, filled } = useCardLanes(gridRef, spreads.length);
  const fullViewTitle = translate('Full view — this spread fullscreen');

  const closeRef = useLatest(onClose);
  const fullViewRef = useLatest(onFullView);
  // One pair of handlers per card position, made again only when a spread is added, so that the cards stay as they are.
  const handlers = useMemo(
    () =>
      Array.from({ length: spreads.length }, (_, index) => ({
        onOpen: () => {
          useAlbum.getState().setCurrent(index);
          closeRef.current();
        },
        onFullView: () => {
          useAlbum.getState().setCurrent(index);
          fullViewRef.current();
        },
      })),
    [spreads.length, closeRef, fullViewRef],
  );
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
              lane={lanes.get(spread.id)}
              whole={filled}
              onShown={shown}
              fullViewTitle={fullViewTitle}
              {...handlers[index]}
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
