// The layers panel: every layer of the current spread from the top down, to
// select, show and hide (Alt-click solos), lock, blend, fade, rename, tag,
// group, reorder by dragging, duplicate and delete; the spread's background
// as its last row. Changes go through the album store; the panel keeps only
// its view state (filter, drag, rename, open menus).
import { useEffect, useMemo, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { BACKGROUND_LAYER_KEY, parseLayerKey, templateTextsOf } from '../../../album/layerKeys';
import type { BlendMode, LockFlag, Spread } from '../../../album/model';
import { resolveSpreadBg } from '../../../album/spreads';
import { useAlbum } from '../../../album/store';
import { missingAmong } from '../../../library/fonts';
import { cachedElementImage, elementImage } from '../../../library/libraryItems';
import { useFonts } from '../../../shared/fontStore';
import { keyHint, useActionKeys } from '../../../shared/actions/keymap';
import { translate } from '../../../shared/translate';
import { BackgroundPanel } from './BackgroundPanel';
import { ColorButton } from '../color/ColorPicker';
import { PanelIcon } from '../../../shared/PanelIcon';
import { deleteLayers } from '../../tools/deleteLayers';
import { addNewText } from '../../tools/layerOps';
import {
  hasAnyLock,
  LAYER_COLOR_TAGS,
  layerOpacity,
  layerRows,
  LOCK_KINDS,
  lockOn,
  lockSummary,
  rangeKeys,
  reorderedKeys,
  rowShift,
  selectedKeys,
  sharedBlend,
  shownName,
  soloHidden,
  typedPercent,
  type LayerRow,
  type LayerType,
} from './layerRows';
import { beginRowDrag, createPanelMemory, type RowDrag } from './layerRowDrag';
import { selectLayerByKey } from '../../tools/workspaceSelection';
import './layersPanel.css';

const KINDS: { type: LayerType; label: string; icon: string }[] = [
  { type: 'photo', label: 'Photo layers', icon: '▣' },
  { type: 'text', label: 'Text layers', icon: 'T' },
  { type: 'typo', label: 'Typo layers', icon: '✎' },
  { type: 'element', label: 'Element layers', icon: '✦' },
];
const TYPE_ICON: Record<LayerType, string> = { photo: '▣', text: 'T', typo: '✎', element: '✦' };
const BLENDS: { value: BlendMode | 'normal'; label: string }[] = [
  { value: 'normal', label: 'Normal' },
  { value: 'multiply', label: 'Multiply' },
  { value: 'screen', label: 'Screen' },
  { value: 'color', label: 'Color' },
];

export function LayersPanel() {
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  if (!spread) return <div className="layers-panel layers-empty">{translate('No spread.')}</div>;
  return <LayersOf spread={spread} />;
}

// The fonts the spread's texts name that no scanned font provides.
function useMissingFonts(spread: Spread, size: string | null): string[] {
  const index = useFonts((s) => s.index);
  return useMemo(() => {
    const names: string[] = [];
    templateTextsOf(spread, size).forEach((t, i) => {
      const font = spread.textEdits[i]?.font ?? t.font;
      if (typeof font === 'string' && font) names.push(font);
    });
    for (const t of spread.addedTexts) if (t.font) names.push(t.font);
    return missingAmong(names, index);
  }, [spread, size, index]);
}

// Reads the files of the spread's inline pictures into the element image cache
// the rows take their thumbnails from; each file read draws them again.
function useElementFiles(spread: Spread): void {
  const [, setRead] = useState(0);
  const elements = spread.elements;
  useEffect(() => {
    let live = true;
    for (const element of elements ?? []) {
      const path = element.srcPath;
      if (element.src || !path || cachedElementImage(path)) continue;
      void elementImage(path).then((image) => live && image && setRead((n) => n + 1));
    }
    return () => {
      live = false;
    };
  }, [elements]);
}

function setLayerOpacity(spread: Spread, key: string, value: number): void {
  const s = useAlbum.getState();
  const ref = parseLayerKey(key);
  if (ref?.kind === 's')
    s.setSlotTransform(ref.index, {
      ...(spread.transforms[ref.index] ?? { zoom: 1, panX: 0, panY: 0 }),
      opacity: value,
    });
  else if (ref?.kind === 'e') s.updateElement(ref.id, { opacity: value });
  else if (ref?.kind === 't') s.editTplText(ref.index, { opacity: value });
  else if (ref?.kind === 'a') s.updateAddedText(ref.id, { opacity: value });
}

function LayersOf({ spread }: { spread: Spread }) {
  useActionKeys();
  const size = useAlbum((s) => s.size);
  const images = useAlbum((s) => s.images);
  const bgColor = useAlbum((s) => s.bgColor);
  const multiSel = useAlbum((s) => s.multiSel);
  const selectedSlot = useAlbum((s) => s.selectedSlot);
  const selectedText = useAlbum((s) => s.selectedText);
  const selectedTypo = useAlbum((s) => s.selectedTypo);
  const selectedElement = useAlbum((s) => s.selectedElement);
  const spreadSelected = useAlbum((s) => s.spreadSelected);
  const hasLayerStyle = useAlbum((s) => s.hasLayerStyle);
  const missingFonts = useMissingFonts(spread, size);
  useElementFiles(spread);

  const [kinds, setKinds] = useState<LayerType[]>([]);
  const [drag, setDrag] = useState<RowDrag | null>(null);
  const [rename, setRename] = useState<{ key: string; text: string } | null>(null);
  const [tagMenu, setTagMenu] = useState<string | null>(null);
  const [menu, setMenu] = useState<'new' | 'fx' | null>(null);
  const [memory] = useState(createPanelMemory);

  const rows = layerRows(
    spread,
    size,
    images,
    { slot: selectedSlot, text: selectedText, typo: selectedTypo, element: selectedElement, multi: multiSel },
    missingFonts,
  );
  const filtered = kinds.length ? rows.filter((r) => kinds.includes(r.type)) : rows;
  const selected = selectedKeys(rows, multiSel);
  const store = useAlbum.getState();
  const groups = spread.groups ?? [];
  const groupOf = (key: string) => groups.find((g) => g.keys.includes(key));

  // The rows the list shows (members of collapsed groups left out), in list order.
  const listed = filtered.filter((r) => !groupOf(r.key)?.collapsed);
  const listedKeys = listed.map((r) => r.key);

  const onRowClick = (e: React.MouseEvent, key: string) => {
    if (memory.takeSwallowedClick()) return;
    const anchor = memory.anchor();
    const range =
      e.shiftKey && anchor
        ? rangeKeys(
            filtered.map((r) => r.key),
            anchor,
            key,
          )
        : null;
    if (range) return store.setMultiSel(range);
    if (e.ctrlKey || e.metaKey) store.toggleMultiSel(key);
    else selectLayerByKey(key);
    memory.setAnchor(key);
  };

  const onEye = (e: React.MouseEvent, key: string) => {
    e.stopPropagation();
    if (e.altKey)
      store.setLayersHidden(
        soloHidden(
          key,
          rows.map((r) => r.key),
          spread.hidden ?? [],
        ),
      );
    else store.toggleLayerHidden(key);
  };

  // Reordering by drag (left button, not on the row's buttons or fields, not while renaming).
  const onRowPointerDown = (e: ReactPointerEvent<HTMLDivElement>, key: string) => {
    if (e.button !== 0 || rename || (e.target as Element).closest('button, input, select')) return;
    const allKeys = rows.map((r) => r.key);
    beginRowDrag(e.currentTarget, e, key, {
      show: setDrag,
      dropped: (from, target) => {
        memory.swallowNextClick();
        if (target === from) return;
        useAlbum.getState().setZOrder([...reorderedKeys(allKeys, listedKeys, key, target)].reverse());
      },
    });
  };

  const commitRename = () => {
    if (rename) useAlbum.getState().renameLayer(rename.key, rename.text);
    setRename(null);
  };

  const rowView = (row: LayerRow, position: number, inGroup: boolean) => {
    const lock = spread.locks?.[row.key];
    const shift = drag ? (drag.key === row.key ? drag.offset : rowShift(position, drag.start, drag.target, drag.h)) : 0;
    const classes = [
      'layer-row',
      inGroup && 'in-group',
      row.selected && 'selected',
      row.hidden && 'hidden',
      drag?.key === row.key && 'dragging',
    ]
      .filter(Boolean)
      .join(' ');
    return (
      <div
        key={row.key}
        className={classes}
        data-layer-key={row.key}
        title={shownName(row)}
        style={{ transform: shift ? `translateY(${shift}px)` : undefined }}
        onPointerDown={(e) => onRowPointerDown(e, row.key)}
        onClick={(e) => onRowClick(e, row.key)}
      >
        {row.color && <span className="layer-tag-bar" style={{ background: row.color }} />}
        <button
          type="button"
          className="layer-eye"
          title={
            (row.hidden ? translate('Show layer') : translate('Hide layer')) +
            ' · ' +
            translate('Alt+click = show this layer only')
          }
          onClick={(e) => onEye(e, row.key)}
        >
          {row.hidden ? '◌' : <PanelIcon name="eye" size={14} />}
        </button>
        <span className="layer-thumb">{row.thumb ? <img src={row.thumb} alt="" /> : TYPE_ICON[row.type]}</span>
        <LayerName
          name={shownName(row)}
          editing={rename?.key === row.key ? rename.text : null}
          onStart={() => setRename({ key: row.key, text: shownName(row) })}
          onEdit={(text) => setRename({ key: row.key, text })}
          onCommit={commitRename}
          onCancel={() => setRename(null)}
        />
        {hasAnyLock(lock) && (
          <button
            type="button"
            className="layer-lock"
            title={translate('Locked ({what}) — click to unlock', { what: lockSummary(lock) })}
            onClick={(e) => {
              e.stopPropagation();
              for (const kind of ['position', 'content', 'all'] as const)
                if (lock?.[kind]) useAlbum.getState().setLayerLock([row.key], kind, false);
            }}
          >
            <PanelIcon name="lock" size={14} />
          </button>
        )}
        <span className="layer-tag">
          <button
            type="button"
            className="layer-tag-dot"
            title={translate('Color label')}
            style={{ background: row.color ?? 'transparent' }}
            onClick={(e) => {
              e.stopPropagation();
              setTagMenu(tagMenu === row.key ? null : row.key);
            }}
          />
          {tagMenu === row.key && (
            <span className="lbar-backdrop" onClick={(e) => (e.stopPropagation(), setTagMenu(null))} />
          )}
          {tagMenu === row.key && (
            <span className="ltm-menu" onClick={(e) => e.stopPropagation()}>
              {LAYER_COLOR_TAGS.map((tag) => (
                <button
                  key={tag.id}
                  type="button"
                  className="ltm-dot"
                  title={tag.tip}
                  style={{ background: tag.color }}
                  onClick={() => {
                    useAlbum.getState().setLayerColor(row.key, tag.color);
                    setTagMenu(null);
                  }}
                />
              ))}
              <button
                type="button"
                className="ltm-none"
                title={translate('No color')}
                onClick={() => {
                  useAlbum.getState().setLayerColor(row.key, '');
                  setTagMenu(null);
                }}
              >
                ✕
              </button>
            </span>
          )}
        </span>
        {row.missingFont && (
          <span
            className="layer-warn"
            title={translate('Missing font — text is using a fallback. Install the font, then reopen.')}
          >
            ⚠
          </span>
        )}
      </div>
    );
  };

  // The list: a group's header before its first listed member, members only while the group is open.
  const list: ReactNode[] = [];
  const headed = new Set<string>();
  let position = 0;
  for (const row of filtered) {
    const group = groupOf(row.key);
    if (group && !headed.has(group.id)) {
      headed.add(group.id);
      const members = filtered.filter((r) => group.keys.includes(r.key));
      const allHidden = members.every((r) => r.hidden);
      list.push(
        <div key={`g-${group.id}`} className={`lg-head${allHidden ? ' hidden' : ''}`}>
          <button
            type="button"
            className="layer-eye"
            title={allHidden ? translate('Show layer') : translate('Hide layer')}
            onClick={() => {
              // The eye reaches every member on the spread, listed by the filter or not.
              const keys = rows.filter((r) => group.keys.includes(r.key)).map((r) => r.key);
              const hidden = spread.hidden ?? [];
              const next = keys.every((k) => hidden.includes(k))
                ? hidden.filter((k) => !keys.includes(k))
                : [...hidden, ...keys.filter((k) => !hidden.includes(k))];
              useAlbum.getState().setLayersHidden(next);
            }}
          >
            {allHidden ? '◌' : <PanelIcon name="eye" size={14} />}
          </button>
          <button
            type="button"
            className="lg-caret"
            title={group.collapsed ? translate('Expand group') : translate('Collapse group')}
            onClick={() => useAlbum.getState().setGroupCollapsed(group.id, !group.collapsed)}
          >
            {group.collapsed ? '▸' : '▾'}
          </button>
          <span className="lg-icon">
            <PanelIcon name="folder" size={14} />
          </span>
          <span
            className="lg-name"
            title={translate('Click to select every layer in the group')}
            onClick={() => useAlbum.getState().setMultiSel(members.map((r) => r.key))}
          >
            {group.name}
          </span>
          <span className="lg-count">{members.length}</span>
          <button
            type="button"
            className="lg-ungroup"
            title={translate('Ungroup')}
            onClick={() => useAlbum.getState().ungroupLayers(group.id)}
          >
            ✕
          </button>
        </div>,
      );
    }
    if (group?.collapsed) continue;
    list.push(rowView(row, position, !!group));
    position += 1;
  }

  const blend = sharedBlend(spread, selected);
  const opacity = layerOpacity(spread, selected);
  const opacityTip =
    selected.length === 1
      ? translate("Typo layers don't have an opacity setting yet.")
      : translate('Select a single layer to change its opacity.');
  const bg = resolveSpreadBg(spread, bgColor);
  const bgName = spread.layerNames?.[BACKGROUND_LAYER_KEY] || translate('Background');
  const one = selected.length === 1 ? selected[0] : null;
  const onePhoto = one !== null && one.startsWith('s');

  return (
    <div className="layers-panel" data-testid="layers-panel">
      <div className="layers-tabs">
        <span className="active">{translate('Layers')}</span>
      </div>
      <div className="lf-row">
        <span className="lf-label">
          <PanelIcon name="search" size={14} /> {translate('Kind')} ▾
        </span>
        {KINDS.map((k) => (
          <button
            key={k.type}
            type="button"
            className={`lf-kind${kinds.includes(k.type) ? ' on' : ''}`}
            title={translate(k.label)}
            onClick={() => setKinds(kinds.includes(k.type) ? kinds.filter((t) => t !== k.type) : [...kinds, k.type])}
          >
            {k.icon}
          </button>
        ))}
        {kinds.length > 0 && (
          <button type="button" className="lf-clear" title={translate('Show every kind')} onClick={() => setKinds([])}>
            ✕
          </button>
        )}
      </div>
      <div className="lo-row">
        <select
          className="lo-blend"
          value={blend}
          disabled={selected.length === 0}
          title={
            selected.length === 0 ? translate('Select a layer to change its blend mode.') : translate('Blend mode')
          }
          onChange={(e) => {
            const v = e.target.value;
            if (v) useAlbum.getState().setLayerBlend(selected, v === 'normal' ? null : (v as BlendMode));
          }}
        >
          {blend === '' && <option value="">—</option>}
          {BLENDS.map((b) => (
            <option key={b.value} value={b.value}>
              {translate(b.label)}
            </option>
          ))}
        </select>
        <span
          className={`lo-opacity${opacity === null ? ' off' : ''}`}
          title={opacity === null ? opacityTip : undefined}
        >
          <input
            type="number"
            min={0}
            max={100}
            step={1}
            disabled={opacity === null}
            value={Math.round((opacity ?? 1) * 100)}
            onChange={(e) => {
              const v = typedPercent(e.target.value);
              if (v !== null && one) setLayerOpacity(spread, one, v / 100);
            }}
          />
          %
          <input
            type="range"
            min={0}
            max={100}
            step={1}
            disabled={opacity === null}
            value={Math.round((opacity ?? 1) * 100)}
            onChange={(e) => one && setLayerOpacity(spread, one, Number(e.target.value) / 100)}
          />
        </span>
      </div>
      <div className="lo-row lo-locks">
        <span>{translate('Lock') + ':'}</span>
        {LOCK_KINDS.map(({ kind, tip }) => {
          const on = lockOn(spread, selected, kind);
          return (
            <button
              key={kind}
              type="button"
              data-lock={kind}
              className={`lo-lock${on ? ' on' : ''}`}
              disabled={selected.length === 0}
              title={selected.length === 0 ? translate('Select a layer to lock it.') : translate(tip)}
              onClick={() => useAlbum.getState().setLayerLock(selected, kind as LockFlag, !on)}
            >
              {kind === 'position' ? '✥' : kind === 'content' ? '▨' : <PanelIcon name="lock" size={14} />}
            </button>
          );
        })}
      </div>
      <div className={`layers-list${drag ? ' sorting' : ''}`}>
        {rows.length === 0 ? (
          <div className="layers-note">{translate('Nothing on this spread yet.')}</div>
        ) : filtered.length === 0 ? (
          <div className="layers-note">{translate('No layer matches this filter.')}</div>
        ) : (
          list
        )}
      </div>
      <div
        className={`layer-row layers-bg-row${spreadSelected ? ' selected' : ''}`}
        title={translate('Background — click to change color / photo')}
        onClick={() => useAlbum.getState().selectSpread()}
      >
        <ColorButton
          value={bg.color}
          title={translate('Background color')}
          onChange={(color) => useAlbum.getState().setSpreadBg({ color })}
        />
        <LayerName
          name={bgName}
          editing={rename?.key === BACKGROUND_LAYER_KEY ? rename.text : null}
          onStart={() => setRename({ key: BACKGROUND_LAYER_KEY, text: bgName })}
          onEdit={(text) => setRename({ key: BACKGROUND_LAYER_KEY, text })}
          onCommit={commitRename}
          onCancel={() => setRename(null)}
        />
      </div>
      {spreadSelected && <BackgroundPanel />}
      <div className="lbar">
        <span className="lbar-count">
          {kinds.length
            ? translate('{shown}/{total} layers', { shown: filtered.length, total: rows.length })
            : translate('{n} layers', { n: rows.length })}
        </span>
        <span className="lbar-menu-host">
          <button
            type="button"
            className="lbar-btn"
            title={translate('Layer attributes (copy / paste)')}
            disabled={!(selected.length === 1 || (hasLayerStyle && selected.length > 0))}
            onClick={() => setMenu(menu === 'fx' ? null : 'fx')}
          >
            fx
          </button>
          {menu === 'fx' && (
            <Menu onClose={() => setMenu(null)}>
              <button type="button" disabled={!one} onClick={() => one && useAlbum.getState().copyLayerStyle(one)}>
                <PanelIcon name="copy" size={14} /> {translate('Copy layer attributes')}
              </button>
              <button
                type="button"
                disabled={!hasLayerStyle || selected.length === 0}
                onClick={() => useAlbum.getState().pasteLayerStyle(selected)}
              >
                <PanelIcon name="paste" size={14} /> {translate('Paste attributes onto the selected layers')}
              </button>
            </Menu>
          )}
        </span>
        <button
          type="button"
          className="lbar-btn"
          disabled={selected.length === 0}
          title={
            selected.length === 0
              ? translate('Select layers first, then group them')
              : translate('Group the selected layers ({key})', { key: keyHint('groupLayers') })
          }
          onClick={() => useAlbum.getState().groupLayers(selected)}
        >
          <PanelIcon name="folder" size={16} />
        </button>
        <span className="lbar-menu-host">
          <button
            type="button"
            className="lbar-btn"
            title={translate('New layer')}
            onClick={() => setMenu(menu === 'new' ? null : 'new')}
          >
            ＋
          </button>
          {menu === 'new' && (
            <Menu onClose={() => setMenu(null)}>
              <button type="button" onClick={() => addNewText()}>
                {translate('Text layer')}
              </button>
              <button
                type="button"
                onClick={() => useAlbum.getState().addDrawnSlot({ x: 0.34, y: 0.3, w: 0.26, h: 0.34 })}
              >
                {translate('Photo frame')}
              </button>
              <button type="button" onClick={() => useAlbum.getState().setTool('drawSlot')}>
                {translate('Draw a frame…')}
              </button>
            </Menu>
          )}
        </span>
        <button
          type="button"
          className="lbar-btn"
          disabled={!one || onePhoto}
          title={
            one && !onePhoto
              ? translate('Duplicate layer')
              : translate("Photo frames can't be duplicated — add a frame in layout edit mode.")
          }
          onClick={() => one && useAlbum.getState().duplicateLayer(one)}
        >
          <PanelIcon name="duplicate" size={16} />
        </button>
        <button
          type="button"
          className="lbar-btn danger"
          data-testid="layers-delete"
          disabled={selected.length === 0}
          title={
            selected.length > 1
              ? translate('Delete {n} selected layers', { n: selected.length })
              : translate('Delete selected layer')
          }
          onClick={() => deleteLayers(selected)}
        >
          <PanelIcon name="trash" size={16} />
        </button>
      </div>
    </div>
  );
}

// A small menu over a backdrop; a click on the backdrop or an entry closes it.
interface LayerNameProps {
  name: string;
  // The text of the open rename field, or null while the name is shown.
  editing: string | null;
  onStart(): void;
  onEdit(text: string): void;
  onCommit(): void;
  onCancel(): void;
}

// A row's name; a double click turns it into a field that Enter or leaving stores, Escape drops.
function LayerName({ name, editing, onStart, onEdit, onCommit, onCancel }: LayerNameProps) {
  if (editing === null)
    return (
      <span className="layer-name" title={translate('Double-click to rename')} onDoubleClick={onStart}>
        {name}
      </span>
    );
  return (
    <input
      className="layer-rename"
      autoFocus
      value={editing}
      onChange={(e) => onEdit(e.target.value)}
      onBlur={onCommit}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') onCommit();
        else if (e.key === 'Escape') onCancel();
      }}
    />
  );
}

function Menu({ children, onClose }: { children: ReactNode; onClose: () => void }) {
  return (
    <>
      <div className="lbar-backdrop" onClick={onClose} />
      <div className="lbar-menu" onClick={onClose}>
        {children}
      </div>
    </>
  );
}
