import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { MIME_IMAGE_ID, joinImageIds } from '../shared/dragTypes';
import { KEY_CONTEXT_ATTRIBUTE } from '../shared/actions/dispatch';
import { keyHint, useActionKeys } from '../shared/actions/keymap';
import { trayMount, type PhotoViewing } from './trayActions';
import { translate } from '../shared/translate';
import type { ImageMeta } from '../shared/records';
import { useAlbum } from '../album/store';
import { dialog } from '../host';
import { revealInFolder } from '../shared/commands';
import { importFiles, importFolder, type ImportEvent } from './importRunner';
import { trackImport } from './importProgress';
import { PhotoCompare } from './PhotoCompare';
import { PhotoViewer } from './PhotoViewer';
import {
  clickSelection,
  gridWindow,
  IMPORT_EXTENSIONS,
  isHeic,
  LABEL_COLORS,
  trayFilters,
  TRAY_GAP,
  TRAY_THUMB_MAX,
  TRAY_THUMB_MIN,
  TRAY_THUMB_START,
  photoUseCounts,
  visiblePhotos,
  type TrayFilter,
  type TraySort,
} from './tray';

interface Progress {
  done: number;
  total: number;
}

// The photo panel: imports, culling marks, filters, selection, and a grid
// that draws only the rows in view.
export function PhotoTray() {
  useActionKeys();
  const images = useAlbum((s) => s.images);
  const spreads = useAlbum((s) => s.spreads);
  const photoMeta = useAlbum((s) => s.photoMeta);
  const selected = useAlbum((s) => s.selectedPhotos);

  const [progress, setProgress] = useState<Progress | null>(null);
  const [importing, setImportingLocal] = useState(false);
  const [search, setSearch] = useState('');
  const [thumb, setThumb] = useState(TRAY_THUMB_START);
  const [sort, setSort] = useState<TraySort>('date');
  const [filter, setFilter] = useState<TrayFilter>('all');
  const [label, setLabel] = useState<number | null>(null);
  const [anchor, setAnchor] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [viewing, setViewing] = useState<PhotoViewing | null>(null);

  const counts = useMemo(() => photoUseCounts(spreads), [spreads]);
  const visible = useMemo(
    () => visiblePhotos(images, photoMeta, counts, { sort, filter, label, search }),
    [images, photoMeta, counts, sort, filter, label, search],
  );
  const rejectedCount = useMemo(() => images.filter((i) => photoMeta[i.id]?.rejected).length, [images, photoMeta]);

  // Both kinds of import run the same way: the album's progress and flag while
  // it runs, the tray's own count and button, one notice of the failed photos
  // at the end. An import that fails as a whole says so instead.
  const runImport = async (
    total: number,
    start: (onEvent: (event: ImportEvent) => void) => Promise<void>,
    failedText: string,
  ) => {
    setImportingLocal(true);
    setProgress(null);
    const progress = trackImport({
      markImporting: true,
      onCount: setProgress,
      onDone: () => {
        setImportingLocal(false);
        setFilter((f) => (f === 'used' ? 'all' : f));
      },
    });
    progress.show('read', total);
    try {
      await start(progress.onEvent);
      setImportingLocal(false);
      progress.endAndReport();
    } catch (error) {
      setImportingLocal(false);
      progress.end();
      alert(failedText + ' ' + errorText(error));
    }
  };

  const pickFiles = async () => {
    const chosen = await dialog.open({
      multiple: true,
      filters: [{ name: 'Ảnh', extensions: [...IMPORT_EXTENSIONS] }],
    });
    let files = Array.isArray(chosen) ? chosen : chosen ? [chosen] : [];
    if (files.length === 0) return;
    const heic = files.filter(isHeic);
    if (heic.length > 0) {
      alert(
        translate(
          "HEIC/HEIF photos ({n}) can't be opened. Convert them to JPG first (for example with the phone's export), then import.",
          { n: heic.length },
        ),
      );
      files = files.filter((f) => !isHeic(f));
      if (files.length === 0) return;
    }
    await runImport(files.length, (onEvent) => importFiles(files, onEvent), translate('Import failed:'));
  };

  const pickFolder = async () => {
    const chosen = await dialog.open({ directory: true, multiple: false });
    const path = Array.isArray(chosen) ? (chosen.length === 1 ? chosen[0] : null) : chosen;
    if (!path) return;
    await runImport(0, (onEvent) => importFolder(path, onEvent), translate('Folder import failed:'));
  };

  // The tray's actions read the list of this render.
  const visibleRef = useRef(visible);
  // eslint-disable-next-line react-hooks/refs
  visibleRef.current = visible;
  useEffect(() => trayMount.attach({ visible: () => visibleRef.current, open: setViewing }), []);

  useEffect(() => {
    if (!menu) return;
    const closeMenu = () => setMenu(null);
    window.addEventListener('mousedown', closeMenu);
    window.addEventListener('keydown', closeMenu);
    window.addEventListener('blur', closeMenu);
    return () => {
      window.removeEventListener('mousedown', closeMenu);
      window.removeEventListener('keydown', closeMenu);
      window.removeEventListener('blur', closeMenu);
    };
  }, [menu]);

  const onCellClick = (e: React.MouseEvent, id: string) => {
    const result = clickSelection(
      visible.map((p) => p.id),
      useAlbum.getState().selectedPhotos,
      anchor,
      id,
      { shift: e.shiftKey, toggle: e.ctrlKey || e.metaKey },
    );
    useAlbum.getState().setSelectedPhotos(result.selection);
    setAnchor(result.anchor);
  };

  const onCellDrag = (e: React.DragEvent, id: string) => {
    const sel = useAlbum.getState().selectedPhotos;
    const ids = sel.includes(id) && sel.length > 1 ? sel : [id];
    e.dataTransfer.setData(MIME_IMAGE_ID, joinImageIds(ids));
    e.dataTransfer.effectAllowed = 'copy';
  };

  const selectedSet = useMemo(() => new Set(selected), [selected]);
  const percent = progress && progress.total > 0 ? Math.round((progress.done / progress.total) * 100) : 0;
  const menuPhoto = menu ? images.find((i) => i.id === menu.id) : undefined;

  return (
    <div className="photo-tray" data-testid="photo-tray" {...{ [KEY_CONTEXT_ATTRIBUTE]: 'tray' }}>
      <div className="tray-actions">
        <button type="button" className="btn primary grow" disabled={importing} onClick={() => void pickFiles()}>
          <span className="icon" aria-hidden>
            ▣
          </span>{' '}
          {importing ? translate('Loading…') : translate('Select photos')}
        </button>
        <button
          type="button"
          className="btn icon-btn"
          disabled={importing}
          title={translate('Import an entire photo folder')}
          data-testid="tray-import-folder"
          onClick={() => void pickFolder()}
        >
          ⊞
        </button>
      </div>
      <div className="tray-tools">
        <input
          type="search"
          className="field grow"
          placeholder={translate('Search by name…')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <select
          className="field"
          title={translate('Sort')}
          value={sort}
          onChange={(e) => setSort(e.target.value as TraySort)}
        >
          <option value="date">{translate('Capture date')}</option>
          <option value="name">{translate('File name')}</option>
          <option value="rating">{translate('Stars ★')}</option>
        </select>
      </div>
      <div className="tray-filters segmented">
        {trayFilters.map((f) => (
          <button
            key={f.id}
            type="button"
            className={filter === f.id ? 'active' : ''}
            data-filter={f.id}
            title={f.id === 'rejected' ? translate('{n} rejected photos', { n: rejectedCount }) : undefined}
            onClick={() => setFilter(f.id)}
          >
            {translate(f.label)}
          </button>
        ))}
      </div>
      <div className="tray-labels">
        <span className="muted">{translate('Label:')}</span>
        {LABEL_COLORS.slice(1).map((color, i) => (
          <button
            key={color}
            type="button"
            className={`label-dot${label === i + 1 ? ' active' : ''}`}
            style={{ background: color ?? undefined }}
            title={translate('Filter by color label (key {key} to assign)', { key: i + 6 })}
            onClick={() => setLabel((l) => (l === i + 1 ? null : i + 1))}
          />
        ))}
        <input
          type="range"
          className="grow"
          min={TRAY_THUMB_MIN}
          max={TRAY_THUMB_MAX}
          value={thumb}
          title={translate('Thumbnail size')}
          onChange={(e) => setThumb(Number(e.target.value))}
        />
      </div>
      {importing ? (
        <div className="tray-progress">
          <div className="bar">
            <div style={{ width: `${percent}%` }} />
          </div>
          <span className="muted">
            {progress ? `${progress.done}/${progress.total}` : ''} — {percent}%
          </span>
        </div>
      ) : (
        images.length > 0 && (
          <div className="tray-status">
            <span className="muted" data-testid="tray-count">
              {translate('{shown}/{total} photos', { shown: visible.length, total: images.length })}
              {selected.length > 0 && ' · ' + translate('{n} selected', { n: selected.length })}
            </span>
            {selected.length > 0 && (
              <span className="tray-sel-actions">
                <button
                  type="button"
                  className="btn small"
                  title={translate('Add selected photos to the current spread ({key})', {
                    key: keyHint('addPhotosToSpread'),
                  })}
                  onClick={() => useAlbum.getState().addToSpread(selected)}
                >
                  {'→ ' + translate('Spread') + ' (' + selected.length + ')'}
                </button>
                <button
                  type="button"
                  className="btn small"
                  title={translate('Remove from album ({key}) — the original file is not deleted', {
                    key: keyHint('removePhotos'),
                  })}
                  onClick={() => useAlbum.getState().removeImages(selected)}
                >
                  {translate('Remove ({n})', { n: selected.length })}
                </button>
              </span>
            )}
          </div>
        )
      )}
      {images.length === 0 && !importing ? (
        <div className="tray-empty">
          <p>
            {translate('Click')} <b>{translate('Select photos')}</b> {translate('or import a folder.')}
          </p>
          <p>
            {translate('Click to select ·')} <b>1–5</b> {translate('to rate ·')} <b>{keyHint('rejectPhotos')}</b>{' '}
            {translate('to reject')}
          </p>
          <p>
            {translate('Double-click: view large · {add}/drag: add to spread', { add: keyHint('addPhotosToSpread') })}
          </p>
        </div>
      ) : (
        <TrayGrid
          photos={visible}
          thumb={thumb}
          selected={selectedSet}
          counts={counts}
          meta={photoMeta}
          onClick={onCellClick}
          onDragStart={onCellDrag}
          onDoubleClick={(id) => setViewing({ kind: 'view', ids: visible.map((p) => p.id), start: id })}
          onContextMenu={(e, id) => {
            e.preventDefault();
            setMenu({ id, x: e.clientX, y: e.clientY });
          }}
        />
      )}
      {menu && menuPhoto && (
        <div className="context-menu" style={{ left: menu.x, top: menu.y }} onMouseDown={(e) => e.stopPropagation()}>
          <div className="menu-title" title={menuPhoto.path}>
            {menuPhoto.name}
          </div>
          <button
            type="button"
            onClick={() => {
              setMenu(null);
              setViewing({ kind: 'view', ids: visible.map((p) => p.id), start: menuPhoto.id });
            }}
          >
            {translate('View photo')}
          </button>
          <button
            type="button"
            onClick={() => {
              setMenu(null);
              void revealInFolder(menuPhoto.path).catch((error: unknown) => alert(errorText(error)));
            }}
          >
            {translate('Show in folder')}
          </button>
          <button
            type="button"
            onClick={() => {
              setMenu(null);
              void navigator.clipboard
                ?.writeText(menuPhoto.path)
                .catch(() => prompt(translate('Photo path'), menuPhoto.path));
            }}
          >
            {translate('Copy file path')}
          </button>
        </div>
      )}
      {viewing &&
        // Over the whole window, outside the side panel's stacking.
        createPortal(
          viewing.kind === 'view' ? (
            <PhotoViewer ids={viewing.ids} start={viewing.start} onClose={() => setViewing(null)} />
          ) : (
            <PhotoCompare ids={viewing.ids} onClose={() => setViewing(null)} />
          ),
          document.body,
        )}
    </div>
  );
}

interface GridProps {
  photos: readonly ImageMeta[];
  thumb: number;
  selected: ReadonlySet<string>;
  counts: ReadonlyMap<string, number>;
  meta: ReturnType<typeof useAlbum.getState>['photoMeta'];
  onClick(e: React.MouseEvent, id: string): void;
  onDoubleClick(id: string): void;
  onDragStart(e: React.DragEvent, id: string): void;
  onContextMenu(e: React.MouseEvent, id: string): void;
}

function TrayGrid({
  photos,
  thumb,
  selected,
  counts,
  meta,
  onClick,
  onDoubleClick,
  onDragStart,
  onContextMenu,
}: GridProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState({ width: 240, height: 600, top: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setBox({ width: el.clientWidth, height: el.clientHeight, top: el.scrollTop });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const win = gridWindow(photos.length, box.width, thumb, box.top, box.height);
  const tip = translate(
    'Double-click / {view}: view large · {add}/drag: add to spread · 1–5: rate · {reject}: reject',
    {
      view: keyHint('viewPhotos'),
      add: keyHint('addPhotosToSpread'),
      reject: keyHint('rejectPhotos'),
    },
  );
  const cells = [];
  for (let i = win.first; i < win.last; i++) {
    const p = photos[i];
    const m = meta[p.id] ?? {};
    const uses = counts.get(p.id) ?? 0;
    const row = Math.floor(i / win.columns);
    const col = i % win.columns;
    const aspect = p.width > 0 && p.height > 0 ? p.width / p.height : 1;
    const classes = ['tray-cell', selected.has(p.id) && 'selected', m.rejected && 'rejected', uses > 0 && 'used']
      .filter(Boolean)
      .join(' ');
    cells.push(
      <div
        key={p.id}
        className={classes}
        data-photo-id={p.id}
        draggable
        title={`${p.name}\n${String(p.capturedAt ?? '')}\n${tip}`}
        style={{ left: col * (win.cell + TRAY_GAP), top: row * win.rowHeight, width: win.cell, height: win.cell }}
        onClick={(e) => onClick(e, p.id)}
        onDoubleClick={() => onDoubleClick(p.id)}
        onDragStart={(e) => onDragStart(e, p.id)}
        onContextMenu={(e) => onContextMenu(e, p.id)}
      >
        <div
          className="thumb-box"
          style={
            aspect >= 1
              ? { width: '100%', aspectRatio: String(aspect) }
              : { height: '100%', aspectRatio: String(aspect) }
          }
        >
          {typeof p.thumb === 'string' && p.thumb && <img src={p.thumb} alt="" loading="lazy" draggable={false} />}
        </div>
        {selected.has(p.id) && <span className="cell-check">✓</span>}
        {m.label ? <span className="cell-label" style={{ background: LABEL_COLORS[m.label] ?? undefined }} /> : null}
        {uses > 1 && (
          <span className="cell-uses" title={translate('Used {n}× in the album', { n: uses })}>
            {uses}
          </span>
        )}
        {m.rating ? <span className="cell-stars">{'★'.repeat(m.rating)}</span> : null}
      </div>,
    );
  }
  return (
    <div
      className="tray-grid"
      ref={ref}
      onScroll={(e) => setBox((b) => ({ ...b, top: (e.target as HTMLDivElement).scrollTop }))}
    >
      <div className="tray-grid-inner" style={{ height: win.totalHeight }}>
        {cells}
      </div>
    </div>
  );
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
