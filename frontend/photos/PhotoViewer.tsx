// One photo large for culling: browse, rate, label, reject, send to the
// spread, zoom, pan and a loupe, all from the keyboard too. Shows the display
// image, the record's thumbnail until it arrives, and a missing mark over
// the thumbnail when the display image cannot be made (the file is gone).
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { ImageMeta } from '../shared/records';
import { useAlbum } from '../album/store';
import { keyHint, useActionKeys } from '../shared/actions/keymap';
import { useCoveringView } from '../shared/actions/coveringView';
import { getDisplayImage, peekDisplayImage } from '../shared/imageCache';
import { translate } from '../shared/translate';
import { LABEL_COLORS } from './tray';
import { viewerMount } from './viewerActions';
import {
  doubleClickView,
  FIT,
  goIndex,
  LOUPE_SIZE,
  loupeCentre,
  loupeImageOffset,
  startIndex,
  starClick,
  wheelZoom,
  zoomedView,
  zoomPercent,
  ZOOM_STEP,
  type ViewState,
} from './viewerRules';
import './photoViewer.css';

export interface DisplayState {
  url?: string;
  failed: boolean;
}

// The display image of a photo: the cached one at once, else the thumbnail
// until the request answers; a late answer for another photo is dropped.
export function useDisplayImage(photo: ImageMeta | undefined): DisplayState {
  const path = photo?.path;
  const [loaded, setLoaded] = useState<(DisplayState & { path: string }) | null>(null);
  useEffect(() => {
    if (!path || peekDisplayImage(path)) return;
    let live = true;
    getDisplayImage(path).then(
      (url) => live && setLoaded({ path, url, failed: false }),
      () => live && setLoaded({ path, failed: true }),
    );
    return () => {
      live = false;
    };
  }, [path]);
  if (!path) return { failed: false };
  if (loaded?.path === path) return loaded;
  return { url: peekDisplayImage(path), failed: false };
}

export function Stars({ rating, onRate }: { rating: number; onRate: (k: number) => void }) {
  return (
    <span className="pv-stars" title={translate('Rate 1–5 (0 clears)')}>
      {[1, 2, 3, 4, 5].map((k) => (
        <button key={k} type="button" className={k <= rating ? 'lit' : ''} onClick={() => onRate(k)}>
          ★
        </button>
      ))}
    </span>
  );
}

