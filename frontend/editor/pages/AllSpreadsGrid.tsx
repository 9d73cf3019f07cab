// Every spread of the album as a thumbnail, to jump to one, open one in the
// full view or add a spread. The album changes only through setCurrent and
// addSpread; the main screen owns the switch to the full view.
import { useEffect } from 'react';
import type { Spread } from '../../album/model';
import { spreadLabel } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { useSpreadThumb } from '../../render/spreadThumbs';
import { translate } from '../../shared/translate';
import './allSpreadsGrid.css';

interface CardProps {
  spread: Spread;
  index: number;
  label: string;
  active: boolean;
  onOpen(): void;
  onFullView(): void;
}

function SpreadGridCard({ spread, index, label, active, onOpen, onFullView }: CardProps) {
  const url = useSpreadThumb(spread);
  return (
    <div className={`sg-card${active ? ' active' : ''}`} title={label} data-sg-spread={index} onClick={onOpen}>
      <div className="sg-thumb">
        {url ? (
          <img src={url} alt="" draggable={false} data-testid="grid-thumb" />
        ) : (
          <span className="sg-placeholder" />
        )}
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

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);

  return (
    <div className="sg-root" data-testid="spreads-grid" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="sg-panel">
        <div className="sg-bar">
          <span>{translate('All spreads') + ' · ' + spreads.length}</span>
          <button type="button" className="icon-btn" title={translate('Close (Esc)')} onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="sg-grid">
          {spreads.map((spread, index) => (
            <SpreadGridCard
              key={spread.id}
              spread={spread}
              index={index}
              label={spreadLabel(spreads, index)}
              active={index === current}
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
