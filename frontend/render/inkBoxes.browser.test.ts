import { describe, expect, it } from 'vitest';
import { darkInkBox, imageRegionStats, plateTextInks } from './inkBoxes';

// A 400 x 200 plate: `ground` everywhere (or transparent), a `ink` bar where a text is drawn.
function plate(ground: string | null, ink: string, bar = { x: 100, y: 80, w: 120, h: 20 }): string {
  const canvas = document.createElement('canvas');
  canvas.width = 400;
  canvas.height = 200;
  const ctx = canvas.getContext('2d')!;
  if (ground) {
    ctx.fillStyle = ground;
    ctx.fillRect(0, 0, 400, 200);
  }
  ctx.fillStyle = ink;
  ctx.fillRect(bar.x, bar.y, bar.w, bar.h);
  return canvas.toDataURL('image/png');
}

// The text's box on the plate is looser than its ink: 80..240 x 70..110 in pixels.
const box = [0.2, 0.35, 0.4, 0.2] as const;
const inkBox = { x: 100 / 400, y: 80 / 200, w: 120 / 400, h: 20 / 200 };

describe('ink of a text baked into a plate', () => {
  it('finds the opaque ink on a transparent plate, with no cover colour around it', async () => {
    const stats = await imageRegionStats(plate(null, '#ff0000'), ...box);
    expect(stats?.box).toEqual(inkBox);
    expect(stats?.cover).toBeUndefined();
  });

  it('gives the colour around the ink when the plate is opaque there', async () => {
    const stats = await imageRegionStats(plate('#203040', '#ffffff'), ...box);
    expect(stats?.cover).toBe('#203040');
  });

  it('finds the dark ink on an opaque light plate', async () => {
    expect(await darkInkBox(plate('#f0f0f0', '#101010'), ...box)).toEqual(inkBox);
  });

  it.each([
    ['no opaque pixel near the text', () => imageRegionStats(plate(null, 'rgba(0,0,0,0)'), ...box)],
    ['no dark pixel near the text', () => darkInkBox(plate('#ffffff', '#e0e0e0'), ...box)],
    ['a plate that does not load', () => darkInkBox('data:image/png;base64,AAAA', ...box)],
  ])('answers null for %s', async (_, measure) => {
    expect(await measure()).toBeNull();
  });

  it('measures each text of a template on its foreground and background plates', async () => {
    const text = { x: box[0], y: box[1], w: box[2], h: box[3] };
    const far = { x: 0.9, y: 0.9, w: 0.05, h: 0.05 };
    const inks = await plateTextInks({
      id: 't',
      bg: plate('#ffffff', '#000000'),
      fg: plate(null, '#00ff00'),
      texts: [text, far],
    });
    expect(inks.bg).toEqual([inkBox, undefined]);
    expect(inks.fg.map((f) => f?.box)).toEqual([inkBox, undefined]);
  });
});
