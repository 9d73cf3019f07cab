// Panning a photo in its frame in crop mode, in WebKitGTK, on the editor's
// main screen (workspace, pages strip, panels) over a spread of 32 layers and
// 4 plates: one pointer move per animation frame; the time between frames and
// the time from each move to the end of the frame that draws it (which, unlike
// the interval, does not stop at the display's rate).
// The anchor, in the same page and in alternating rounds: a bare Konva stage of
// the same size holding a copy of the workspace's own content layer (the same
// plates, photos and texts), whose pointer moves shift the copied photo and draw
// the layer. Ratios are the median of the per-round ratios, with their spread.
// The same gesture with the window system's pointer in the real window is in
// bench/gestures. It prints figures and asserts nothing: speed is not a test.
import { it } from 'vitest';
import Konva from 'konva';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { Spread } from '../../frontend/album/model';
import { useProject } from '../../frontend/album/project';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../frontend/album/store';
import { MainScreen } from '../../frontend/app/MainScreen';
import { installMemoryHost } from '../../frontend/host/memory';
import { benchLayers, benchPhotos, benchTemplate } from './benchSpread';

const SPREADS = 40;
const STEPS = 40;
const ROUNDS = 4;

// The shared spread (32 layers and 4 plates) on the first of 40 spreads, and the same on the others.
function benchAlbum() {
  const template = benchTemplate('bench/crop-16');
  const images = benchPhotos(6000, 960);
  const spread = (s: number): Spread => ({
    id: `sp_${s}`,
    templateId: template.id,
    margin: 0.01,
    imageIds: images.map((im) => im.id),
    transforms: {},
    textEdits: {},
    ...benchLayers(),
    typos: [],
  });
  return {
    images,
    spreads: Array.from({ length: SPREADS }, (_, s) => spread(s)),
  };
}

const nextFrame = () => new Promise<number>((r) => requestAnimationFrame(r));
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (v: number) => v.toFixed(1);

function fire(type: string, x: number, y: number, target: EventTarget) {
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
}

// The end of the next frame: a message posted from its animation-frame callback is handled
// once the page has laid it out and drawn it.
const frameDrawn = () =>
  new Promise<number>((r) =>
    requestAnimationFrame(() => {
      const c = new MessageChannel();
      c.port1.onmessage = () => r(performance.now());
      c.port2.postMessage(0);
    }),
  );

// A pan of STEPS pointer moves, one per frame: the frame intervals, and the time from each
// move to the end of the frame that draws it.
async function pan(canvas: HTMLCanvasElement, from: { x: number; y: number }, sign: number) {
  fire('mousedown', from.x, from.y, canvas);
  const frames: number[] = [];
  const drawn: number[] = [];
  let last = await nextFrame();
  for (let step = 1; step <= STEPS; step++) {
    const moved = performance.now();
    fire('mousemove', from.x + sign * step, from.y + Math.sin(step / 8) * 3, window);
    drawn.push((await frameDrawn()) - moved);
    const now = await nextFrame();
    frames.push(now - last);
    last = now;
  }
  fire('mouseup', from.x + sign * STEPS, from.y, window);
  await nextFrame();
  return { frames, drawn };
}

const quantile = (values: number[], q: number) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.round(q * (values.length - 1)))];

