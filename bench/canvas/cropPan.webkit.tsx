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
import type { ImageMeta, Spread } from '../../frontend/album/model';
import { useProject } from '../../frontend/album/project';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../frontend/album/store';
import { MainScreen } from '../../frontend/app/MainScreen';
import { installMemoryHost } from '../../frontend/host/memory';
import { registerLibraryTemplate, type Template } from '../../frontend/templates';

function platePicture(colour: string, alpha: number): string {
  const canvas = document.createElement('canvas');
  canvas.width = 800;
  canvas.height = 400;
  const ctx = canvas.getContext('2d')!;
  ctx.globalAlpha = alpha;
  ctx.fillStyle = colour;
  for (let i = 0; i < 40; i++) ctx.fillRect((i * 37) % 760, (i * 53) % 360, 40, 40);
  return canvas.toDataURL('image/png');
}

function photoPicture(i: number): string {
  const canvas = document.createElement('canvas');
  canvas.width = 960;
  canvas.height = 640;
  const ctx = canvas.getContext('2d')!;
  const g = ctx.createLinearGradient(0, 0, 960, 640);
  g.addColorStop(0, `hsl(${(i * 47) % 360} 60% 50%)`);
  g.addColorStop(1, `hsl(${(i * 47 + 120) % 360} 60% 40%)`);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, 960, 640);
  return canvas.toDataURL('image/jpeg', 0.8);
}

const SPREADS = 40;
const STEPS = 40;
const ROUNDS = 4;

// 16 template frames, 8 extra frames, 8 added texts: 32 layers and 4 plates,
// on the first of 40 spreads.
function benchAlbum() {
  const template: Template = registerLibraryTemplate({
    id: 'bench/crop-16',
    size: '30x30',
    name: 'Bench',
    ratioWH: 2,
    slots: Array.from({ length: 16 }, (_, i) => ({
      x: (i % 8) / 8,
      y: Math.floor(i / 8) / 2,
      w: 1 / 8,
      h: 1 / 2,
      ratioWH: 0.5,
    })),
    texts: [],
    slotCount: 16,
    bg: platePicture('#c0a080', 1),
    fg: platePicture('#203040', 0.5),
    textBg: platePicture('#806040', 0.4),
    textFg: platePicture('#102030', 0.3),
    source: 'custom',
  });
  const images: ImageMeta[] = Array.from({ length: 24 }, (_, i) => ({
    id: `img_${i}`,
    path: `/bench/${i}.jpg`,
    name: `${i}.jpg`,
    width: 6000,
    height: 4000,
    ratio: 1.5,
    capturedAt: '',
    thumb: photoPicture(i),
    isBw: false,
  }));
  const slotRects: Spread['slotRects'] = {};
  for (let i = 16; i < 24; i++) slotRects[i] = { x: 0.02 + (i - 16) * 0.12, y: 0.05, w: 0.1, h: 0.2 };
  const spread = (s: number): Spread => ({
    id: `sp_${s}`,
    templateId: template.id,
    margin: 0.01,
    imageIds: images.map((im) => im.id),
    transforms: {},
    textEdits: {},
    slotRects,
    addedTexts: Array.from({ length: 8 }, (_, i) => ({
      id: `tx${i}`,
      content: `Dòng chữ ${i + 1}`,
      font: '',
      color: '#222222',
      sizeFrac: 0.04,
      align: 'center',
      valign: 'top',
      tracking: 0,
      lineHeight: 1.12,
      caps: 'none',
      opacity: 1,
      boxW: 0.2,
      rotDeg: 0,
      scaleX: 1,
      scaleY: 1,
      x: 0.05 + (i % 4) * 0.22,
      y: 0.4 + Math.floor(i / 4) * 0.1,
    })),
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
