// The spread workspace in WebKitGTK on a spread of 40 layers and 4 plates:
// the time one store change takes to reach the canvas (React commit plus
// Konva draw) against its 8 ms budget, and a scripted 120-step frame drag
// against the 16.7 ms of one frame. Each figure is printed beside an anchor
// measured in the same page: a bare redraw of the same stage. It prints
// figures and asserts nothing: speed is not a test.
import type { ComponentType } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { it, vi } from 'vitest';
import type { ElementRef, Spread } from '../../frontend/album/model';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../frontend/album/store';
import { SpreadWorkspace } from '../../frontend/editor/workspace/SpreadWorkspace';
import { installMemoryHost } from '../../frontend/host/memory';
import { benchLayers, benchPhotos, benchTemplate } from './benchSpread';

// Counts the layer nodes React draws again, to show the per-layer memoisation
// at work: each layer node is wrapped in a counter that keeps its memo
// comparison, so what is drawn again stays what the program draws again.
// Hoisted with the mocks below, which run before this file's imports.
const { counter, counted } = vi.hoisted(() => {
  type AnyComponent = ComponentType<Record<string, unknown>>;
  type Memoised = AnyComponent & { type?: AnyComponent; compare?: (a: object, b: object) => boolean };
  const counter = { renders: 0 };
  function counted<C>(react: typeof import('react'), component: C): C {
    const memoised = component as unknown as Memoised;
    const inner = memoised.type ?? memoised;
    const wrapper = (props: Record<string, unknown>) => {
      counter.renders += 1;
      return react.createElement(inner, props);
    };
    return (memoised.type ? react.memo(wrapper, memoised.compare) : wrapper) as unknown as C;
  }
  return { counter, counted };
});

// A photo frame's node is drawn only when its memoised layer shell is.
vi.mock('../../frontend/editor/nodes/PhotoSlotNode', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../frontend/editor/nodes/PhotoSlotNode')>();
  const react = await import('react');
  return { ...real, PhotoSlotNode: counted(react, real.PhotoSlotNode) };
});
vi.mock('../../frontend/editor/workspace/ContentLayers', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../frontend/editor/workspace/ContentLayers')>();
  const react = await import('react');
  return {
    ...real,
    TemplateTextLayer: counted(react, real.TemplateTextLayer),
    AddedTextLayer: counted(react, real.AddedTextLayer),
    TypoLayer: counted(react, real.TypoLayer),
    ElementLayer: counted(react, real.ElementLayer),
  };
});

// 16 template frames, 8 extra frames, 8 added texts and 8 elements: 40 layers.
function benchAlbum() {
  const template = benchTemplate('bench/plates-16');
  const images = benchPhotos(3000, 320);
  const elements: ElementRef[] = Array.from({ length: 8 }, (_, i) => ({
    id: `el${i}`,
    elementId: 'shape',
    x: 0.05 + i * 0.11,
    y: 0.7,
    w: 0.06,
    ratioWH: 1,
    vector: {
      shape: 'rounded',
      fill: '#ffffff',
      stroke: '#333333',
      strokeFrac: 0.02,
      radiusFrac: 0.2,
    },
  }));
  const spread: Spread = {
    id: 'sp_bench',
    templateId: template.id,
    margin: 0.01,
    imageIds: images.map((im) => im.id),
    transforms: {},
    textEdits: {},
    ...benchLayers(),
    typos: [],
    elements,
  };
  return { images, spread };
}

