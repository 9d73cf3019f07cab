// The spread the canvas benchmarks draw: a template of 16 frames in two rows
// of eight with four plates, 24 photos (8 of them in extra frames over the
// top row) and 8 added texts. Each benchmark adds what it needs on top.
import type { AddedText, Spread } from '../../frontend/album/model';
import type { ImageMeta } from '../../frontend/shared/records';
import { registerLibraryTemplate, type Template } from '../../frontend/templates';

// A plate: a small picture drawn over the whole template area.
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

function photoPicture(i: number, width: number, height: number): string {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d')!;
  const g = ctx.createLinearGradient(0, 0, width, height);
  g.addColorStop(0, `hsl(${(i * 47) % 360} 60% 50%)`);
  g.addColorStop(1, `hsl(${(i * 47 + 120) % 360} 60% 40%)`);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, width, height);
  return canvas.toDataURL('image/jpeg', 0.8);
}

// The template, registered in the library under the given id.
export function benchTemplate(id: string): Template {
  return registerLibraryTemplate({
    id,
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
}

// 24 photos of 3:2 whose pictures (the thumbnails, standing in for display
// images) are `pictureWidth` pixels wide; the records give `recordWidth`.
export function benchPhotos(recordWidth: number, pictureWidth: number): ImageMeta[] {
  const pictureHeight = Math.round(pictureWidth / 1.5);
  return Array.from({ length: 24 }, (_, i) => ({
    id: `img_${i}`,
    path: `/bench/${i}.jpg`,
    name: `${i}.jpg`,
    width: recordWidth,
    height: recordWidth / 1.5,
    ratio: 1.5,
    capturedAt: '',
    thumb: photoPicture(i, pictureWidth, pictureHeight),
    isBw: false,
  }));
}

// The spread's own layers over the template: frames 16 to 23 along the top,
// and two rows of four texts across the middle.
export function benchLayers(): Pick<Spread, 'slotRects' | 'addedTexts'> {
  const slotRects: Spread['slotRects'] = {};
  for (let i = 16; i < 24; i++) slotRects[i] = { x: 0.02 + (i - 16) * 0.12, y: 0.05, w: 0.1, h: 0.2 };
  const addedTexts: AddedText[] = Array.from({ length: 8 }, (_, i) => ({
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
  }));
  return { slotRects, addedTexts };
}
