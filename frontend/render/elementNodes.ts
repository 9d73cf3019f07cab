// A decoration element as printed: placed, scaled, turned and faded as the
// editor's element node; a vector shape is drawn by its own maths, a picture
// from the reference's own source, its file or the library's copy.
import Konva from 'konva';
import type { ElementRef } from '../album/model';
import { vectorShapeProps } from '../album/shapes';
import { elementById, ensureElementImage } from '../library/libraryItems';
import { readElementImage } from '../shared/commands';
import { loadImageElement } from './imageLoad';

const positive = (v: number | undefined) => (v && v > 0 ? v : undefined);

async function elementUrl(pe: ElementRef): Promise<string | null> {
  if (pe.src) return pe.src;
  if (pe.srcPath) return readElementImage(pe.srcPath).catch(() => null);
  // A pack, store or Mine element is read from its file when no view has read it yet.
  if (!elementById(pe.elementId)?.src) await ensureElementImage(pe.elementId).catch(() => undefined);
  return elementById(pe.elementId)?.src ?? null;
}

// What names an element to the user: its file where one is known.
const elementName = (pe: ElementRef) => pe.srcPath || elementById(pe.elementId)?.path || pe.elementId;

/**
 * The element's group, or null when it has nothing to draw. A picture that does not load is
 * left out, and its file (or id) told to `onMissing`.
 */
export async function elementNode(
  pe: ElementRef,
  W: number,
  H: number,
  onMissing?: (what: string) => void,
): Promise<Konva.Group | null> {
  const ratio = positive(pe.ratioWH) ?? positive(elementById(pe.elementId)?.ratioWH) ?? 1;
  const w = pe.w * W;
  const h = w / ratio;
  let content: Konva.Shape | null = null;
  if (pe.vector) content = new Konva.Shape({ ...vectorShapeProps(pe.vector, w, h, H), listening: false });
  else {
    const url = await elementUrl(pe);
    const image = url ? await loadImageElement(url).catch(() => null) : null;
    if (image) content = new Konva.Image({ image, width: w, height: h, listening: false });
    else onMissing?.(elementName(pe));
  }
  if (!content) return null;
  const group = new Konva.Group({
    x: pe.x * W,
    y: pe.y * H,
    scaleX: pe.scaleX ?? 1,
    scaleY: pe.scaleY ?? 1,
    rotation: pe.rotDeg ?? 0,
    opacity: pe.opacity ?? 1,
    listening: false,
  });
  group.add(content);
  return group;
}
