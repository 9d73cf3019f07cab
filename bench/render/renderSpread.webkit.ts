// Renders a 30x30 spread (two pages, 7087 x 3543 pixels at 300 dpi) with 12
// photos, template texts, added texts (plain, rich and arc) in WebKitGTK the
// way the export does, and prints the time beside the anchor measured in the
// same page: a bare Konva stage of the same size drawing the same photos in
// the same rectangles and encoding them the same way. The ratio is what the
// renderer's own work costs on top of drawing and encoding. It prints figures
// and asserts nothing: speed is not a test.
import { describe, it } from 'vitest';
import Konva from 'konva';
import type { AddedText, Spread } from '../../frontend/album/model';
import type { ImageMeta } from '../../frontend/shared/records';
import { installMemoryHost } from '../../frontend/host/memory';
import { renderSpread } from '../../frontend/render/renderSpread';
import { slotPx, spreadGeometry } from '../../frontend/render/workspaceGeometry';
import { BLANK_TEMPLATE, registerLibraryTemplate, type Template } from '../../frontend/templates';

const SIZE = '30x30';
const DPI = 300;
const QUALITY = 92;
const RUNS = 3;

// A photo as the export image command would hand it: a JPEG about the size the print asks for.
function photoUri(i: number, w: number, h: number): string {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d')!;
  const g = ctx.createLinearGradient(0, 0, w, h);
  g.addColorStop(0, `hsl(${(i * 47) % 360} 60% 50%)`);
  g.addColorStop(1, `hsl(${(i * 47 + 120) % 360} 60% 40%)`);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, w, h);
  for (let k = 0; k < 200; k++) {
    ctx.fillStyle = `hsl(${(k * 31 + i * 7) % 360} 50% ${30 + (k % 40)}%)`;
    ctx.fillRect((k * 137) % w, (k * 71) % h, w / 20, h / 20);
  }
  const uri = canvas.toDataURL('image/jpeg', 0.9);
  canvas.width = 0;
  return uri;
}

// 12 frames in a 6 x 2 grid and three template texts.
const template: Template = registerLibraryTemplate({
  ...BLANK_TEMPLATE,
  id: 'bench/render-12',
  size: SIZE,
  name: 'Bench',
  ratioWH: 2,
  slots: Array.from({ length: 12 }, (_, i) => ({
    x: (i % 6) / 6,
    y: Math.floor(i / 6) / 2,
    w: 1 / 6,
    h: 1 / 2,
    ratioWH: 1 / 1.5,
  })),
  slotCount: 12,
  texts: [
    {
      x: 0.05,
      y: 0.02,
      w: 0.4,
      h: 0.06,
      content: 'Our summer',
      color: '#ffffff',
    },
    {
      x: 0.55,
      y: 0.02,
      w: 0.4,
      h: 0.06,
      content: 'Two lines\nof words',
      color: '#ffffff',
      fontSizeFrac: 0.025,
    },
    {
      x: 0.3,
      y: 0.9,
      w: 0.4,
      h: 0.06,
      content: 'Kalemo Folio',
      color: '#202020',
    },
  ],
});

const added = (id: string, fields: Partial<AddedText>): AddedText => ({
  id,
  content: 'Added words',
  font: '',
  color: '#ffffff',
  sizeFrac: 0.04,
  align: 'center',
  valign: 'top',
  tracking: 0,
  lineHeight: 1.12,
  caps: 'none',
  opacity: 1,
  rotDeg: 0,
  scaleX: 1,
  scaleY: 1,
  x: 0.1,
  y: 0.4,
  ...fields,
});

const images: ImageMeta[] = Array.from(
  { length: 12 },
  (_, i) =>
    ({
      id: `p${i}`,
      path: `/shoot/IMG_${i}.jpg`,
      name: `IMG_${i}.jpg`,
      width: 2400,
      height: 3600,
      ratio: 2 / 3,
      capturedAt: '',
      thumb: '',
    }) as ImageMeta,
);

