// The canvas tool row's menus: the shape tool's list of kinds, and the loupe's
// options. A choice, or a press outside the menu, closes it.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { LoupeSize } from '../album/settings';
import { SHAPE_KINDS } from '../album/shapes';
import { useAlbum } from '../album/store';
import { shapeLabel } from '../editor/panels/controls/panelControls';
import { keyHint } from '../shared/actions/keymap';
import { runAction } from '../shared/actions/registry';
import { translate } from '../shared/translate';

function useToolMenu() {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener('mousedown', onDown);
    return () => window.removeEventListener('mousedown', onDown);
  }, [open]);
  return { open, setOpen, root };
}

function MenuEntry(props: { on: boolean; onPick(): void; children: ReactNode; testKind?: string }) {
  return (
    <button
      type="button"
      role="menuitem"
      data-kind={props.testKind}
      className={props.on ? 'active' : ''}
      onClick={props.onPick}
    >
      {props.children}
    </button>
  );
}

export function ShapeToolButton() {
  const tool = useAlbum((s) => s.tool);
  const shapeKind = useAlbum((s) => s.shapeKind);
  const { open, setOpen, root } = useToolMenu();
  const choose = (kind: (typeof SHAPE_KINDS)[number]['kind']) => {
    setOpen(false);
    useAlbum.getState().setShapeKind(kind);
    runAction('toolShape');
  };
  const glyph = SHAPE_KINDS.find((s) => s.kind === shapeKind)?.glyph ?? '▭';
  return (
    <div className="tool-menu-anchor" ref={root}>
      <button
        type="button"
        data-testid="tool-shape"
        className={tool === 'drawShape' ? 'active' : ''}
        title={translate('Shape tool (U · Shift+U: next shape) — drag on the page to draw')}
        onClick={() => setOpen((o) => !o)}
      >
        {glyph}
      </button>
      {open && (
        <div className="tool-menu" role="menu" data-testid="tool-shape-menu">
          {SHAPE_KINDS.map((s) => (
            <MenuEntry key={s.kind} testKind={s.kind} on={s.kind === shapeKind} onPick={() => choose(s.kind)}>
              <span className="tool-menu-glyph">{s.glyph}</span>
              {shapeLabel(s.kind)}
            </MenuEntry>
          ))}
        </div>
      )}
    </div>
  );
}

const LOUPE_SIZES: readonly { size: LoupeSize; label: string }[] = [
  { size: 's', label: 'Small' },
  { size: 'm', label: 'Medium' },
  { size: 'l', label: 'Large' },
];
const LOUPE_ZOOMS = [25, 50, 100, 200, 400] as const;
const mark = (on: boolean) => (on ? '✓ ' : '');

// The loupe's button, and beside it the caret of its options.
export function LoupeToolButton() {
  const tool = useAlbum((s) => s.tool);
  const zoomOut = useAlbum((s) => s.zoomOut);
  const loupe = useAlbum((s) => s.loupe);
  const { open, setOpen, root } = useToolMenu();
  const pick = (run: () => void) => () => {
    setOpen(false);
    run();
  };
  const setLoupe = useAlbum.getState().setLoupe;
  return (
    <div className="tool-menu-anchor loupe-tool" ref={root}>
      <button
        type="button"
        data-testid="tool-loupe"
        className={tool === 'loupe' ? 'active' : ''}
        title={translate('Loupe — hold the mouse to magnify ({key}) · click ▾ for options', {
          key: keyHint('toolLoupe'),
        })}
        onClick={() => runAction('toolLoupe')}
      >
        ⚲
      </button>
      <button
        type="button"
        className="tool-caret"
        data-testid="tool-loupe-caret"
        title={translate('Loupe options')}
        onClick={() => setOpen((o) => !o)}
      >
        ▾
      </button>
      {open && (
        <div className="tool-menu" role="menu" data-testid="tool-loupe-menu">
          <MenuEntry on={tool === 'loupe'} onPick={pick(() => runAction('toolLoupe'))}>
            {`${translate('Loupe')} (${keyHint('toolLoupe')})`}
          </MenuEntry>
          <MenuEntry on={tool === 'zoom' && !zoomOut} onPick={pick(() => runAction('toolZoomIn'))}>
            {`${translate('Zoom-in')} (${keyHint('toolZoomIn')})`}
          </MenuEntry>
          <MenuEntry on={tool === 'zoom' && zoomOut} onPick={pick(() => runAction('toolZoomOut'))}>
            {`${translate('Zoom-out')} (${keyHint('toolZoomOut')})`}
          </MenuEntry>
          <MenuEntry on={false} onPick={pick(() => setLoupe({ centered: !loupe.centered }))}>
            {mark(loupe.centered) + translate('Use Centered Loupe')}
          </MenuEntry>
          <div className="tool-menu-head">{translate('Loupe Size')}</div>
          {LOUPE_SIZES.map((s) => (
            <MenuEntry
              key={s.size}
              testKind={`size-${s.size}`}
              on={false}
              onPick={pick(() => setLoupe({ size: s.size }))}
            >
              {mark(loupe.size === s.size) + translate(s.label)}
            </MenuEntry>
          ))}
          <div className="tool-menu-head">{translate('Loupe Zoom')}</div>
          {LOUPE_ZOOMS.map((zoom) => (
            <MenuEntry key={zoom} testKind={`zoom-${zoom}`} on={false} onPick={pick(() => setLoupe({ zoom }))}>
              {`${mark(loupe.zoom === zoom)}${zoom} %`}
            </MenuEntry>
          ))}
        </div>
      )}
    </div>
  );
}
