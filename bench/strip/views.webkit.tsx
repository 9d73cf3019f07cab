// The pages strip and the all-spreads grid of a 200-spread album in WebKitGTK:
// the time from mounting until every thumbnail is shown in a drawn frame, and
// the web process's resident memory then. Each time is printed beside its
// anchor from the same page: the same thumbnails rendered in a plain loop and
// shown as plain pictures, to the drawn frame, without the components or the
// queue; the memory beside the page's memory before the views were mounted.
// It prints figures and asserts nothing: speed is not a test.
import { it } from 'vitest';
import { commands } from 'vitest/browser';
import { createRoot } from 'react-dom/client';
import type { Spread } from '../../frontend/album/model';
import type { ImageMeta } from '../../frontend/shared/records';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../frontend/album/store';
import { AllSpreadsGrid } from '../../frontend/editor/pages/AllSpreadsGrid';
import { PagesStrip } from '../../frontend/editor/pages/PagesStrip';
import { installMemoryHost } from '../../frontend/host/memory';
import { bindSpreadThumbs, renderThumbnail } from '../../frontend/render/spreadImage';
import { clearSpreadThumbs, THUMB_WIDTH } from '../../frontend/render/spreadThumbs';
import { registerLibraryTemplate } from '../../frontend/templates';

declare module 'vitest/browser' {
  interface BrowserCommands {
    pageMemoryKb: () => Promise<number>;
    loadAverage: () => Promise<string>;
  }
}

const SPREADS = 200;

function photoPicture(i: number): string {
  const canvas = document.createElement('canvas');
  canvas.width = 480;
  canvas.height = 320;
  const ctx = canvas.getContext('2d')!;
  const g = ctx.createLinearGradient(0, 0, 480, 320);
  g.addColorStop(0, `hsl(${(i * 47) % 360} 60% 50%)`);
  g.addColorStop(1, `hsl(${(i * 47 + 120) % 360} 60% 40%)`);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, 480, 320);
  return canvas.toDataURL('image/jpeg', 0.8);
}

