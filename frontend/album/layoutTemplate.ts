// A spread's frames as a layout template of its own, so the arrangement the
// user made can be applied to other spreads like any template.
import type { Template, TemplateSlot } from '../templates';
import { frameRectOf } from './layerBoxes';
import type { Spread } from './model';
import { templateOf, slotCountOf } from './spreadActions';
import { stageAspectOf } from './spreads';

// The frames the spread uses, in slot order: its template's frames that were
// not deleted, then the frames drawn on top, each where the canvas draws it.
function usedFrames(spread: Spread, size: string | null): TemplateSlot[] {
  const template = templateOf(spread);
  const n = slotCountOf(template);
  const extra = Object.keys(spread.slotRects ?? {})
    .map(Number)
    .filter((i) => Number.isInteger(i) && i >= n)
    .sort((a, b) => a - b);
  const ratio = stageAspectOf(spread, size);
  const frames: TemplateSlot[] = [];
  for (const index of [...Array.from({ length: n }, (_, i) => i), ...extra]) {
    const rect = frameRectOf(spread, size, index);
    if (!rect || !(rect.w > 0) || !(rect.h > 0)) continue;
    const slot: TemplateSlot = { ...rect, ratioWH: (rect.w / rect.h) * ratio };
    const own = spread.slotRects?.[index];
    const fromTemplate = template?.slots?.[index] as Partial<TemplateSlot> | undefined;
    const shape = own?.shape ?? fromTemplate?.shape;
    const turn = own?.rotDeg ?? fromTemplate?.rotDeg;
    if (typeof shape === 'string') slot.shape = shape;
    if (typeof turn === 'number' && Number.isFinite(turn) && turn !== 0) slot.rotDeg = turn;
    frames.push(slot);
  }
  return frames;
}

/** Whether the spread has a frame to keep as a layout. */
export const hasLayoutFrames = (spread: Spread | undefined, size: string | null): boolean =>
  !!spread && usedFrames(spread, size).length > 0;

/** The spread's frames as a custom layout for the album's size; null without a frame. */
export function layoutTemplateOf(spread: Spread, size: string, id: string, name: string): Template | null {
  const slots = usedFrames(spread, size);
  if (slots.length === 0) return null;
  return {
    id,
    size,
    name,
    ratioWH: stageAspectOf(spread, size),
    slots,
    texts: [],
    slotCount: slots.length,
    source: 'custom',
    kind: spread.isCover ? 'cover' : 'spread',
  };
}