const spread: Spread = {
  id: 'bench',
  templateId: template.id,
  margin: 0.01,
  imageIds: images.map((m) => m.id),
  transforms: {},
  textEdits: { 1: { color: '#ffe0a0', sizeScale: 1.2 } },
  addedTexts: [
    added('plain', {}),
    added('rich', {
      x: 0.55,
      content: 'Red and blue',
      runs: [
        { text: 'Red and ', color: '#ff8080' },
        { text: 'blue', color: '#80a0ff', sizeFrac: 0.06 },
      ],
    }),
    added('arc', {
      x: 0.3,
      y: 0.6,
      boxW: 0.4,
      content: 'Along an arc',
      warp: { style: 'arc', bend: 50 },
    }),
  ],
  typos: [],
};

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

describe('spread renderer', () => {
  it('prints its time beside a bare stage of the same photos', async () => {
    installMemoryHost();
    Konva.pixelRatio = 1;
    const uris = new Map(images.map((m, i) => [m.path, photoUri(i, 2400, 3600)]));
    const source = async (path: string) => uris.get(path)!;

    const renderOnce = async () => {
      const t0 = performance.now();
      const out = await renderSpread({
        spread,
        template,
        images,
        bgColor: '#ffffff',
        dpi: DPI,
        quality: QUALITY,
        size: SIZE,
        imageSource: source,
        strict: true,
      });
      return { ms: performance.now() - t0, W: out.w, H: out.h };
    };

    // The anchor: the same stage, the same photos decoded and drawn cover-fitted in the same boxes, one JPEG.
    const anchorOnce = async (W: number, H: number) => {
      const geometry = spreadGeometry(spread, template, SIZE, { W, H }, 0);
      const t0 = performance.now();
      const photos = await Promise.all(
        images.map(async (m) => {
          const image = new Image();
          image.src = await source(m.path);
          await image.decode();
          return image;
        }),
      );
      const holder = document.createElement('div');
      holder.style.display = 'none';
      document.body.append(holder);
      const stage = new Konva.Stage({ container: holder, width: W, height: H });
      const layer = new Konva.Layer({ listening: false });
      stage.add(layer);
      layer.add(new Konva.Rect({ width: W, height: H, fill: '#ffffff' }));
      photos.forEach((image, i) => {
        const px = slotPx(geometry, geometry.slots[i]!, geometry.hero === i);
        const k = Math.max(px.w / image.naturalWidth, px.h / image.naturalHeight);
        const group = new Konva.Group({ clipX: px.x, clipY: px.y, clipWidth: px.w, clipHeight: px.h });
        group.add(
          new Konva.Image({
            image,
            x: px.x + (px.w - image.naturalWidth * k) / 2,
            y: px.y + (px.h - image.naturalHeight * k) / 2,
            width: image.naturalWidth * k,
            height: image.naturalHeight * k,
          }),
        );
        layer.add(group);
      });
      stage.toDataURL({ mimeType: 'image/jpeg', quality: QUALITY / 100, pixelRatio: 1 });
      stage.destroy();
      holder.remove();
      return performance.now() - t0;
    };

    // Taken in turns, so both find the photos decoded (or not) alike and share the machine's load alike.
    const renderTimes: number[] = [];
    const anchorTimes: number[] = [];
    let size = { W: 0, H: 0 };
    for (let run = 0; run < RUNS; run++) {
      const r = await renderOnce();
      renderTimes.push(r.ms);
      size = r;
      anchorTimes.push(await anchorOnce(r.W, r.H));
    }

    const r = median(renderTimes);
    const a = median(anchorTimes);
    console.log(
      `spread render: 30x30 at ${DPI} dpi (${size.W} x ${size.H} px), 12 photos of 2400 x 3600, 3 template and 3 added texts: ` +
        `${r.toFixed(0)} ms (anchor, bare Konva stage drawing and encoding the same photos: ${a.toFixed(0)} ms) ` +
        `ratio ${(r / a).toFixed(2)}; median of ${RUNS} runs each, taken in turns`,
    );
  });
});
