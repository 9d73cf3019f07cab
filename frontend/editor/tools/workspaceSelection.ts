// What a click on a layer selects: the layer by its kind, a toggle in the
// multi-selection with the modifier, or, in the layout mode with Alt, the
// topmost layer under the point that is not selected yet (selecting
// through stacked layers).
import { parseLayerKey } from '../../album/layerKeys';
import type { Rect } from '../../album/model';
import { selectionKeysOf } from '../../album/selectionActions';
import { useAlbum } from '../../album/store';

export function selectLayerByKey(key: string): void {
  const ref = parseLayerKey(key);
  const s = useAlbum.getState();
  if (!ref) return;
  if (ref.kind === 's') s.selectSlot(ref.index);
  else if (ref.kind === 't') s.selectText({ kind: 'tpl', index: ref.index });
  else if (ref.kind === 'a') s.selectText({ kind: 'added', id: ref.id });
  else if (ref.kind === 'y') s.selectTypo(ref.id);
  else s.selectElement(ref.id);
}

const contains = (b: Rect, p: { x: number; y: number }) =>
  p.x >= b.x && p.x <= b.x + b.w && p.y >= b.y && p.y <= b.y + b.h;

// The topmost layer under a point in paint order (bottom first), edges included.
function topmostUnder(
  point: { x: number; y: number },
  paintOrder: readonly string[],
  bounds: (key: string) => Rect | null,
  skip: (key: string) => boolean,
): string | null {
  for (let i = paintOrder.length - 1; i >= 0; i--) {
    const key = paintOrder[i];
    if (skip(key)) continue;
    const b = bounds(key);
    if (b && contains(b, point)) return key;
  }
  return null;
}

export interface ClickScene {
  paintOrder: readonly string[];
  hidden: ReadonlySet<string>;
  bounds(key: string): Rect | null;
  // Whether a frame holds a photo.
  hasPhoto(slot: number): boolean;
}

// The frame the last press toggled in the multi-selection. The click that ends that press
// leaves it as it is: a press and its click are one toggle, however late a busy page handles
// the click (past the store's guard against a click arriving twice).
let toggledByPress: number | null = null;

// A photo frame reports its press (no point) and its click (with the point and Alt).
export function frameSelect(
  slot: number,
  modifier: boolean,
  at: { point: { x: number; y: number }; alt: boolean } | null,
  scene: ClickScene,
): void {
  const pressToggled = toggledByPress === slot;
  toggledByPress = null;
  const s = useAlbum.getState();
  if (!modifier) {
    if (s.swapSource !== null && s.swapSource !== slot) s.swapImages(s.swapSource, slot);
    else s.selectSlot(slot);
    return;
  }
  if (!s.spreadSelected) return;
  if (at?.alt) {
    const selected = new Set(selectionKeysOf(s));
    const key = topmostUnder(at.point, scene.paintOrder, scene.bounds, (k) => {
      if (selected.has(k) || scene.hidden.has(k)) return true;
      const ref = parseLayerKey(k);
      return ref?.kind === 's' && !scene.hasPhoto(ref.index);
    });
    if (key) s.toggleMultiSel(key);
    return;
  }
  if (at && pressToggled) return;
  s.toggleMultiSel(`s${slot}`);
  if (!at) toggledByPress = slot;
}

// Texts, typos and elements: the modifier toggles, a plain click selects.
export function layerSelect(key: string, modifier: boolean): void {
  if (modifier) useAlbum.getState().toggleMultiSel(key);
  else selectLayerByKey(key);
}
