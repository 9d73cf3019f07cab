// One cell of the library grid: a button with the item's picture (or a
// placeholder), its name, and the small buttons over it. The cell is the drag
// source; its picture loads lazily and never drags by itself. The delete button
// and the heart act without the cell's own click.
import { useState, type DragEvent, type MouseEvent, type ReactNode } from 'react';
import { convertFileSrc } from '../host';
import { translate } from '../shared/translate';
import { startLibraryDrag, type LibraryDragItem } from './libraryDrag';

/** The page-loadable URL of a thumbnail or picture file. */
export const thumbSrc = (path: string): string => convertFileSrc(path);

export interface CellProps {
  /** Extra classes after "kho-cell": "album", "checker". */
  kind?: string;
  title: string;
  selected: boolean;
  /** The page URL of the picture (`thumbSrc` of a file), else the placeholder text shows. */
  image: string | null;
  placeholder: string;
  /** Width over height of the picture area, when known. */
  ratio?: number | null;
  /** The name under the picture, when the cell shows one. */
  name?: string;
  drag?: LibraryDragItem;
  onDragStart?: () => void;
  onClick: () => void;
  onDoubleClick?: () => void;
  remove: { title: string; run: () => void };
  /** The favourite heart: whether the item is one, and the toggle. */
  heart?: { on: boolean; toggle: () => void };
  psd?: boolean;
  /** Marks the cell carries for the page's tests: its kind of cell, the item's name and kind. */
  testId?: string;
  itemName?: string;
  itemKind?: string;
  children?: ReactNode;
}

const stop = (run: () => void) => (e: MouseEvent) => {
  e.stopPropagation();
  e.preventDefault();
  run();
};

export function LibraryCell(props: CellProps) {
  const { kind, title, selected, image, placeholder, ratio, name, drag, remove, heart, psd } = props;
  const classes = ['kho-cell', kind, selected ? 'selected' : ''].filter(Boolean).join(' ');
  const picture = ratio ? { aspectRatio: String(ratio) } : undefined;
  // A picture that does not load shows the placeholder instead of a broken image.
  const [failed, setFailed] = useState<string | null>(null);
  const shown = image && image !== failed ? image : null;
  return (
    <button
      type="button"
      className={classes}
      title={title}
      data-testid={props.testId}
      data-name={props.itemName}
      data-kind={props.itemKind}
      draggable={!!drag}
      onDragStart={(e: DragEvent) => {
        if (!drag) return;
        startLibraryDrag(e.dataTransfer, drag);
        props.onDragStart?.();
      }}
      onClick={props.onClick}
      onDoubleClick={props.onDoubleClick}
    >
      {shown ? (
        <img
          src={shown}
          alt=""
          loading="lazy"
          decoding="async"
          draggable={false}
          style={picture}
          onError={() => setFailed(shown)}
        />
      ) : (
        <span className="kho-ph" style={picture}>
          {placeholder}
        </span>
      )}
      {name !== undefined && <span className="kho-name">{name}</span>}
      <span
        role="button"
        tabIndex={-1}
        className="item-del"
        title={remove.title}
        data-testid="item-del"
        onClick={stop(remove.run)}
      >
        ✕
      </span>
      {heart && (
        <span
          role="button"
          tabIndex={-1}
          className={heart.on ? 'item-fav on' : 'item-fav'}
          title={translate(heart.on ? 'Remove from favourites' : 'Add to favourites — shown first')}
          data-testid="item-fav"
          onClick={stop(heart.toggle)}
        >
          {heart.on ? '♥' : '♡'}
        </span>
      )}
      {psd && <span className="item-psd">PSD</span>}
      {/* Additions such as the PSD edit badge. */}
      {props.children}
    </button>
  );
}
