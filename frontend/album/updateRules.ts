import { reflowKeepGap } from './slotRects';
import { restoreLockedLayers } from './locks';
import type { Spread } from './model';
import { innerAspectOf, tplGeomOf } from './spreads';
import { refitTemplateElements, syncTemplateElements } from './templateElements';

export interface AlbumDocumentSlice {
  size: string | null;
  spreads: Spread[];
}

export interface UpdateOptions {
  // A whole album put into the store (opening a file, restoring a tab): its
  // spreads are not compared with those of the album it replaces, so neither
  // locks nor frame positions of that album leak into it.
  wholeAlbum?: boolean;
}

// Frames of the template that the change did not touch stay where they were
// shown when another frame of it moved or was resized.
function pinUntouchedFrames(prev: Spread, next: Spread, size: string | null): Spread {
  if ((prev.templateId ?? '') !== (next.templateId ?? '') || !next.templateId || next.slotRects === prev.slotRects)
    return next;
  const geometry = tplGeomOf(next, size);
  const slots = geometry?.slots ?? [];
  if (slots.length < 2) return next;
  const pinned = reflowKeepGap(slots, prev.slotRects, next.slotRects, innerAspectOf(next, size), next.deletedSlots);
  return pinned === next.slotRects ? next : { ...next, slotRects: pinned };
}

// The rules every album change passes through, spread by spread: locked
// layers get their old values back, untouched template frames are pinned,
// template elements follow the page's shape and the spread's template. A
// change of size alone passes the spreads it keeps through them too. A
// result whose spreads all come out unchanged is handed back as it is.
export function applyUpdateRules<R extends Partial<AlbumDocumentSlice>>(
  state: AlbumDocumentSlice,
  result: R,
  options: UpdateOptions = {},
): R {
  if (!result) return result;
  const size = 'size' in result && result.size !== undefined ? result.size : state.size;
  const given = result.spreads ?? (size !== state.size && !options.wholeAlbum ? state.spreads : undefined);
  if (!given) return result;
  const previous = new Map(state.spreads.map((s) => [s.id, s]));
  let changed = false;
  const spreads = given.map((spread) => {
    let next = spread;
    const prev = options.wholeAlbum ? undefined : previous.get(spread.id);
    if (prev && prev !== next && next.locks) next = restoreLockedLayers(prev, next);
    if (prev) next = pinUntouchedFrames(prev, next, size);
    if (prev) next = refitTemplateElements(prev, state.size, next, size);
    next = syncTemplateElements(next, size);
    if (next !== spread) changed = true;
    return next;
  });
  return changed ? { ...result, spreads } : result;
}
