import type { BlendMode, ElementRef, LayerGroup, Rect } from './model';
import { isBlendMode } from './layerMaps';
import type { OutPsd } from '../shared/records';

// The whole spread for a PSD within 5 % of its aspect, else a centred box half
// the spread wide (at most 0.9 high) that keeps the PSD's aspect.
/** @internal Read by tests. */
export function psdPlacementBox(psdAspect: number, stageAspect: number): Rect {
  if (!(psdAspect > 0) || !(stageAspect > 0) || Math.abs(psdAspect / stageAspect - 1) < 0.05)
    return { x: 0, y: 0, w: 1, h: 1 };
  let w = 0.5;
  let h = (w * stageAspect) / psdAspect;
  if (h > 0.9) {
    h = 0.9;
    w = (h * psdAspect) / stageAspect;
  }
  return { x: (1 - w) / 2, y: (1 - h) / 2, w, h };
}

export interface PsdPlacement {
  elements: ElementRef[];
  keys: string[];
  layerNames: Record<string, string>;
  blend: Record<string, BlendMode>;
  groups: LayerGroup[];
}

const finite = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n);

export function psdLayersToElements(
  psdName: string,
  outPsd: OutPsd,
  stageAspect: number,
  newId: (prefix: string) => string,
): PsdPlacement {
  const box = psdPlacementBox(outPsd.h > 0 ? outPsd.w / outPsd.h : 1, stageAspect);
  const result: PsdPlacement = { elements: [], keys: [], layerNames: {}, blend: {}, groups: [] };
  const groupKeys = new Map<string, string[]>();
  for (const layer of outPsd.layers) {
    const id = newId('el');
    const key = `e${id}`;
    result.elements.push({
      id,
      elementId: '',
      srcPath: layer.png,
      ratioWH: finite(layer.ratioWH) && layer.ratioWH > 0 ? layer.ratioWH : 1,
      x: box.x + layer.x * box.w,
      y: box.y + layer.y * box.h,
      w: layer.w * box.w,
      opacity: finite(layer.opacity) && layer.opacity < 1 ? Math.max(0, layer.opacity) : 1,
    });
    result.keys.push(key);
    result.layerNames[key] = layer.name;
    if (isBlendMode(layer.blend)) result.blend[key] = layer.blend;
    const groupName = layer.groups?.length ? layer.groups.join(' › ') : `PSD · ${psdName}`;
    const keys = groupKeys.get(groupName);
    if (keys) keys.push(key);
    else groupKeys.set(groupName, [key]);
  }
  for (const [name, keys] of groupKeys) result.groups.push({ id: newId('gr'), name, keys });
  return result;
}