export function PhotoViewer({ ids, start, onClose }: { ids: readonly string[]; start: string; onClose: () => void }) {
  useActionKeys();
  const images = useAlbum((s) => s.images);
  const photoMeta = useAlbum((s) => s.photoMeta);
  const photos = ids.map((id) => images.find((i) => i.id === id)).filter((p): p is ImageMeta => !!p);
  const [index, setIndex] = useState(() =>
    startIndex(
      photos.map((p) => p.id),
      start,
    ),
  );
  const [view, setView] = useState<ViewState>(FIT);
  const [loupeOn, setLoupeOn] = useState(false);
  const [loupe, setLoupe] = useState<{ x: number; y: number; fx: number; fy: number } | null>(null);
  const [percent, setPercent] = useState<number | null>(null);
  const [natural, setNatural] = useState<{ w: number; h: number } | null>(null);
  const imgRef = useRef<HTMLImageElement>(null);
  const stripRef = useRef<HTMLDivElement>(null);
  const panFrom = useRef<{ x: number; y: number; pan: { x: number; y: number } } | null>(null);
  const photo = photos[Math.min(index, photos.length - 1)];
  const id = photo?.id;
  const display = useDisplayImage(photo);
  const meta = (id && photoMeta[id]) || {};

  // The album's photo selection follows the shown photo.
  useEffect(() => {
    if (id) useAlbum.getState().setSelectedPhotos([id]);
  }, [id]);
  // Another photo starts at fit with no pan.
  const goTo = (next: number) => {
    setIndex(next);
    setView(FIT);
    setNatural(null);
  };

  useLayoutEffect(() => {
    const img = imgRef.current;
    setPercent(img && natural ? zoomPercent(img.getBoundingClientRect().width, natural.w) : null);
  }, [view.zoom, natural, id]);

  useEffect(() => {
    stripRef.current
      ?.querySelector<HTMLElement>('.pv-strip-cell.current')
      ?.scrollIntoView?.({ inline: 'center', block: 'nearest' });
  }, [id]);

  const stateRef = useRef({ index, count: photos.length, id });
  // The actions read the values of this render.
  // eslint-disable-next-line react-hooks/refs
  stateRef.current = { index, count: photos.length, id };
  const goToRef = useRef(goTo);
  // eslint-disable-next-line react-hooks/refs
  goToRef.current = goTo;

  const closeRef = useRef(onClose);
  // eslint-disable-next-line react-hooks/refs
  closeRef.current = onClose;

  useCoveringView('photoViewer', () =>
    viewerMount.attach({
      current: () => stateRef.current.id,
      go: (to) => goToRef.current(goIndex(stateRef.current.index, to, stateRef.current.count)),
      zoom: (by) => setView((v) => zoomedView(v, v.zoom * by)),
      toggleLoupe: () => setLoupeOn((on) => !on),
      close: () => closeRef.current(),
    }),
  );

  // The point under the pointer as a fraction of the shown image.
  const fractionAt = (x: number, y: number) => {
    const box = imgRef.current?.getBoundingClientRect();
    if (!box || box.width === 0 || box.height === 0) return { fx: 0.5, fy: 0.5 };
    return { fx: (x - box.left) / box.width, fy: (y - box.top) / box.height };
  };

  const onImageDown = (e: React.MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    if (loupeOn) {
      if (display.url) setLoupe({ x: e.clientX, y: e.clientY, ...fractionAt(e.clientX, e.clientY) });
      return;
    }
    if (view.zoom > 1) panFrom.current = { x: e.clientX, y: e.clientY, pan: view.pan };
  };
  useEffect(() => {
    const onMove = (e: MouseEvent) => {
      const from = panFrom.current;
      if (from)
        setView((v) => ({ ...v, pan: { x: from.pan.x + e.clientX - from.x, y: from.pan.y + e.clientY - from.y } }));
      setLoupe((l) => (l ? { x: e.clientX, y: e.clientY, ...fractionAt(e.clientX, e.clientY) } : l));
    };
    const onUp = () => {
      panFrom.current = null;
      setLoupe(null);
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, []);

  // A viewer whose photo left the album (removed meanwhile) closes rather than stay, empty, over the window.
  const shown = !!photo;
  useEffect(() => {
    if (!shown) closeRef.current();
  }, [shown]);

  // React listens to the wheel passively, so only a listener of our own can keep Ctrl+wheel from zooming the page.
  const mainRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const main = mainRef.current;
    if (!main) return;
    const onWheel = (e: WheelEvent) => {
      if (!(e.ctrlKey || e.metaKey)) return;
      e.preventDefault();
      setView((v) => zoomedView(v, wheelZoom(v.zoom, e.deltaY)));
    };
    main.addEventListener('wheel', onWheel, { passive: false });
    return () => main.removeEventListener('wheel', onWheel);
  }, [shown]);

  if (!photo) return null;
  const rating = meta.rating ?? 0;
  const src = display.url ?? (typeof photo.thumb === 'string' ? photo.thumb : undefined);
  const loupeAt = loupe && natural ? loupeCentre(loupe.x, loupe.y, window.innerWidth, window.innerHeight) : null;
  const loupeImg = loupe && natural ? loupeImageOffset({ x: loupe.fx, y: loupe.fy }, natural) : null;

  return (
    <div className="pv-root" data-testid="photo-viewer" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="pv-bar">
        <span className="pv-name" title={photo.path}>
          {photo.name}
        </span>
        <span className="muted">{`${photo.width}×${photo.height} · ${String(photo.capturedAt ?? '')}`}</span>
        <Stars rating={rating} onRate={(k) => useAlbum.getState().ratePhotos([photo.id], starClick(rating, k))} />
        <span className="pv-labels" title={translate('Color label (6–9)')}>
          {[1, 2, 3, 4].map((k) => (
            <button
              key={k}
              type="button"
              className={meta.label === k ? 'marked' : ''}
              style={{ background: LABEL_COLORS[k] ?? undefined }}
              onClick={() => useAlbum.getState().labelPhotos([photo.id], k)}
            />
          ))}
        </span>
        <button
          type="button"
          className={`btn small${meta.rejected ? ' marked' : ''}`}
          title={translate('Reject / un-reject ({key})', { key: keyHint('viewerReject') })}
          onClick={() => useAlbum.getState().toggleRejected([photo.id])}
        >
          {`${meta.rejected ? translate('Rejected') : translate('Reject')} (${keyHint('viewerReject')})`}
        </button>
        <button
          type="button"
          className="btn small"
          title={translate('Add to current spread ({key})', { key: keyHint('viewerAddToSpread') })}
          onClick={() => useAlbum.getState().addToSpread([photo.id])}
        >
          {'→ ' + translate('Spread')}
        </button>
        <span className="group">
          <button
            type="button"
            className="btn small"
            title={translate('Zoom out ({key})', { key: keyHint('viewerZoomOut') })}
            onClick={() => setView((v) => zoomedView(v, v.zoom / ZOOM_STEP))}
          >
            −
          </button>
          <button
            type="button"
            className="btn small"
            data-testid="viewer-zoom"
            title={translate('Fit to screen')}
            onClick={() => setView(FIT)}
          >
            {view.zoom === 1 || percent === null ? translate('Fit') : `${percent}%`}
          </button>
          <button
            type="button"
            className="btn small"
            title={translate('Zoom in ({key})', { key: keyHint('viewerZoomIn') })}
            onClick={() => setView((v) => zoomedView(v, v.zoom * ZOOM_STEP))}
          >
            +
          </button>
          <button
            type="button"
            className={`btn small${loupeOn ? ' marked' : ''}`}
            title={translate('Loupe — hold the mouse to magnify ({key})', { key: keyHint('viewerLoupe') })}
            onClick={() => setLoupeOn((on) => !on)}
          >
            ⚲
          </button>
        </span>
        <span className="muted" data-testid="viewer-position">{`${index + 1}/${photos.length}`}</span>
        <button
          type="button"
          className="icon-btn"
          title={translate('Close ({key})', { key: keyHint('viewerClose') })}
          onClick={onClose}
        >
          ✕
        </button>
      </div>
      <div className="pv-main" ref={mainRef} onClick={(e) => e.target === e.currentTarget && onClose()}>
        <button
          type="button"
          className="pv-side prev"
          title={translate('Previous ({key})', { key: keyHint('viewerPrevious') })}
          disabled={index === 0}
          onClick={() => goTo(goIndex(index, 'prev', photos.length))}
        >
          ‹
        </button>
        {src ? (
          <img
            ref={imgRef}
            key={photo.id}
            className={`pv-image${meta.rejected ? ' rejected' : ''}`}
            data-testid="viewer-image"
            data-display={display.url ? 'display' : 'thumb'}
            src={src}
            alt=""
            draggable={false}
            style={{ transform: `translate(${view.pan.x}px, ${view.pan.y}px) scale(${view.zoom})` }}
            onLoad={(e) => {
              if (display.url && e.currentTarget.src === display.url)
                setNatural({ w: e.currentTarget.naturalWidth, h: e.currentTarget.naturalHeight });
            }}
            onMouseDown={onImageDown}
            onDoubleClick={() => setView(doubleClickView)}
          />
        ) : (
          <div className="pv-image pv-empty" />
        )}
        {display.failed && (
          <div className="pv-missing" data-testid="viewer-missing" title={photo.path}>
            {translate('Not found')}
          </div>
        )}
        <button
          type="button"
          className="pv-side next"
          title={translate('Next ({key})', { key: keyHint('viewerNext') })}
          disabled={index >= photos.length - 1}
          onClick={() => goTo(goIndex(index, 'next', photos.length))}
        >
          ›
        </button>
      </div>
      <div className="pv-strip" ref={stripRef}>
        {photos.map((p, i) => {
          const m = photoMeta[p.id] ?? {};
          return (
            <div
              key={p.id}
              className={`pv-strip-cell${i === index ? ' current' : ''}${m.rejected ? ' rejected' : ''}`}
              onClick={() => goTo(i)}
            >
              {typeof p.thumb === 'string' && p.thumb && <img src={p.thumb} alt="" draggable={false} />}
              {m.rating ? <span className="pv-strip-stars">{'★'.repeat(m.rating)}</span> : null}
            </div>
          );
        })}
      </div>
      <div className="pv-hint">
        {translate(
          '{previous}/{next} browse · 1–5 rate · 0 clear · {reject} reject · {add} add to spread · {zoomIn}/{zoomOut} zoom · {loupe} loupe · {close} close',
          {
            previous: keyHint('viewerPrevious'),
            next: keyHint('viewerNext'),
            reject: keyHint('viewerReject'),
            add: keyHint('viewerAddToSpread'),
            zoomIn: keyHint('viewerZoomIn'),
            zoomOut: keyHint('viewerZoomOut'),
            loupe: keyHint('viewerLoupe'),
            close: keyHint('viewerClose'),
          },
        )}
      </div>
      {loupeAt && loupeImg && display.url && (
        <div
          className="pv-loupe"
          style={{
            left: loupeAt.x - LOUPE_SIZE / 2,
            top: loupeAt.y - LOUPE_SIZE / 2,
            width: LOUPE_SIZE,
            height: LOUPE_SIZE,
          }}
        >
          <img src={display.url} alt="" style={{ left: loupeImg.x, top: loupeImg.y }} />
        </div>
      )}
    </div>
  );
}