// 200 spreads of three frames each on 60 photos.
function benchAlbum() {
  const template = registerLibraryTemplate({
    id: 'bench/three',
    size: '30x30',
    name: 'Bench',
    ratioWH: 2,
    slots: [
      { x: 0.03, y: 0.05, w: 0.44, h: 0.9 },
      { x: 0.53, y: 0.05, w: 0.44, h: 0.42 },
      { x: 0.53, y: 0.53, w: 0.44, h: 0.42 },
    ].map((r) => ({ ...r, ratioWH: (r.w / r.h) * 2 })),
    texts: [],
    slotCount: 3,
    source: 'custom',
  });
  const images: ImageMeta[] = Array.from({ length: 60 }, (_, i) => ({
    id: `img_${i}`,
    path: `/bench/${i}.jpg`,
    name: `${i}.jpg`,
    width: 3000,
    height: 2000,
    ratio: 1.5,
    capturedAt: '',
    thumb: photoPicture(i),
    isBw: false,
  }));
  const spreads: Spread[] = Array.from({ length: SPREADS }, (_, s) => ({
    id: `sp_${s}`,
    templateId: template.id,
    margin: 0.01,
    imageIds: [0, 1, 2].map((k) => images[(s * 3 + k) % images.length].id),
    transforms: {},
    textEdits: {},
    addedTexts: [],
    typos: [],
  }));
  return { images, spreads };
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
// Resolves once the page has drawn a frame with what it holds now.
const drawnFrame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const shown = (p: HTMLImageElement | null) => !!p && p.complete && p.naturalWidth > 0;

// Waits until `count` pictures of the selector have loaded; answers the milliseconds since `start`.
async function allDrawn(area: HTMLElement, selector: string, count: number, start: number): Promise<number> {
  for (;;) {
    const pictures = [...area.querySelectorAll<HTMLImageElement>(selector)];
    if (pictures.length >= count && pictures.every(shown)) {
      await drawnFrame();
      return performance.now() - start;
    }
    await sleep(10);
  }
}

// The grid's first screen: the cards that meet its scrolling view once laid out, a set that
// depends on the layout alone (not on how fast the pictures come). Waits until each of them
// shows its picture; answers how many and the milliseconds since `start`.
async function firstScreenDrawn(area: HTMLElement, start: number) {
  let cards: Element[] = [];
  for (;;) {
    const grid = area.querySelector('.sg-grid');
    cards = [...area.querySelectorAll('.sg-grid .sg-card:not(.sg-add)')];
    if (grid && cards.length >= SPREADS) {
      const view = grid.getBoundingClientRect();
      cards = cards.filter((c) => {
        const r = c.getBoundingClientRect();
        return r.bottom > view.top && r.top < view.bottom && r.right > view.left && r.left < view.right;
      });
      break;
    }
    await sleep(5);
  }
  for (;;) {
    if (cards.every((c) => shown(c.querySelector<HTMLImageElement>('[data-testid=grid-thumb]')))) {
      await drawnFrame();
      return { drawn: cards.length, ms: performance.now() - start };
    }
    await sleep(10);
  }
}

async function mountedFigure(area: HTMLElement, ui: React.ReactNode, selector: string, firstScreen = false) {
  clearSpreadThumbs();
  const root = createRoot(area);
  const start = performance.now();
  root.render(ui);
  const { ms, drawn } = firstScreen
    ? await firstScreenDrawn(area, start)
    : { ms: await allDrawn(area, selector, SPREADS, start), drawn: SPREADS };
  const kb = await commands.pageMemoryKb();
  root.unmount();
  return { ms, kb, drawn };
}

const ROUNDS = 3;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const spreadOf = (values: number[]) =>
  `${median(values).toFixed(2)} (rounds ${values.map((v) => v.toFixed(2)).join(', ')})`;

it('prints the strip and grid figures', async () => {
  const { images, spreads } = benchAlbum();
  // No program behind the page: the display images are the photos' thumbnails.
  const host = installMemoryHost();
  host.handle('get_display_image', ({ path }) => images.find((im) => im.path === path)?.thumb ?? '');
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30', images, spreads });
  bindSpreadThumbs();
  const state = useAlbum.getState();
  const inputs = {
    images,
    bgColor: state.bgColor,
    size: '30x30',
    borderPt: state.settings.borderPt,
    borderColor: state.settings.borderColor,
    width: THUMB_WIDTH,
    singlePage: false,
  };
  // Warm-up: the renderer's code and the photo decodes.
  for (let i = 0; i < 10; i++) await renderThumbnail(spreads[i], inputs);
  const baseKb = await commands.pageMemoryKb();

  const area = document.createElement('div');
  // The anchor: the same thumbnails, one after another, straight from the renderer, each shown
  // as a picture in a plain list as it comes; timed until all are shown in a drawn frame.
  const loop = async (count: number) => {
    const list = document.createElement('div');
    area.append(list);
    const t0 = performance.now();
    const pictures: HTMLImageElement[] = [];
    for (const spread of spreads.slice(0, count)) {
      const picture = new Image(THUMB_WIDTH / 2);
      picture.src = await renderThumbnail(spread, inputs);
      list.append(picture);
      pictures.push(picture);
    }
    while (!pictures.every(shown)) await sleep(10);
    await drawnFrame();
    const ms = performance.now() - t0;
    list.remove();
    return ms;
  };
  Object.assign(area.style, {
    position: 'relative',
    width: '1400px',
    height: '860px',
    overflow: 'hidden',
  });
  document.body.append(area);
  type Figure = { ms: number; kb: number; drawn: number };
  const rounds: {
    strip: Figure;
    grid: Figure;
    anchorMs: number;
    gridAnchorMs: number;
  }[] = [];
  // Rounds alternate which goes first, so that both meet the machine as it drifts.
  for (let round = 0; round < ROUNDS; round++) {
    const views = async () => ({
      strip: await mountedFigure(area, <PagesStrip />, '[data-testid=strip-thumb]'),
      grid: await mountedFigure(area, <AllSpreadsGrid onClose={() => {}} onFullView={() => {}} />, '', true),
    });
    if (round % 2) {
      const v = await views();
      rounds.push({
        ...v,
        anchorMs: await loop(SPREADS),
        gridAnchorMs: await loop(v.grid.drawn),
      });
    } else {
      const anchorMs = await loop(SPREADS);
      const v = await views();
      rounds.push({ ...v, anchorMs, gridAnchorMs: await loop(v.grid.drawn) });
    }
  }
  const mb = (kb: number) => (kb / 1024).toFixed(0);
  const load = await commands.loadAverage();
  const line = (name: string, what: string, pick: (r: (typeof rounds)[number]) => [Figure, number]) => {
    const figures = rounds.map(pick);
    const ms = median(figures.map(([f]) => f.ms));
    const anchor = median(figures.map(([, a]) => a));
    const last = figures[figures.length - 1][0];
    return (
      `album views: ${name} of ${SPREADS} spreads: ${what}: ${last.drawn} thumbnails drawn in ${ms.toFixed(0)} ms, ` +
      `median of ${ROUNDS} rounds (anchor, the same thumbnails rendered in a plain loop: ${anchor.toFixed(0)} ms); ` +
      `ratio ${spreadOf(figures.map(([f, a]) => f.ms / a))}, median of the per-round ratios; ` +
      `page memory ${mb(last.kb)} MB (anchor, the page before the view: ${mb(baseKb)} MB) ratio ${(last.kb / Math.max(1, baseKb)).toFixed(2)}; ` +
      `load average ${load}`
    );
  };
  console.log(line('pages strip', 'every thumbnail', (r) => [r.strip, r.anchorMs]));
  console.log(line('all-spreads grid', 'the cards of its first screen', (r) => [r.grid, r.gridAnchorMs]));
});
