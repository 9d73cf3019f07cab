// Panning a photo in its frame in crop mode, in WebKitGTK, on the editor's
// main screen (workspace, pages strip, panels) over a spread of 40 layers and
// 4 plates: one pointer move per animation frame, and the time between frames.
// The anchor, in the same page and in alternating rounds: a bare Konva stage
// of the same size with the same photo clipped in a frame of the same place,
// whose pointer moves shift the photo and draw the layer. It prints figures
// and asserts nothing: speed is not a test.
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

// A pan of STEPS pointer moves, one per frame: the frame intervals.
async function pan(canvas: HTMLCanvasElement, from: { x: number; y: number }, sign: number) {
  fire('mousedown', from.x, from.y, canvas);
  const frames: number[] = [];
  let last = await nextFrame();
  for (let step = 1; step <= STEPS; step++) {
    fire('mousemove', from.x + sign * step, from.y + Math.sin(step / 8) * 3, window);
    const now = await nextFrame();
    frames.push(now - last);
    last = now;
  }
  fire('mouseup', from.x + sign * STEPS, from.y, window);
  await nextFrame();
  return frames;
}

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

  // The anchor: a bare stage of the same size, the same photo clipped in the same frame.
  const bareHost = document.createElement('div');
  Object.assign(bareHost.style, {
    position: 'fixed',
    left: '0px',
    top: '0px',
    width: `${box.width}px`,
  });
  document.body.append(bareHost);
  const stage = new Konva.Stage({
    container: bareHost,
    width: box.width,
    height: box.height,
  });
  const layer = new Konva.Layer();
  stage.add(layer);
  const picture = new Image();
  picture.src = images[0].thumb;
  await picture.decode();
  const fw = box.width / 8;
  const fh = box.height / 2;
  const clip = new Konva.Group({
    clipX: 0,
    clipY: 0,
    clipWidth: fw,
    clipHeight: fh,
  });
  const photo = new Konva.Image({
    image: picture,
    x: 0,
    y: 0,
    width: fh * 1.5,
    height: fh,
  });
  clip.add(photo);
  layer.add(clip);
  layer.draw();
  let pressX: number | null = null;
  let startX = 0;
  bareHost.addEventListener('mousedown', (e) => {
    pressX = e.clientX;
    startX = photo.x();
  });
  window.addEventListener('mousemove', (e) => {
    if (pressX === null) return;
    photo.x(Math.min(0, Math.max(fw - photo.width(), startX + e.clientX - pressX)));
    layer.batchDraw();
  });
  window.addEventListener('mouseup', () => (pressX = null));
  const bareCanvas = bareHost.querySelector('canvas')!;
  const bareBox = bareCanvas.getBoundingClientRect();
  const bareFrom = { x: bareBox.left + fw / 2, y: bareBox.top + fh / 2 };

  // Every round ends where it began, so the moves are told by the album's writes.
  let writes = 0;
  let panX = useAlbum.getState().spreads[0].transforms[0]?.panX;
  useAlbum.subscribe((s) => {
    const now = s.spreads[0].transforms[0]?.panX;
    if (now !== panX) writes += 1;
    panX = now;
  });
  const workspace: number[] = [];
  const bare: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const sign = round % 2 ? 1 : -1;
    workspace.push(...(await pan(canvas, from, sign)));
    bare.push(...(await pan(bareCanvas, bareFrom, sign)));
    console.log(`crop pan round ${round}: workspace ${ms(median(workspace))} ms, bare ${ms(median(bare))} ms`);
  }
  const w = median(workspace);
  const b = median(bare);
  console.log(
    `crop pan (main screen, 40 spreads, 32 layers and 4 plates on the spread; ${ROUNDS} rounds of ${STEPS} moves, one per frame): ` +
      `frame time median ${ms(w)} ms (anchor, a bare Konva stage panning the same photo: ${ms(b)} ms) ratio ${(w / b).toFixed(2)} (target 1.3); ` +
      `album writes of the photo's placement: ${writes} over ${ROUNDS} pans`,
  );
  root.unmount();
  stage.destroy();
}, 400_000);
