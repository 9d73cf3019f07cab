// The canvas's right-click menus: which one opens for a right click on the
// stage (by the layer node the pointer hits), and the menu box itself. On
// this platform the context menu event comes with the press of the button.
import type Konva from 'konva';
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import type { Rect } from '../../album/model';
import { orderKeys } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { translate } from '../../shared/translate';
import { slotAtPoint } from '../rules/slotAtPoint';
import { objectMenu, slotMenu, spreadMenu, viewMenu, type MenuItem } from './canvasMenuEntries';
import { layerRows, shownName, type LayerType } from '../panels/layers/layerRows';
import { layerGroupName } from '../nodes/PaintedSpread';
import type { ShownSpread } from '../rules/shownSpread';
import { selectLayerByKey } from '../tools/workspaceSelection';
import type { WorkspaceLayout } from '../rules/workspaceLayout';
import { placeInWindow } from '../panels/controls/popoverPlacement';
import './canvasMenus.css';

export type OpenMenu =
  | { kind: 'slot'; slot: number; x: number; y: number }
  | { kind: 'object'; key: string; x: number; y: number }
  | { kind: 'spread'; x: number; y: number }
  | { kind: 'pick'; keys: string[]; x: number; y: number }
  | { kind: 'view'; x: number; y: number };

let lastMenuClick = 0;
// A stage double click this soon after a menu click is the menu's, not the stage's.
export const menuClickedWithin = (ms: number) => Date.now() - lastMenuClick < ms;

const PICK_TOLERANCE = 3;
const LAYER_GROUP_PREFIX = layerGroupName('');

// The keys of the shown layers whose bounds hold the point (3 px tolerance), topmost first.
/** @internal Read by tests. */
export function layersUnder(
  point: { x: number; y: number },
  order: readonly string[],
  hidden: ReadonlySet<string>,
  bounds: (key: string) => Rect | null,
): string[] {
  const t = PICK_TOLERANCE;
  return order
    .filter((key) => {
      const b = hidden.has(key) ? null : bounds(key);
      return !!b && point.x >= b.x - t && point.x <= b.x + b.w + t && point.y >= b.y - t && point.y <= b.y + b.h + t;
    })
    .reverse();
}

// The layer whose node a hit shape belongs to: the painted spread wraps every
// layer in a group named by its key.
function layerKeyOf(node: Konva.Node | null): string | null {
  for (let n: Konva.Node | null = node; n; n = n.getParent()) {
    const name = n
      .name()
      .split(' ')
      .find((part) => part.startsWith(LAYER_GROUP_PREFIX));
    if (name) return name.slice(LAYER_GROUP_PREFIX.length);
  }
  return null;
}

export interface MenuDeps {
  stageRef: RefObject<Konva.Stage | null>;
  layoutRef: RefObject<WorkspaceLayout | null>;
  shownRef: RefObject<ShownSpread | null>;
}

// Which menu a right click at this point of the stage opens, selecting first
// what the menu acts on; null when none.
function menuForStageClick(
  deps: MenuDeps,
  e: { clientX: number; clientY: number; ctrlKey: boolean; metaKey: boolean; nativeEvent: MouseEvent },
): OpenMenu | null {
  const stage = deps.stageRef.current;
  const layout = deps.layoutRef.current;
  const shown = deps.shownRef.current;
  if (!stage || !layout || !shown) return null;
  stage.setPointersPositions(e.nativeEvent);
  const pos = stage.getPointerPosition();
  if (!pos) return null;
  const at = { x: e.clientX, y: e.clientY };
  const { spread } = shown;
  if (e.ctrlKey || e.metaKey) {
    const keys = layersUnder(pos, orderKeys(spread.zOrder, layout.keys), layout.hidden, layout.bounds);
    return { kind: 'pick', keys, ...at };
  }
  const s = useAlbum.getState();
  const key = layerKeyOf(stage.getIntersection(pos));
  if (key?.startsWith('s')) {
    const slot = Number(key.slice(1));
    if (spread.imageIds[slot] || s.selectedSlot === slot) {
      if (s.selectedSlot !== slot) s.selectSlot(slot);
      return { kind: 'slot', slot, ...at };
    }
  } else if (key) {
    if (!s.multiSel.includes(key)) selectLayerByKey(key);
    return { kind: 'object', key, ...at };
  }
  // The selected frame answers through its mover too, which is not a layer node.
  const selectedBox = s.selectedSlot !== null ? layout.bounds(`s${s.selectedSlot}`) : null;
  if (selectedBox && layersUnder(pos, ['selected'], new Set(), () => selectedBox).length)
    return { kind: 'slot', slot: s.selectedSlot!, ...at };
  const g = layout.geometry;
  const withPhoto = slotAtPoint(g, spread, { x: pos.x / g.W, y: pos.y / g.H }, (i) => !!spread.imageIds[i]);
  return withPhoto < 0 ? { kind: 'spread', ...at } : null;
}