const nextFrame = () => new Promise<number>((r) => requestAnimationFrame(r));
const quantile = (values: number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (v: number) => v.toFixed(2);

it('prints the workspace figures', async () => {
  const { images, spread } = benchAlbum();
  // No program behind the page: the display images are the photos' thumbnails.
  const host = installMemoryHost();
  host.handle('get_display_image', ({ path }) => images.find((im) => im.path === path)?.thumb ?? '');
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    images,
    spreads: [spread],
    currentIndex: 0,
    spreadSelected: true,
  });
  // The store's own share: the same change with nothing drawing the album.
  const GROUP = 10;
  const storeOnly: number[] = [];
  for (let round = 0; round < 15; round++) {
    const start = performance.now();
    for (let i = 0; i < GROUP; i++) useAlbum.getState().updateElement('el3', { x: 0.38 + (i % 2) * 0.001 });
    storeOnly.push((performance.now() - start) / GROUP);
  }

  const area = document.createElement('div');
  Object.assign(area.style, {
    position: 'relative',
    width: '1400px',
    height: '860px',
  });
  document.body.append(area);
  const root = createRoot(area);
  flushSync(() => root.render(<SpreadWorkspace />));
  for (let i = 0; i < 10; i++) await nextFrame();
  const canvas = area.querySelector('canvas')!;
  const stage = (await import('konva')).default.stages.find((s) => s.container().contains(canvas))!;
  const drawStage = () => stage.getLayers().forEach((layer) => layer.draw());

  // One store change: an element moves a little, then the stage is drawn.
  // The page's clock is coarse (whole milliseconds), so each figure is the
  // mean of a group of ten, and the median of the groups is printed.
  const change: number[] = [];
  const commitOnly: number[] = [];
  const rendersBefore = counter.renders;
  const bare: number[] = [];
  for (let round = 0; round < 15; round++) {
    let start = performance.now();
    for (let i = 0; i < GROUP; i++) {
      flushSync(() => useAlbum.getState().updateElement('el3', { x: 0.38 + (i % 2) * 0.001 }));
      drawStage();
    }
    change.push((performance.now() - start) / GROUP);
    start = performance.now();
    for (let i = 0; i < GROUP; i++) drawStage();
    bare.push((performance.now() - start) / GROUP);
    start = performance.now();
    for (let i = 0; i < GROUP; i++)
      flushSync(() => useAlbum.getState().updateElement('el3', { x: 0.38 + (i % 2) * 0.001 }));
    commitOnly.push((performance.now() - start) / GROUP);
    await nextFrame();
  }

  const rendersPerChange = (counter.renders - rendersBefore) / (15 * GROUP * 2);

  // The page's own frame interval with nothing to do: the anchor of the frame times.
  const idle: number[] = [];
  let tick = await nextFrame();
  for (let i = 0; i < 30; i++) {
    const now = await nextFrame();
    idle.push(now - tick);
    tick = now;
  }

  // A frame dragged in 120 steps, one pointer move per animation frame.
  const box = canvas.getBoundingClientRect();
  const W = box.width;
  const H = box.height;
  // The first extra frame: 2 % from the left, 5 % from the top, 10 % × 20 %.
  const from = { x: box.left + 0.07 * W, y: box.top + 0.15 * H };
  const fire = (type: string, x: number, y: number, target: EventTarget) => {
    const init = {
      clientX: x,
      clientY: y,
      bubbles: true,
      cancelable: true,
      button: 0,
      buttons: type.endsWith('up') ? 0 : 1,
    };
    target.dispatchEvent(
      new PointerEvent(type.replace('mouse', 'pointer'), {
        ...init,
        pointerType: 'mouse',
        pointerId: 1,
        isPrimary: true,
      }),
    );
    target.dispatchEvent(new MouseEvent(type, init));
  };
  const before = useAlbum.getState().spreads[0].slotRects?.[16]?.x;
  fire('mousedown', from.x, from.y, canvas);
  const work: number[] = [];
  const frames: number[] = [];
  let last = await nextFrame();
  for (let step = 1; step <= 120; step++) {
    const x = from.x + step * 2.5;
    const y = from.y + Math.sin(step / 10) * 20;
    const start = performance.now();
    fire('mousemove', x, y, window);
    drawStage();
    work.push(performance.now() - start);
    const now = await nextFrame();
    frames.push(now - last);
    last = now;
  }
  fire('mouseup', from.x + 300, from.y, window);
  await nextFrame();
  const after = useAlbum.getState().spreads[0].slotRects?.[16]?.x;

  console.log(
    `workspace store change (40 layers, 4 plates, React commit + Konva draw): median ${ms(quantile(change, 0.5))} ms ` +
      `(budget 8 ms; anchors: bare redraw of the same stage ${ms(quantile(bare, 0.5))} ms, the store action alone ${ms(quantile(storeOnly, 0.5))} ms, store action and React commit without the draw ${ms(quantile(commitOnly, 0.5))} ms); ` +
      `layer nodes drawn again per change: ${rendersPerChange.toFixed(1)} of 40; ratio to budget ${(quantile(change, 0.5) / 8).toFixed(2)}`,
  );
  console.log(
    `workspace frame drag, 120 steps: work per step p50 ${ms(quantile(work, 0.5))} ms, p95 ${ms(quantile(work, 0.95))} ms; ` +
      `frame times p50 ${ms(quantile(frames, 0.5))} ms, p95 ${ms(quantile(frames, 0.95))} ms ` +
      `(budget 16.7 ms; anchors: idle frame interval p50 ${ms(quantile(idle, 0.5))} ms, p95 ${ms(quantile(idle, 0.95))} ms, ` +
      `bare redraw ${ms(quantile(bare, 0.5))} ms); the frame moved: ${before !== after ? 'yes' : 'no'}`,
  );
  root.unmount();
});
