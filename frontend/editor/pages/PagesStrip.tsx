// The pages strip under the canvas: one card per spread, the current one
// centred. Click, wheel and keys switch and select spreads; holding a card
// lifts it for reordering, a press that travels pans the strip; each card has
// a menu and a delete button, and the last card adds a spread (also from
// dropped photos). The album changes only through the store's actions.
import { memo, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { Spread } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { pagesOf, spreadLabel } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { useSpreadThumb } from '../../render/spreadThumbs';
import { MIME_IMAGE_ID, splitImageIds } from '../../shared/dragTypes';
import { KEY_CONTEXT_ATTRIBUTE } from '../../shared/actions/dispatch';
import { stripMount } from './stripActions';
import { keyHint, useActionKeys, withKeyHint } from '../../shared/actions/keymap';
import { translate } from '../../shared/translate';
import { useLatest } from '../../shared/useLatest';
import { getTemplate, parseSizeCm } from '../../templates';
import { installPageDragTracking, pageDragRunning } from './pageDrag';
import { deleteSpreadsAfterQuestion } from './spreadDeletion';
import {
  STRIP_HOLD_MS,
  stripCardNumber,
  stripClickSelection,
  stripDropPosition,
  stripGestureStep,
  wheelStep,
  type StripEvent,
  type StripGesture,
  type StripSelection,
} from '../rules/stripRules';
import './pagesStrip.css';

const PREVIEW_H = 62;
const EMPTY_SLOT = '#eceaf2';
// The quick preview's pictures: fetched once they come near the strip's view, and asked for
// as the renderer asks for the same files, so that both share one decoded picture.
const PREVIEW_PICTURE = { alt: '', draggable: false, loading: 'lazy', crossOrigin: 'anonymous' } as const;

// Width over height of a spread's preview: the album's page size, else the template's.
function spreadRatio(spread: Spread, size: string | null): number {
  const template = getTemplate(spread.templateId);
  const page = parseSizeCm(size);
  const pages = pagesOf(spread, template?.ratioWH, size);
  if (page && page.w > 0 && page.h > 0) return (page.w * pages) / page.h;
  return template?.ratioWH && template.ratioWH > 0 ? template.ratioWH : 2;
}

/** The rendered thumbnail of one spread, stretched over its card; nothing until ready. */
function StripThumb({ spread }: { spread: Spread }) {
  const url = useSpreadThumb(spread);
  if (!url) return null;
  return <img className="fs2-thumb" src={url} alt="" draggable={false} data-testid="strip-thumb" />;
}

function QuickPreview({ spread, images }: { spread: Spread; images: ReadonlyMap<string, ImageMeta> }) {
  const template = getTemplate(spread.templateId);
  const bgThumb = spread.bgImageId ? images.get(spread.bgImageId)?.thumb : undefined;
  return (
    <>
      {template?.bg && <img className="fs2-plate" src={template.bg} {...PREVIEW_PICTURE} />}
      {bgThumb && <img className="fs2-bg-photo" src={bgThumb} {...PREVIEW_PICTURE} />}
      {(template?.slots ?? []).map((slot, i) => {
        const id = spread.imageIds[i];
        const thumb = id ? images.get(id)?.thumb : undefined;
        if (!thumb && bgThumb) return null;
        const box = {
          left: `${slot.x * 100}%`,
          top: `${slot.y * 100}%`,
          width: `${slot.w * 100}%`,
          height: `${slot.h * 100}%`,
        };
        return thumb ? (
          <img key={i} className="fs2-slot" style={box} src={thumb} {...PREVIEW_PICTURE} />
        ) : (
          <span key={i} className="fs2-slot" style={{ ...box, background: EMPTY_SLOT }} />
        );
      })}
      <StripThumb spread={spread} />
    </>
  );
}

interface CardMenu {
  x: number;
  y: number;
  index: number;
}

// What a card hands to the strip: the strip's latest handlers, so a card need not draw again when they change.
interface CardEvents {
  click(e: React.MouseEvent, index: number): void;
  menu(e: React.MouseEvent, index: number): void;
}

interface StripCardProps {
  spread: Spread;
  index: number;
  size: string | null;
  images: ReadonlyMap<string, ImageMeta>;
  classes: string;
  label: string;
  isCover: boolean;
  hasCover: boolean;
  /** The delete button's title (it follows the keymap), or null for a card without one. */
  deleteTitle: string | null;
  events: RefObject<CardEvents>;
}

// One card; it draws again only when one of its own props changes (not when another card is selected or lifted).
const StripCard = memo(function StripCard({
  spread,
  index,
  size,
  images,
  classes,
  label,
  isCover,
  hasCover,
  deleteTitle,
  events,
}: StripCardProps) {
  return (
    <div
      className={classes}
      data-fs-spread={index}
      data-spread-id={spread.id}
      title={
        isCover
          ? translate('Album cover — always first')
          : translate('{label} — right-click: options · hold then drag: reorder', { label })
      }
      onClick={(e) => events.current.click(e, index)}
      onContextMenu={(e) => events.current.menu(e, index)}
    >
      <div
        className="fs2-preview"
        style={{ height: PREVIEW_H, width: Math.round(PREVIEW_H * spreadRatio(spread, size)) }}
      >
        <QuickPreview spread={spread} images={images} />
      </div>
      <span className="fs2-num">{stripCardNumber(index, hasCover)}</span>
      {deleteTitle !== null && (
        <button
          type="button"
          className="fs2-del"
          title={deleteTitle}
          onMouseDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.stopPropagation();
            void deleteSpreadsAfterQuestion([index]);
          }}
        >
          ×
        </button>
      )}
    </div>
  );
});