it('prints the crop pan figures', async () => {
  const { images, spreads } = benchAlbum();
  const host = installMemoryHost();
  host.handle('get_display_image', ({ path }) => images.find((im) => im.path === path)?.thumb ?? '');
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    images,
    spreads,
    currentIndex: 0,
    selectedSlot: 0,
    cropSlot: 0,
  });
  useProject.getState().openProject('/bench/crop.album', 'crop');

  const area = document.createElement('div');
  Object.assign(area.style, {
    position: 'relative',
    width: '1600px',
    height: '960px',
  });
  document.body.append(area);
  const root = createRoot(area);
  flushSync(() => root.render(<MainScreen runMenuCommand={() => {}} />));
  for (let i = 0; i < 30; i++) await nextFrame();
  const host$ = area.querySelector<HTMLElement>('[data-testid="spread-sheet"]')!;
  const canvas = host$.querySelector('canvas')!;
  const box = canvas.getBoundingClientRect();
  // The first frame: the left eighth of the top half.
  const from = { x: box.left + box.width / 16, y: box.top + box.height / 4 };

  // The anchor: a bare stage of the same size holding a copy of the workspace's content layer,
  // without its listeners (they are the editor's).
  const bareHost = document.createElement('div');
  Object.assign(bareHost.style, {
    position: 'fixed',
    left: '0px',
    top: '0px',
    width: `${box.width}px`,
    height: `${box.height}px`,
    zIndex: '100000',
  });
  document.body.append(bareHost);
  const stage = new Konva.Stage({
    container: bareHost,
    width: box.width,
    height: box.height,
  });
  const editorStage = Konva.stages.find((st) => st.container().closest('[data-testid="spread-sheet"]'))!;
  const layer = editorStage.getLayers()[0].clone() as Konva.Layer;
  for (const node of [layer, ...layer.find('*')]) {
    (node as unknown as { eventListeners: object }).eventListeners = {};
    node.listening(false);
  }
  stage.add(layer);
  const photo = layer
    .findOne<Konva.Group>('.zw-s0')!
    .find('Image')
    .find((n) => (n as Konva.Image).image() instanceof HTMLImageElement)!;
  layer.draw();
  const fw = box.width / 8;
  let pressX: number | null = null;
  let startX = 0;
  bareHost.addEventListener('mousedown', (e) => {
    pressX = e.clientX;
    startX = photo.x();
  });
  window.addEventListener('mousemove', (e) => {
    if (pressX === null) return;
    photo.x(startX + e.clientX - pressX);
    layer.batchDraw();
  });
  window.addEventListener('mouseup', () => {
    if (pressX !== null) photo.x(startX);
    pressX = null;
  });
  const bareCanvas = bareHost.querySelector('canvas')!;
  const bareBox = bareCanvas.getBoundingClientRect();
  const bareFrom = {
    x: bareBox.left + fw / 2,
    y: bareBox.top + box.height / 4,
  };

  // Every round ends where it began, so the moves are told by the album's writes.
  let writes = 0;
  let panX = useAlbum.getState().spreads[0].transforms[0]?.panX;
  useAlbum.subscribe((s) => {
    const now = s.spreads[0].transforms[0]?.panX;
    if (now !== panX) writes += 1;
    panX = now;
  });
  type Pan = Awaited<ReturnType<typeof pan>>;
  const rounds: { workspace: Pan; bare: Pan }[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const sign = round % 2 ? 1 : -1;
    // Alternating which goes first, so both meet the machine as it drifts.
    const first = round % 2 ? 'bare' : 'workspace';
    const runs: Partial<Record<'workspace' | 'bare', Pan>> = {};
    for (const who of first === 'bare' ? (['bare', 'workspace'] as const) : (['workspace', 'bare'] as const)) {
      bareHost.style.display = who === 'bare' ? 'block' : 'none';
      runs[who] = who === 'bare' ? await pan(bareCanvas, bareFrom, sign) : await pan(canvas, from, sign);
    }
    bareHost.style.display = 'none';
    rounds.push(runs as { workspace: Pan; bare: Pan });
  }
  const figure = (what: 'frames' | 'drawn', q: number) => {
    const w = rounds.map((r) => quantile(r.workspace[what], q));
    const b = rounds.map((r) => quantile(r.bare[what], q));
    const ratios = w.map((v, i) => v / b[i]);
    return (
      `${ms(median(w))} ms (anchor ${ms(median(b))} ms) ratio ${median(ratios).toFixed(2)} ` +
      `(rounds ${ratios.map((v) => v.toFixed(2)).join(', ')})`
    );
  };
  console.log(
    `crop pan (main screen, 40 spreads, 32 layers and 4 plates on the spread; ${ROUNDS} rounds of ${STEPS} moves, one per frame; ` +
      `anchor: a bare Konva stage with a copy of the same content layer): ` +
      `frame interval p50 ${figure('frames', 0.5)}, p95 ${figure('frames', 0.95)}; ` +
      `move to drawn frame p50 ${figure('drawn', 0.5)}, p95 ${figure('drawn', 0.95)}; ` +
      `album writes of the photo's placement: ${writes} over ${ROUNDS} pans`,
  );
  root.unmount();
  stage.destroy();
}, 400_000);
