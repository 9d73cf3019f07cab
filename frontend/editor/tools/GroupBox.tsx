// The box around several selected layers, laid over the stage: drag it to
// move them all, pull a corner to scale them, an edge to stretch them. The
// gesture is previewed on the layers' own groups on the stage (no album write
// and no render of the workspace) and written once at release, inside one
// gesture, so it is one undo step; Escape or a lost pointer calls it off.
import type Konva from 'konva';
import { useEffect, useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from 'react';
import { frameThrottle } from '../../album/colorDrag';
import { beginGesture } from '../../album/gesture';
import type { Rect } from '../../album/model';
import { useAlbum } from '../../album/store';
import { keyHint, useActionKeys } from '../../shared/actions/keymap';
import { runAction } from '../../shared/actions/registry';
import { translate } from '../../shared/translate';
import { isAltHeld } from './altKey';
import { deleteLayers } from './deleteLayers';
import { PanelIcon } from '../../shared/PanelIcon';
import { cancelGestureOnLoss } from './gestureCancel';
import {
  cornerScale,
  edgeStretch,
  groupBounds,
  groupMove,
  moveGroupChange,
  releasedMove,
  scaleGroupChange,
  type GroupBounds,
  type GroupCorner,
  type GroupEdge,
  type LiveScale,
  type Travel,
} from '../rules/groupBox';
import { previewLayerGroups, type LiveGroupChange } from '../nodes/PaintedSpread';
import { snapMove, SNAP_GROUP_KEY, type SnapScene } from '../rules/snapping';
import { onGuides, onMeasure } from './snapGuides';
import { useLatest } from '../../shared/useLatest';
import './groupBox.css';

const BOX_MARGIN = 8;
const BAR_ABOVE = 46;
const CORNERS: GroupCorner[] = ['nw', 'ne', 'sw', 'se'];
const EDGES: GroupEdge[] = ['n', 's', 'w', 'e'];

type Grip = { kind: 'move' } | { kind: 'corner'; corner: GroupCorner } | { kind: 'edge'; edge: GroupEdge };

export interface GroupBoxProps {
  keys: readonly string[];
  bounds(key: string): Rect | null;
  stage: { W: number; H: number; pad: number };
  stageRef: { current: Konva.Stage | null };
  scene(): SnapScene | null;
}

// Shift, Ctrl or Cmd held: the box lets clicks through to the layers, which
// then join or leave the selection.
function useModifierState(): boolean {
  const [held, setHeld] = useState(false);
  useEffect(() => {
    const fromEvent = (e: KeyboardEvent | MouseEvent) => setHeld(e.shiftKey || e.ctrlKey || e.metaKey);
    const clear = () => setHeld(false);
    window.addEventListener('keydown', fromEvent, true);
    window.addEventListener('keyup', fromEvent, true);
    window.addEventListener('mousemove', fromEvent, true);
    window.addEventListener('blur', clear);
    return () => {
      window.removeEventListener('keydown', fromEvent, true);
      window.removeEventListener('keyup', fromEvent, true);
      window.removeEventListener('mousemove', fromEvent, true);
      window.removeEventListener('blur', clear);
    };
  }, []);
  return held;
}

// How the overlay stands for a live move or scale of its members.
function liveStyleOf(live: Omit<LiveGroupChange, 'keys'> | null): Pick<CSSProperties, 'transform' | 'transformOrigin'> {
  if (live?.scale)
    return {
      transformOrigin: `${live.scale.ax}px ${live.scale.ay}px`,
      transform: `scale(${live.scale.kx}, ${live.scale.ky})`,
    };
  if (live?.move) return { transform: `translate(${live.move.dx}px, ${live.move.dy}px)`, transformOrigin: '' };
  return { transform: '', transformOrigin: '' };
}

const boxOf = (g: GroupBounds) => ({ left: g.l, top: g.t, width: g.r - g.l, height: g.b - g.t });

export function GroupBox(props: GroupBoxProps) {
  const { keys } = props;
  useActionKeys();
  const modifierHeld = useModifierState();
  const latest = useLatest(props);
  // The overlay follows a live gesture as the layers do, set on the page straight away: a render per
  // move would cost the gesture its frames. Only the start and the end of a gesture render (the bar hides).
  const [inGesture, setInGesture] = useState(false);
  const layerRef = useRef<HTMLDivElement>(null);
  const stopGesture = useRef<(() => void) | null>(null);
  useEffect(() => () => stopGesture.current?.(), []);

  const members = keys.map((key) => props.bounds(key));
  const bounds = groupBounds(members);
  if (!bounds) return null;

  const start = (grip: Grip, e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0 || stopGesture.current) return;
    e.preventDefault();
    e.stopPropagation();
    const p = latest.current;
    const from = { x: e.clientX, y: e.clientY };
    const moving = [...p.keys];
    const gesture = beginGesture();
    const snap = (candidate: Rect) => {
      const scene = latest.current.scene();
      if (!scene) return { x: candidate.x, y: candidate.y };
      const s = snapMove(scene, candidate, moving);
      onGuides(s.v.length || s.h.length ? { v: s.v, h: s.h } : null);
      onMeasure({ ...candidate, x: s.x, y: s.y }, SNAP_GROUP_KEY);
      return s;
    };
    const change = (travel: Travel, alt: boolean): { move?: Travel; scale?: LiveScale } => {
      if (grip.kind === 'move') {
        const move = groupMove(bounds, travel, alt, snap);
        if (alt) onGuides(null);
        return { move };
      }
      return {
        scale:
          grip.kind === 'corner' ? cornerScale(bounds, grip.corner, travel) : edgeStretch(bounds, grip.edge, travel),
      };
    };
    let barHidden = false;
    const show = (next: { move?: Travel; scale?: LiveScale } | null) => {
      previewLayerGroups(latest.current.stageRef.current, moving, next ? { keys: moving, ...next } : null);
      if (layerRef.current) Object.assign(layerRef.current.style, liveStyleOf(next));
      // Set once each way: even a state set to what it is may render again.
      if (barHidden !== (next !== null)) setInGesture((barHidden = next !== null));
    };
    const update = frameThrottle((x: number, y: number, alt: boolean) =>
      show(change({ dx: x - from.x, dy: y - from.y }, alt)),
    );
    const onMove = (ev: PointerEvent) => update(ev.clientX, ev.clientY, ev.altKey || isAltHeld());
    const end = () => {
      update.cancel();
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      detach();
      stopGesture.current = null;
      show(null);
      onGuides(null);
      onMeasure(null);
    };
    const onUp = (ev: PointerEvent) => {
      const travel = { dx: ev.clientX - from.x, dy: ev.clientY - from.y };
      const alt = ev.altKey || isAltHeld();
      const { W, H, pad } = latest.current.stage;
      let write: (() => void) | undefined;
      if (grip.kind === 'move') {
        const delta = moveGroupChange(releasedMove(bounds, travel, alt, snap), { W, H, pad });
        if (delta) write = () => useAlbum.getState().moveGroup(delta);
      } else {
        const scale = change(travel, alt).scale!;
        const delta = scaleGroupChange(scale, { W, H, pad }, grip.kind === 'corner');
        if (delta) write = () => useAlbum.getState().scaleGroup(delta);
      }
      end();
      gesture.finish(write);
    };
    const detach = cancelGestureOnLoss({
      get running() {
        return gesture.running;
      },
      finish: (w) => gesture.finish(w),
      cancel: () => {
        end();
        gesture.cancel();
      },
    });
    stopGesture.current = () => {
      end();
      gesture.cancel();
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
  };

  const outline = boxOf(bounds);
  const grown = {
    left: outline.left - BOX_MARGIN,
    top: outline.top - BOX_MARGIN,
    width: outline.width + 2 * BOX_MARGIN,
    height: outline.height + 2 * BOX_MARGIN,
  };
  const album = useAlbum.getState;
  return (
    <div className="group-layer" ref={layerRef}>
      {members.map((b, i) =>
        b ? (
          <div key={keys[i]} className="group-member" style={{ left: b.x, top: b.y, width: b.w, height: b.h }} />
        ) : null,
      )}
      <div className="group-outline" style={outline} />
      <div
        className="group-box"
        style={{ ...grown, pointerEvents: modifierHeld ? 'none' : undefined }}
        title={translate('Drag to move · corner = scale · edge = stretch · Shift-click to add or remove')}
        onPointerDown={(e) => start({ kind: 'move' }, e)}
      >
        <span className="group-count">{translate('{n} selected', { n: keys.length })}</span>
      </div>
      {CORNERS.map((corner) => (
        <div
          key={corner}
          className={`group-handle gh-${corner}`}
          style={{
            left: corner.endsWith('w') ? bounds.l : bounds.r,
            top: corner.startsWith('n') ? bounds.t : bounds.b,
          }}
          onPointerDown={(e) => start({ kind: 'corner', corner }, e)}
        />
      ))}
      {EDGES.map((edge) => (
        <div
          key={edge}
          className={`group-edge ge-${edge}`}
          style={{
            left: edge === 'w' ? bounds.l : edge === 'e' ? bounds.r : (bounds.l + bounds.r) / 2,
            top: edge === 'n' ? bounds.t : edge === 's' ? bounds.b : (bounds.t + bounds.b) / 2,
          }}
          onPointerDown={(e) => start({ kind: 'edge', edge }, e)}
        />
      ))}
      {!inGesture && (
        <div className="group-bar" style={{ left: (bounds.l + bounds.r) / 2, top: bounds.t - BAR_ABOVE }}>
          <button
            type="button"
            title={translate('Group the selected layers ({key})', { key: keyHint('groupLayers') })}
            onClick={() => runAction('groupLayers')}
          >
            {translate('Group')}
          </button>
          <button
            type="button"
            title={translate('Duplicate layer')}
            onClick={() => [...album().multiSel].forEach((key) => album().duplicateLayer(key))}
          >
            <PanelIcon name="duplicate" size={14} />
          </button>
          <button
            type="button"
            className="danger"
            title={translate('Delete {n} selected layers', { n: keys.length })}
            onClick={() => deleteLayers(album().multiSel)}
          >
            <PanelIcon name="trash" size={14} />
          </button>
        </div>
      )}
    </div>
  );
}
