import type { TextSnapshot } from '../../album/clipboard';
import type { Spread } from '../../album/model';
import { textPlateOf } from '../../album/templateTexts';
import type { TemplateGeometry } from '../../album/templateTypes';
import { canvasPicture } from '../../shared/canvasPicture';

export type { TextSnapshot };

/** @internal Read by tests. */
export function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = canvasPicture();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('image load failed'));
    img.src = url;
  });
}

// A template text as a picture: its baked image when it has one, else the
// part of its plate around it cut out as PNG. Never throws; none when the
// picture cannot be had.
export async function templateTextAsImage(
  template: TemplateGeometry,
  spread: Pick<Spread, 'textEdits'>,
  textIndex: number,
): Promise<TextSnapshot | undefined> {
  const text = template.texts?.[textIndex];
  if (!text) return undefined;
  const edit = spread.textEdits?.[textIndex];
  const dx = edit?.dx ?? 0;
  const dy = edit?.dy ?? 0;
  try {
    if (text.imgSrc && text.img) {
      const baked = await loadImage(text.imgSrc).catch(() => undefined);
      if (baked) {
        const ratioWH =
          baked.naturalWidth > 0 && baked.naturalHeight > 0 ? baked.naturalWidth / baked.naturalHeight : 1;
        return { dataUrl: text.imgSrc, ratioWH, x: text.img.x + dx, y: text.img.y + dy, w: text.img.w };
      }
    }
    const plateUrl = textPlateOf(template, text) ?? template.bg;
    if (!plateUrl) return undefined;
    const plate = await loadImage(plateUrl);
    const W = plate.naturalWidth;
    const H = plate.naturalHeight;
    if (!(W > 0) || !(H > 0)) return undefined;
    const left = Math.max(0, text.x - 0.08 * text.w);
    const top = Math.max(0, text.y - 0.08 * text.h);
    const right = Math.min(1, text.x + 1.08 * text.w);
    const bottom = Math.min(1, text.y + 1.08 * text.h);
    const cw = Math.max(1, Math.round((right - left) * W));
    const ch = Math.max(1, Math.round((bottom - top) * H));
    const canvas = document.createElement('canvas');
    canvas.width = cw;
    canvas.height = ch;
    const ctx = canvas.getContext('2d');
    if (!ctx) return undefined;
    ctx.drawImage(plate, Math.round(left * W), Math.round(top * H), cw, ch, 0, 0, cw, ch);
    // A tainted plate throws here.
    const dataUrl = canvas.toDataURL('image/png');
    return { dataUrl, ratioWH: cw / ch, x: left + dx, y: top + dy, w: right - left };
  } catch {
    return undefined;
  }
}
