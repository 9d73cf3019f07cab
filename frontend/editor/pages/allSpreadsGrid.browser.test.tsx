// The all-spreads grid in WebKitGTK, where it has a size and scrolls: every
// card is in the page, but only the cards near the view draw a thumbnail.
import { act } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { clearSpreadThumbs, setThumbRenderer } from '../../render/spreadThumbs';
import { testRoot } from '../../shared/testRoot';
import { solidUri } from '../nodes/testStage';
import { AllSpreadsGrid } from './AllSpreadsGrid';
import { FIRST_SCREEN_WAIT_MS } from './gridLanes';

const SPREADS = 60;
const drawnFor: string[] = [];
// Set by a test: the pictures fail to render.
let failing = false;

beforeEach(() => {
  clearSpreadThumbs();
  drawnFor.length = 0;
  failing = false;
  setThumbRenderer(async (spread) => {
    drawnFor.push(spread.id);
    if (failing) throw new Error('no picture');
    return solidUri(48, 32, '#3366cc');
  });
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: Array.from({ length: SPREADS }, (_, i) => testSpread(`s${i}`)),
  });
});
afterEach(() => {
  vi.useRealTimers();
  clearSpreadThumbs();
});
const view = testRoot();

const frame = () => act(async () => new Promise<number>((r) => requestAnimationFrame(r)));
async function until(done: () => boolean) {
  for (let i = 0; i < 200 && !done(); i++) await frame();
  expect(done()).toBe(true);
}
const card = (i: number) => document.querySelector<HTMLElement>(`[data-sg-spread="${i}"]`)!;
const hasThumb = (i: number) => !!card(i).querySelector('[data-testid="grid-thumb"]');

const hasThumbOf = (id: string) => hasThumb(Number(id.slice(1)));

// First: it waits until every picture it asked for came, so no job of it is left in the queue.
it('asks for the pictures of the cards in view as it opens, and for those below the view after them, when the far cards are whole', async () => {
  await view.render(
    <div style={{ position: 'relative', width: 1100, height: 600 }}>
      <AllSpreadsGrid onClose={() => {}} onFullView={() => {}} />
    </div>,
  );
  const grid = document.querySelector('.sg-grid')!.getBoundingClientRect();
  const ids = (keep: (r: DOMRect) => boolean) =>
    Array.from({ length: SPREADS }, (_, i) => i)
      .filter((i) => keep(card(i).getBoundingClientRect()))
      .map((i) => `s${i}`);
  const inView = ids((r) => r.bottom > grid.top && r.top < grid.bottom);
  const belowView = ids((r) => r.top >= grid.bottom && r.top < grid.bottom + grid.height);
  expect(inView.length).toBeGreaterThan(0);
  expect(belowView.length).toBeGreaterThan(0);
  // Asked for in the grid's first commit, before any frame: the cards in view, in order (the
  // grid's scroll bar may come with the first layout and change the rows by one card), not yet
  // those below the view.
  const first = [...drawnFor];
  // A card far from the view opens as a light shell: its number and label, no button yet.
  const whole = (i: number) => !!card(i).querySelector('.sg-full') && !!card(i).querySelector('.sg-placeholder');
  expect([card(SPREADS - 1).textContent, whole(SPREADS - 1)]).toEqual([`${SPREADS} Spread ${SPREADS}`, false]);
  expect(first.length).toBeGreaterThanOrEqual(inView.length);
  expect(first.length).toBeLessThan(inView.length + belowView.length);
  expect(first).toEqual(Array.from({ length: first.length }, (_, i) => `s${i}`));
  await until(() => belowView.every(hasThumbOf));
  expect(drawnFor.slice(0, first.length)).toEqual(first);
  expect(drawnFor).toEqual(expect.arrayContaining(belowView));
  expect(whole(SPREADS - 1)).toBe(true);
});

// Second, for the same reason.
it('lets the cards below the view wait while the cards in view have no picture, for a bounded time', async () => {
  // Only time-outs are the test's: frames are drawn as they come.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  failing = true;
  await view.render(
    <div style={{ position: 'relative', width: 1100, height: 600 }}>
      <AllSpreadsGrid onClose={() => {}} onFullView={() => {}} />
    </div>,
  );
  const inView = [...drawnFor];
  expect(inView.length).toBeGreaterThan(0);
  // Frames go by and short waits end, the pictures in view never come: nothing else is asked for.
  for (let i = 0; i < 10; i++) {
    await frame();
    await act(async () => vi.advanceTimersByTime(1));
  }
  expect(drawnFor).toEqual(inView);
  await act(async () => vi.advanceTimersByTime(FIRST_SCREEN_WAIT_MS));
  for (let i = 0; i < 200 && drawnFor.length === inView.length; i++) {
    await frame();
    await act(async () => vi.advanceTimersByTime(1));
  }
  const grid = document.querySelector('.sg-grid')!.getBoundingClientRect();
  const belowView = Array.from({ length: SPREADS }, (_, i) => i)
    .filter((i) => {
      const r = card(i).getBoundingClientRect();
      return r.top >= grid.bottom && r.top < grid.bottom + grid.height;
    })
    .map((i) => `s${i}`);
  expect(belowView.length).toBeGreaterThan(0);
  // Every card near the view asks in the end; none is left in the queue for the next test.
  for (let i = 0; i < 200 && !belowView.every((id) => drawnFor.includes(id)); i++) {
    await frame();
    await act(async () => vi.advanceTimersByTime(1));
  }
  expect(drawnFor.slice(0, inView.length)).toEqual(inView);
  expect(drawnFor).toEqual(expect.arrayContaining(belowView));
});

it('draws the thumbnails of the cards near the view only, and a card scrolled to draws its own', async () => {
  // Four columns of cards about 200 px high in a 600 px high grid.
  await view.render(
    <div style={{ position: 'relative', width: 1100, height: 600 }}>
      <AllSpreadsGrid onClose={() => {}} onFullView={() => {}} />
    </div>,
  );
  expect(document.querySelectorAll('.sg-card[data-sg-spread]')).toHaveLength(SPREADS);
  await until(() => hasThumb(0));
  await frame();
  expect(hasThumb(SPREADS - 1)).toBe(false);
  expect(drawnFor.length).toBeLessThan(SPREADS / 2);
  await act(async () => card(SPREADS - 1).scrollIntoView());
  await until(() => hasThumb(SPREADS - 1));
  expect(drawnFor).toContain(`s${SPREADS - 1}`);
});
