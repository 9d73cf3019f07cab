// The workspace drawing bad input in WebKitGTK: a spread whose template is
// gone draws its frames on the blank template, a photo whose record has no
// size is drawn from its picture all the same, and a stored zoom out of every
// range still draws a stage.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ImageMeta } from '../../shared/records';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { installMemoryHost } from '../../host/memory';
import { SpreadWorkspace } from './SpreadWorkspace';
import { testRoot } from '../../shared/testRoot';

const view = testRoot();
let area: HTMLDivElement | null = null;
afterEach(() => area?.remove());

// A red picture, handed out as every display image.
function redPicture(): string {
  const canvas = document.createElement('canvas');
  canvas.width = 60;
  canvas.height = 40;
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = '#ff0000';
  ctx.fillRect(0, 0, 60, 40);
  return canvas.toDataURL('image/png');
}

const photo = (id: string, width: number, height: number): ImageMeta => ({
  id,
  path: `/p/${id}.png`,
  name: `${id}.png`,
  width,
  height,
  ratio: height > 0 ? width / height : 0,
  capturedAt: '',
  thumb: '',
  isBw: false,
});

async function show(viewZoom: number) {
  const host = installMemoryHost();
  const picture = redPicture();
  host.handle('get_display_image', () => picture);
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    images: [photo('good', 300, 200), photo('flat', 0, 0)],
    spreads: [
      testSpread('a', {
        templateId: 'gone/for/good',
        imageIds: ['good', 'flat'],
        slotRects: { 0: { x: 0, y: 0, w: 0.5, h: 1 }, 1: { x: 0.5, y: 0, w: 0.5, h: 1 } },
      }),
    ],
    viewZoom,
  });
  area = document.createElement('div');
  area.style.cssText = 'position: relative; width: 856px; height: 596px';
  document.body.append(area);
  await view.render(<SpreadWorkspace />);
  area.append(view.container);
  view.container.style.cssText = 'position: absolute; inset: 0';
}

const pixel = (fx: number, fy: number) => {
  const canvas = document.querySelector('.stage-host canvas') as HTMLCanvasElement;
  const d = canvas
    .getContext('2d')!
    .getImageData(Math.round(fx * canvas.width), Math.round(fy * canvas.height), 1, 1).data;
  return [d[0], d[1], d[2]];
};

describe('the workspace on bad input', () => {
  it('draws the photos of frames on the missing template, one of no size recorded among them', async () => {
    await show(1);
    // The pictures load asynchronously; a photo is assigned, so no empty numbered frame.
    await vi.waitFor(
      () => {
        expect(pixel(0.25, 0.5)).toEqual([255, 0, 0]);
        expect(pixel(0.75, 0.5)).toEqual([255, 0, 0]);
      },
      { timeout: 3000, interval: 20 },
    );
  });

  it.each([Number.NaN, 0, -3, 1e9])('draws a stage at a stored zoom of %d', async (zoom) => {
    await show(zoom);
    const host = document.querySelector('.stage-host') as HTMLElement;
    const w = host.getBoundingClientRect().width;
    expect(Number.isFinite(w) && w > 0).toBe(true);
    expect(w).toBeLessThanOrEqual(800 * 6);
  });
});
