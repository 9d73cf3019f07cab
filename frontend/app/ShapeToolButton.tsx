// The canvas tool row's shape tool: its button shows the kind it draws and opens
// the list of kinds; choosing one takes the shape tool with that kind.
import { useEffect, useRef, useState } from 'react';
import { SHAPE_KINDS } from '../album/shapes';
import { useAlbum } from '../album/store';
import { shapeLabel } from '../editor/panels/panelControls';
import { runAction } from '../shared/actions/registry';
import { translate } from '../shared/translate';

export function ShapeToolButton() {
  const tool = useAlbum((s) => s.tool);
  const shapeKind = useAlbum((s) => s.shapeKind);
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
            <button
              key={s.kind}
              type="button"
              role="menuitem"
              data-kind={s.kind}
              className={s.kind === shapeKind ? 'active' : ''}
              onClick={() => choose(s.kind)}
            >
              <span className="tool-menu-glyph">{s.glyph}</span>
              {shapeLabel(s.kind)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