export function PagesStrip() {
  useActionKeys();
  const spreads = useAlbum((s) => s.spreads);
  const current = useAlbum((s) => s.currentIndex);
  const size = useAlbum((s) => s.size);
  const imageList = useAlbum((s) => s.images);
  const images = useMemo(() => new Map(imageList.map((i) => [i.id, i])), [imageList]);
  const hasCover = !!spreads[0]?.isCover;
  const trackRef = useRef<HTMLDivElement>(null);
  const [selection, setSelection] = useState<StripSelection>({ multi: new Set(), anchor: null });
  const [gesture, setGesture] = useState<StripGesture>({ kind: 'idle' });
  const gestureRef = useRef<StripGesture>(gesture);
  const holdTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const swallowClick = useRef(false);
  const wheelSum = useRef(0);
  const [menu, setMenu] = useState<CardMenu | null>(null);
  const [dropOver, setDropOver] = useState(false);

  const cancelHold = () => {
    if (holdTimer.current) clearTimeout(holdTimer.current);
    holdTimer.current = null;
  };
  useEffect(() => cancelHold, []);
  useEffect(() => installPageDragTracking(), []);

  const dispatch = (event: StripEvent) => {
    const step = stripGestureStep(gestureRef.current, event);
    gestureRef.current = step.gesture;
    setGesture(step.gesture);
    if (step.hold === 'cancel') cancelHold();
    if (step.hold === 'start') {
      cancelHold();
      holdTimer.current = setTimeout(() => {
        holdTimer.current = null;
        dispatch({ kind: 'hold' });
      }, STRIP_HOLD_MS);
    }
    if (step.scrollTo !== undefined && trackRef.current) trackRef.current.scrollLeft = step.scrollTo;
    if (step.move) useAlbum.getState().moveSpread(step.move.from, step.move.to);
    if (step.swallowClick) swallowClick.current = true;
  };

  // Keep the current card in the middle, also when the strip changes width (its side padding,
  // half its width less 80 pixels so that the first and last cards can be centred, follows it).
  useEffect(() => {
    const track = trackRef.current;
    if (!track) return;
    const centre = () => {
      const card = track.querySelector<HTMLElement>(`[data-fs-spread="${current}"]`);
      if (!card) return;
      const trackBox = track.getBoundingClientRect();
      const cardBox = card.getBoundingClientRect();
      const offset = cardBox.left + cardBox.width / 2 - (trackBox.left + trackBox.width / 2);
      if (Math.abs(offset) > 1) track.scrollBy({ left: offset, behavior: 'smooth' });
    };
    centre();
    let width = track.clientWidth;
    const observer = new ResizeObserver(() => {
      if (track.clientWidth === width) return;
      width = track.clientWidth;
      centre();
    });
    observer.observe(track);
    return () => observer.disconnect();
  }, [current, spreads.length]);

  const cardCentres = () =>
    [...(trackRef.current?.querySelectorAll<HTMLElement>('.fs2-card[data-fs-spread]') ?? [])].map((el) => {
      const box = el.getBoundingClientRect();
      return box.left + box.width / 2;
    });

  const cardEvents = useLatest<CardEvents>({
    click: (e, index) => onCardClick(e, index),
    menu: (e, index) => {
      e.preventDefault();
      useAlbum.getState().setCurrent(index);
      setMenu({ x: e.clientX, y: e.clientY, index });
    },
  });

  const onCardClick = (e: React.MouseEvent, index: number) => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    trackRef.current?.focus();
    setSelection((sel) =>
      stripClickSelection(sel, index, { shift: e.shiftKey, toggle: e.ctrlKey || e.metaKey }, hasCover),
    );
    useAlbum.getState().setCurrent(index);
  };

  // The strip's actions read its selection of this render.
  const selectedRef = useRef(selection.multi);
  // eslint-disable-next-line react-hooks/refs
  selectedRef.current = selection.multi;
  useEffect(
    () =>
      stripMount.attach({
        selected: () => selectedRef.current,
        select: (multi) => setSelection((sel) => ({ ...sel, multi })),
      }),
    [],
  );

  const onWheel = (e: React.WheelEvent) => {
    const { sum, step } = wheelStep(wheelSum.current, e.deltaX, e.deltaY);
    wheelSum.current = sum;
    if (step === 0) return;
    const store = useAlbum.getState();
    const next = store.currentIndex + step;
    if (next >= 0 && next < store.spreads.length) store.setCurrent(next);
  };

  const cardAt = (target: EventTarget | null): number | null => {
    const el = (target as HTMLElement | null)?.closest?.<HTMLElement>('.fs2-card[data-fs-spread]');
    if (!el || el.closest('.fs2-del')) return null;
    return Number(el.dataset.fsSpread);
  };

  // Photo ids only from the page's own drags: another program's drop is a file drop.
  const ownPhotoDrag = (e: React.DragEvent) => pageDragRunning() && e.dataTransfer.types.includes(MIME_IMAGE_ID);

  const onDropPhotos = (e: React.DragEvent) => {
    setDropOver(false);
    if (!ownPhotoDrag(e)) return;
    const ids = splitImageIds(e.dataTransfer.getData(MIME_IMAGE_ID));
    const store = useAlbum.getState();
    const index = store.spreads.length;
    store.addSpread();
    if (ids.length > 0) useAlbum.getState().addToSpreadAt(index, ids);
  };

  const lifted = gesture.kind === 'reorder' ? gesture.lifted : null;
  const drop = gesture.kind === 'reorder' ? gesture.drop : null;
  const canDelete = spreads.length > 1;
  const deleteTitle = translate('Delete spread ({key})', { key: keyHint('deleteSpreads') });

  return (
    <div className="filmstrip2" data-testid="pages-strip">
      <div
        ref={trackRef}
        className={`fs2-track${lifted !== null ? ' reordering' : ''}`}
        tabIndex={0}
        {...{ [KEY_CONTEXT_ATTRIBUTE]: 'strip' }}
        onWheel={onWheel}
        onMouseDown={(e) => {
          if ((e.target as HTMLElement).closest('.fs2-del, .fs2-add')) return;
          const card = cardAt(e.target);
          dispatch({
            kind: 'down',
            x: e.clientX,
            scroll: trackRef.current?.scrollLeft ?? 0,
            card: card !== null && !(hasCover && card === 0) ? card : null,
            button: e.button,
          });
        }}
        onMouseMove={(e) => {
          if (gestureRef.current.kind === 'idle') return;
          dispatch({ kind: 'move', x: e.clientX, drop: stripDropPosition(cardCentres(), e.clientX, hasCover) });
        }}
        onMouseUp={() => dispatch({ kind: 'up' })}
        onMouseLeave={() => gestureRef.current.kind !== 'idle' && dispatch({ kind: 'leave' })}
        onClickCapture={(e) => {
          // The click that ends a pan or a reorder goes nowhere.
          if (swallowClick.current) {
            swallowClick.current = false;
            e.stopPropagation();
          }
        }}
      >
        {spreads.map((spread, index) => {
          const isCover = hasCover && index === 0;
          const classes = [
            'fs2-card',
            index === current && 'active',
            selection.multi.has(index) && 'multi-sel',
            lifted === index && 'lifted',
            drop === index && lifted !== null && 'drop-before',
            drop === spreads.length && index === spreads.length - 1 && lifted !== null && 'drop-after',
          ]
            .filter(Boolean)
            .join(' ');
          return (
            <StripCard
              key={spread.id}
              spread={spread}
              index={index}
              size={size}
              images={images}
              classes={classes}
              label={spreadLabel(spreads, index)}
              isCover={isCover}
              hasCover={hasCover}
              deleteTitle={canDelete && !isCover ? deleteTitle : null}
              events={cardEvents}
            />
          );
        })}
        <div
          className={`fs2-card fs2-add${dropOver ? ' over' : ''}`}
          data-testid="strip-add"
          title={withKeyHint(
            translate('Add a new spread — drop photos here to create a spread with them'),
            'addSpread',
          )}
          onClick={() => useAlbum.getState().addSpread()}
          onDragOver={(e) => {
            if (!ownPhotoDrag(e)) return;
            e.preventDefault();
            setDropOver(true);
          }}
          onDragLeave={() => setDropOver(false)}
          onDrop={onDropPhotos}
        >
          <span>{translate('Add spread')}</span>
          <small>{translate('or drop photos here')}</small>
        </div>
      </div>
      {menu && (
        <StripMenu menu={menu} canDelete={canDelete && !(hasCover && menu.index === 0)} onClose={() => setMenu(null)} />
      )}
    </div>
  );
}

function StripMenu({ menu, canDelete, onClose }: { menu: CardMenu; canDelete: boolean; onClose: () => void }) {
  const run = (action: () => void) => {
    onClose();
    action();
  };
  return (
    <>
      <div
        className="fs2-menu-backdrop"
        onMouseDown={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div className="context-menu fs2-menu" style={{ left: menu.x, bottom: window.innerHeight - menu.y }}>
        <button type="button" onClick={() => run(() => useAlbum.getState().duplicateSpread(menu.index))}>
          {translate('Duplicate spread')}
        </button>
        <button type="button" onClick={() => run(() => useAlbum.getState().addSpreadAfter(menu.index))}>
          {translate('Add spread after')}
        </button>
        {canDelete && (
          <>
            <hr />
            <button
              type="button"
              className="danger"
              onClick={() => run(() => void deleteSpreadsAfterQuestion([menu.index]))}
            >
              {translate('Delete spread')}
            </button>
          </>
        )}
      </div>
    </>
  );
}