export function useCanvasMenus(deps: MenuDeps) {
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  // A press anywhere outside the menu closes it (a right press may open the next one).
  useEffect(() => {
    if (!menu) return;
    const close = (e: MouseEvent) => {
      if (!(e.target as Element | null)?.closest?.('.ctx-menu')) setMenu(null);
    };
    window.addEventListener('mousedown', close, true);
    return () => window.removeEventListener('mousedown', close, true);
  }, [menu]);
  return {
    menu,
    close: () => setMenu(null),
    openView: (x: number, y: number) => setMenu({ kind: 'view', x, y }),
    onContextMenu(e: ReactMouseEvent) {
      e.preventDefault();
      const tool = useAlbum.getState().tool;
      const viewTool = tool === 'hand' || tool === 'zoom' || tool === 'loupe';
      // The view tools' overlay opens its own menu, except for the layer pick.
      if (viewTool && !(e.ctrlKey || e.metaKey)) return;
      e.stopPropagation();
      setMenu(menuForStageClick(deps, e));
    },
  };
}

const TYPE_ICONS: Record<LayerType, string> = { photo: '▣', text: 'T', typo: '✎', element: '✦' };

function Entries({ items, close }: { items: MenuItem[]; close: () => void }) {
  return (
    <>
      {items.map((item, i) =>
        item === 'sep' ? (
          <div key={i} className="ctx-sep" />
        ) : (
          <button
            key={i}
            type="button"
            className={item.danger ? 'danger' : undefined}
            title={item.title}
            onClick={() => {
              close();
              item.run();
            }}
          >
            <span>{item.label}</span>
            {item.kbd && <span className="menu-kbd">{item.kbd}</span>}
          </button>
        ),
      )}
    </>
  );
}

function PickEntries({ keys, close }: { keys: string[]; close: () => void }) {
  const s = useAlbum.getState();
  const spread = s.spreads[s.currentIndex];
  const rows = spread
    ? layerRows(
        spread,
        s.size,
        s.images,
        {
          slot: s.selectedSlot,
          text: s.selectedText,
          typo: s.selectedTypo,
          element: s.selectedElement,
          multi: s.multiSel,
        },
        [],
      )
    : [];
  const byKey = new Map(rows.map((r) => [r.key, r]));
  const shown = keys.map((k) => byKey.get(k)).filter((r) => r !== undefined);
  return (
    <>
      <div className="ctx-label">{translate('Layers here')}</div>
      {shown.length === 0 && <div className="ctx-empty">{translate('No layer here')}</div>}
      {shown.map((row) => (
        <button
          key={row.key}
          type="button"
          className={row.selected ? 'on' : undefined}
          onClick={() => {
            close();
            selectLayerByKey(row.key);
          }}
        >
          <span className="ctx-pick-ic">{row.thumb ? <img src={row.thumb} alt="" /> : TYPE_ICONS[row.type]}</span>
          <span className="ctx-pick-name">{shownName(row)}</span>
        </button>
      ))}
    </>
  );
}

export function CanvasMenuView({
  menu,
  close,
  actualZoom,
}: {
  menu: OpenMenu | null;
  close: () => void;
  actualZoom: number;
}) {
  const box = useRef<HTMLDivElement>(null);
  // Escape closes the menu before anything below hears it.
  useEffect(() => {
    if (!menu) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      close();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [menu, close]);
  // Opened near the window's edge, the menu moves back inside it once its size is known.
  useLayoutEffect(() => {
    const el = box.current;
    if (!menu || !el) return;
    const at = placeInWindow(
      { x: menu.x, y: menu.y },
      { w: el.offsetWidth, h: el.offsetHeight },
      window.innerWidth,
      window.innerHeight,
    );
    el.style.left = `${at.left}px`;
    el.style.top = `${at.top}px`;
  }, [menu]);
  if (!menu) return null;
  const s = useAlbum.getState();
  let body;
  if (menu.kind === 'pick') body = <PickEntries keys={menu.keys} close={close} />;
  else {
    const items =
      menu.kind === 'slot'
        ? slotMenu(s, menu.slot)
        : menu.kind === 'object'
          ? objectMenu(menu.key)
          : menu.kind === 'spread'
            ? spreadMenu(s)
            : viewMenu(actualZoom);
    body = <Entries items={items} close={close} />;
  }
  return createPortal(
    <div
      ref={box}
      className={menu.kind === 'pick' ? 'ctx-menu ctx-pick' : 'ctx-menu'}
      data-menu={menu.kind}
      style={{ left: menu.x, top: menu.y }}
      onMouseDown={(e) => e.stopPropagation()}
      onClick={(e) => {
        lastMenuClick = Date.now();
        e.stopPropagation();
      }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {body}
    </div>,
    document.body,
  );
}
