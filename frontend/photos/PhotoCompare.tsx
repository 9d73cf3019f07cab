// Two to four photos side by side for choosing between them: rate, reject
// and send the active one to the spread, by mouse or keyboard.
import { useEffect, useRef, useState } from 'react';
import type { ImageMeta } from '../shared/records';
import { useAlbum } from '../album/store';
import { keyHint, useActionKeys } from '../shared/actions/keymap';
import { useCoveringView } from '../shared/actions/coveringView';
import { translate } from '../shared/translate';
import { Stars, useDisplayImage } from './PhotoViewer';
import { compareMount } from './viewerActions';
import { compareGrid, comparePhotos, starClick } from './viewerRules';
import './photoViewer.css';

function CompareCell({ photo, active, onActivate }: { photo: ImageMeta; active: boolean; onActivate: () => void }) {
  const meta = useAlbum((s) => s.photoMeta[photo.id]) ?? {};
  const display = useDisplayImage(photo);
  const src = display.url ?? (typeof photo.thumb === 'string' ? photo.thumb : undefined);
  const rating = meta.rating ?? 0;
  return (
    <div
      className={`pc-cell${active ? ' active' : ''}${meta.rejected ? ' rejected' : ''}`}
      data-testid="compare-cell"
      data-photo-id={photo.id}
      onClick={onActivate}
    >
      <div className="pc-image">
        {src && <img src={src} alt="" draggable={false} />}
        {display.failed && <div className="pv-missing">{translate('Not found')}</div>}
      </div>
      <div className="pc-bar" onClick={(e) => e.stopPropagation()}>
        <span className="pv-name" title={photo.path}>
          {photo.name}
        </span>
        <Stars
          rating={rating}
          onRate={(k) => {
            onActivate();
            useAlbum.getState().ratePhotos([photo.id], starClick(rating, k));
          }}
        />
        <button
          type="button"
          className={`btn small${meta.rejected ? ' marked' : ''}`}
          onClick={() => useAlbum.getState().toggleRejected([photo.id])}
        >
          {meta.rejected ? translate('Rejected') : translate('Reject')}
        </button>
      </div>
    </div>
  );
}

export function PhotoCompare({ ids, onClose }: { ids: readonly string[]; onClose: () => void }) {
  useActionKeys();
  const images = useAlbum((s) => s.images);
  const photos = comparePhotos(ids, images);
  const [active, setActive] = useState(0);
  const stateRef = useRef({ active, photos });
  // The actions read the values of this render.
  // eslint-disable-next-line react-hooks/refs
  stateRef.current = { active, photos };

  const closeRef = useRef(onClose);
  // eslint-disable-next-line react-hooks/refs
  closeRef.current = onClose;

  useCoveringView('photoCompare', () =>
    compareMount.attach({
      current: () => stateRef.current.photos[stateRef.current.active]?.id,
      move: (by) => setActive(Math.min(stateRef.current.photos.length - 1, Math.max(0, stateRef.current.active + by))),
      close: () => closeRef.current(),
    }),
  );

  // With no photo of the album left to compare it closes.
  const empty = photos.length === 0;
  useEffect(() => {
    if (empty) closeRef.current();
  }, [empty]);

  if (empty) return null;
  const grid = compareGrid(photos.length);
  return (
    <div className="pv-root" data-testid="photo-compare" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="pv-bar">
        <span>{translate('Compare {n} photos', { n: photos.length })}</span>
        <span className="muted">
          {translate('click a photo to activate · 1–5 rate · {reject} reject · {close} close', {
            reject: keyHint('compareReject'),
            close: keyHint('compareClose'),
          })}
        </span>
        <button
          type="button"
          className="icon-btn"
          title={translate('Close ({key})', { key: keyHint('compareClose') })}
          onClick={onClose}
        >
          ✕
        </button>
      </div>
      <div
        className="pc-grid"
        style={{
          gridTemplateColumns: `repeat(${grid.columns}, minmax(0, 1fr))`,
          gridTemplateRows: `repeat(${grid.rows}, minmax(0, 1fr))`,
        }}
        onClick={(e) => e.target === e.currentTarget && onClose()}
      >
        {photos.map((p, i) => (
          <CompareCell key={p.id} photo={p} active={i === active} onActivate={() => setActive(i)} />
        ))}
      </div>
    </div>
  );
}
