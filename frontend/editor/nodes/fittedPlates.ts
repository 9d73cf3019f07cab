// The plates the workspace draws for the shown template. A letterboxed
// template's plates are full-page pictures of another shape: they are composed
// again at the spread's shape (slow, so cached and awaited), and until they
// arrive the design is drawn without plates rather than stretched over the page.
import { useEffect, useState } from 'react';
import { cachedPlate, loadPlate, type PlateCache } from '../../render/plates';
import type { Template } from '../../templates';
import type { ShownSpread } from '../rules/shownSpread';

const PAGE_PLATES: Pick<PlateCache, 'loadPlate' | 'cachedPlate'> = { loadPlate, cachedPlate };

const hasPlates = (t: Template) => !!(t.bg || t.fg || t.textBg || t.textFg);

function withoutPlates(t: Template): Template {
  const bare = { ...t };
  delete bare.bg;
  delete bare.fg;
  delete bare.textBg;
  delete bare.textFg;
  return bare;
}

export function useFittedPlates(shown: ShownSpread | null, plates = PAGE_PLATES): Template | null {
  const [, setArrived] = useState(0);
  const design = shown?.design;
  const rect = shown?.letterbox ?? null;
  const rectKey = rect ? [rect.x, rect.y, rect.w, rect.h].join(',') : '';
  useEffect(() => {
    if (!design || !rect || !hasPlates(design)) return;
    let live = true;
    plates.loadPlate(design, rect).then(
      () => live && setArrived((n) => n + 1),
      () => {},
    );
    return () => {
      live = false;
    };
    // The rectangle's key stands for the rectangle.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [design, rectKey, plates]);
  if (!shown) return null;
  if (!rect || !hasPlates(shown.design)) return shown.template;
  return plates.cachedPlate(shown.design, rect) ?? withoutPlates(shown.template);
}
