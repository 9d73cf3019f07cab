// One render's layout: the geometry of the shown spread on a stage of a given
// size, every layer's placement, and the scene the snapping works on.
import type { AlbumSettings, Rect } from '../../album/model';
import type { ShownSpread } from './shownSpread';
import type { SnapScene } from './snapping';
import {
  boundsOf,
  defaultKeysOf,
  insetRect,
  layerPlacement,
  spreadGeometry,
  type Geometry,
  type LayerPlacement,
} from '../../render/workspaceGeometry';

export interface WorkspaceLayout {
  geometry: Geometry;
  keys: string[];
  hidden: ReadonlySet<string>;
  placement(key: string): LayerPlacement | null;
  bounds(key: string): Rect | null;
  snapBox(key: string): Rect | null;
}

export function workspaceLayout(
  shown: ShownSpread,
  size: string | null,
  stage: { W: number; H: number },
  settings: Pick<AlbumSettings, 'borderPt'>,
  // The ink boxes of the template's texts on its background plate, as far as they are measured.
  bgInks: readonly (Rect | undefined)[] = [],
): WorkspaceLayout {
  const { spread, template } = shown;
  const geometry = spreadGeometry(spread, template, size, stage, settings.borderPt ?? 0);
  const cache = new Map<string, LayerPlacement | null>();
  const placement = (key: string) => {
    if (!cache.has(key)) cache.set(key, layerPlacement(spread, template, size, geometry, key, bgInks));
    return cache.get(key)!;
  };
  const bounds = (key: string) => {
    const p = placement(key);
    return p ? boundsOf(p) : null;
  };
  return {
    geometry,
    keys: defaultKeysOf(spread, geometry, template),
    hidden: new Set(spread.hidden ?? []),
    placement,
    bounds,
    snapBox: (key) => {
      const b = bounds(key);
      return b && key.startsWith('s') ? insetRect(b, geometry.halfBorder) : b;
    },
  };
}

export function snapSceneOf(
  layout: WorkspaceLayout,
  guides: { v: readonly number[]; h: readonly number[] },
  selection: { multiSel: readonly string[]; selectedSlot: number | null },
  altHeld: boolean,
): SnapScene {
  const g = layout.geometry;
  return {
    W: g.W,
    H: g.H,
    gap: g.gap,
    halfBorder: g.halfBorder,
    pxPerCm: g.pxPerCm,
    pages: g.pages,
    guides,
    keys: layout.keys,
    hidden: layout.hidden,
    bounds: layout.bounds,
    snapBox: layout.snapBox,
    multiSel: selection.multiSel,
    selectedSlot: selection.selectedSlot,
    altHeld,
  };
}
