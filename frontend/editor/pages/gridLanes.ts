// Which cards of the all-spreads grid draw their thumbnail, and how urgently.
// As the grid opens, the cards in its view ask for their pictures at once
// (before the first paint); the cards near the view (one view's height away)
// and those scrolled to later ask only once the cards in view show theirs, so
// that nothing else takes the page's time while the first screen fills in.
import { startTransition, useCallback, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { ThumbLane } from '../../render/thumbQueue';
import { useLatest } from '../../shared/useLatest';

// How far beyond the visible rows cards draw their thumbnail (one view's height), so a scroll finds them ready.
const NEAR_VIEW_MARGIN = '100% 0px';
/** @internal Read by tests. How long the cards near the view wait for those in view at most (a picture may fail). */
export const FIRST_SCREEN_WAIT_MS = 1500;
/** The attribute naming a card's spread id. */
export const CARD_ID_ATTRIBUTE = 'data-sg-id';

type Lanes = ReadonlyMap<string, ThumbLane>;

// Whether a card is in the grid's view now, or only near it.
function laneOf(card: DOMRect, view: DOMRect): ThumbLane {
  return card.bottom > view.top && card.top < view.bottom ? 'now' : 'soon';
}

const cardsOf = (grid: Element) => [...grid.querySelectorAll<HTMLElement>(`[${CARD_ID_ATTRIBUTE}]`)];
const idOf = (card: Element) => card.getAttribute(CARD_ID_ATTRIBUTE) ?? '';

/**
 * The lane of every card that draws its thumbnail (by spread id; a card not in the map shows its
 * placeholder), the call a card makes once its picture is shown, and whether the cards away from
 * the view are whole yet. `cardCount` lets cards added while the grid is open be watched too.
 */
export function useCardLanes(gridRef: RefObject<HTMLElement | null>, cardCount: number) {
  const [lanes, setLanes] = useState<Lanes>(() => new Map());
  // Whether the cards away from the view are whole yet: until the first screen is shown they are light shells.
  const [filled, setFilled] = useState(false);
  const lanesNow = useLatest(lanes);
  const waiting = useRef(new Set<string>());
  const observer = useRef<IntersectionObserver | null>(null);
  const firstScreenShown = useRef(() => {});

  const add = useCallback((found: [string, ThumbLane][]) => {
    if (found.length) setLanes((old) => new Map([...old, ...found]));
  }, []);
  // Every card that draws nothing yet is watched until it comes near the view.
  const watchTheRest = useCallback(() => {
    const grid = gridRef.current;
    if (!grid || !observer.current) return;
    for (const card of cardsOf(grid)) if (!lanesNow.current.has(idOf(card))) observer.current.observe(card);
  }, [gridRef, lanesNow]);

  // Before the first paint: the cards in view ask now; the others wait for them.
  useLayoutEffect(() => {
    const grid = gridRef.current;
    if (!grid) return;
    let started = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let frame = 0;
    const watchNear = () => {
      if (started) return;
      started = true;
      clearTimeout(timer);
      // Background work: drawn in slices that leave the page free between them.
      startTransition(() => setFilled(true));
      // Without an observer (no layout to watch) every card draws.
      if (typeof IntersectionObserver === 'undefined') {
        add(cardsOf(grid).map((card) => [idOf(card), 'now']));
        return;
      }
      observer.current = new IntersectionObserver(
        (seen) => {
          const view = grid.getBoundingClientRect();
          const found: [string, ThumbLane][] = [];
          for (const s of seen) {
            if (!s.isIntersecting) continue;
            observer.current?.unobserve(s.target);
            found.push([idOf(s.target), laneOf(s.boundingClientRect, view)]);
          }
          add(found);
        },
        { root: grid, rootMargin: NEAR_VIEW_MARGIN },
      );
      watchTheRest();
    };
    const view = grid.getBoundingClientRect();
    const inView = cardsOf(grid)
      .filter((card) => laneOf(card.getBoundingClientRect(), view) === 'now')
      .map(idOf);
    waiting.current = new Set(inView);
    add(inView.map((id) => [id, 'now']));
    // A picture that fails never shows: the near cards wait for the first screen only so long.
    if (inView.length === 0) watchNear();
    else timer = setTimeout(watchNear, FIRST_SCREEN_WAIT_MS);
    // Once the last picture in view is shown, the near cards start after the frame that draws it.
    firstScreenShown.current = () => {
      if (!started) frame = requestAnimationFrame(() => setTimeout(watchNear, 0));
    };
    return () => {
      started = true;
      clearTimeout(timer);
      cancelAnimationFrame(frame);
      observer.current?.disconnect();
      observer.current = null;
    };
  }, [gridRef, add, watchTheRest]);

  // A card added while the grid is open is watched like the others.
  useLayoutEffect(() => watchTheRest(), [cardCount, watchTheRest]);

  const shown = useCallback((id: string) => {
    if (waiting.current.delete(id) && waiting.current.size === 0) firstScreenShown.current();
  }, []);

  return { lanes, shown, filled };
}
