// Re-fits a spread designed for one page shape to another: every position is
// mapped through a letterbox so the design keeps its proportions (a 30 × 30
// template applied to a 25 × 35 album, a page template applied to a cover).
// Loaded on first use.

import type { DesignSlotRect, DesignSpread } from './designSpread';
import { isDesignedTemplate, letterboxRect } from './letterbox';
import type { Rect, Template } from './model';

const FULL: Rect = { x: 0, y: 0, w: 1, h: 1 };
const isPositive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;
const isNumber = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n);

interface Mapping {
  x(p: number): number;
  y(p: number): number;
  sx: number;
  sy: number;
}

// Positions in frame `from` moved to the same place in frame `to`.
function mappingBetween(from: Rect | null, to: Rect | null): Mapping {
  const b = from ?? FULL;
  const a = to ?? FULL;
  const sx = a.w / b.w;
  const sy = a.h / b.h;
  return { x: (p) => a.x + (p - b.x) * sx, y: (p) => a.y + (p - b.y) * sy, sx, sy };
}

const hasFrame = (r: DesignSlotRect): r is DesignSlotRect & Rect =>
  isNumber(r.x) && isNumber(r.y) && isNumber(r.w) && isNumber(r.h);

const moved = <T extends { x: number; y: number }>(item: T, m: Mapping): T => ({
  ...item,
  x: m.x(item.x),
  y: m.y(item.y),
});

export function fitDesignSpread<S extends DesignSpread>(
  spread: S,
  fromAspect: number,
  toAspect: number,
  getTemplate: (
    id: string,
  ) => (Pick<Template, 'slots' | 'ratioWH'> & Parameters<typeof isDesignedTemplate>[0]) | undefined,
): S {
  if (!isPositive(fromAspect) || !isPositive(toAspect)) return spread;
  if (Math.abs(Math.log(fromAspect / toAspect)) <= Math.log(1.03)) return spread;
  const template = spread.templateId ? getTemplate(spread.templateId) : undefined;
  const designed = !!template && isDesignedTemplate(template);
  let m: Mapping;
  if (template && designed) {
    const t = isPositive(template.ratioWH) ? template.ratioWH : fromAspect;
    m = mappingBetween(letterboxRect(t, fromAspect), letterboxRect(t, toAspect));
  } else {
    m = mappingBetween(FULL, letterboxRect(fromAspect, toAspect));
  }

  const slotRects: Record<number, DesignSlotRect> = {};
  for (const [key, rect] of Object.entries(spread.slotRects ?? {})) {
    slotRects[Number(key)] = hasFrame(rect)
      ? { ...rect, x: m.x(rect.x), y: m.y(rect.y), w: rect.w * m.sx, h: rect.h * m.sy }
      : rect;
  }
  if (template && !designed) {
    // A plain template would stretch with the page: pin its slots where they were.
    const deleted = new Set(spread.deletedSlots ?? []);
    template.slots.forEach((slot, i) => {
      if (deleted.has(i) || isNumber(slotRects[i]?.x)) return;
      slotRects[i] = { ...slotRects[i], x: m.x(slot.x), y: m.y(slot.y), w: slot.w * m.sx, h: slot.h * m.sy };
    });
  }

  const textEdits: S['textEdits'] = {};
  for (const [key, edit] of Object.entries(spread.textEdits)) {
    textEdits[Number(key)] = {
      ...edit,
      ...(isNumber(edit.dx) ? { dx: edit.dx * m.sx } : {}),
      ...(isNumber(edit.dy) ? { dy: edit.dy * m.sy } : {}),
    };
  }
  const addedTexts = spread.addedTexts.map((text) => ({
    ...moved(text, m),
    ...(isNumber(text.sizeFrac) ? { sizeFrac: text.sizeFrac * m.sy } : {}),
    ...(isNumber(text.boxW) ? { boxW: text.boxW * m.sx } : {}),
    ...(text.runs
      ? { runs: text.runs.map((run) => (run.sizeFrac ? { ...run, sizeFrac: run.sizeFrac * m.sy } : run)) }
      : {}),
  }));
  const scaled = <T extends { x: number; y: number; w: number }>(item: T): T => ({
    ...moved(item, m),
    w: item.w * m.sx,
  });

  const next: S = { ...spread, textEdits, addedTexts, typos: spread.typos.map(scaled) };
  if (spread.slotRects || Object.keys(slotRects).length > 0) next.slotRects = slotRects;
  if (spread.elements) next.elements = spread.elements.map(scaled);
  return next;
}
