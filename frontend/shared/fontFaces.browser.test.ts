// Faces registered from data URIs as the font commands answer them, in the
// engine the program ships with: a text in a registered name must measure in
// that face, not in the fallback.
import { beforeAll, describe, expect, it } from 'vitest';
import { khoFontLoaded, registerFontAliases, registerKhoFont, registeredFacesOf } from './fontFaces';

const regularUrl = new URL('../app/fonts/DejaVuSansCondensed.ttf', import.meta.url).href;
const boldUrl = new URL('../app/fonts/DejaVuSansCondensed-Bold.ttf', import.meta.url).href;
const TEXT = 'Kỷ niệm ngày cưới của chúng mình';

async function dataUriOf(url: string): Promise<string> {
  const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return `data:font/ttf;base64,${btoa(binary)}`;
}

function widthIn(family: string): number {
  const ctx = document.createElement('canvas').getContext('2d')!;
  ctx.font = `40px "${family}", monospace`;
  return ctx.measureText(TEXT).width;
}

let regular = '';
let bold = '';
beforeAll(async () => {
  [regular, bold] = await Promise.all([dataUriOf(regularUrl), dataUriOf(boldUrl)]);
});

describe('registered font faces', () => {
  it('measure a text in the registered face under each of its names', async () => {
    const fallback = widthIn('Kalemo Probe Sans');
    await registerFontAliases(regular, ['Kalemo Probe Sans', 'KalemoProbe-Regular']);
    expect(document.fonts.check('40px "Kalemo Probe Sans"')).toBe(true);
    const width = widthIn('Kalemo Probe Sans');
    expect(width).not.toBe(fallback);
    expect(widthIn('KalemoProbe-Regular')).toBe(width);
  });

  it('skips a damaged file without failing the other names', async () => {
    await registerFontAliases('data:font/ttf;base64,AAEAAAAKAIAAAwAg', ['Kalemo Probe Damaged']);
    expect(registeredFacesOf('Kalemo Probe Damaged')).toHaveLength(0);
  });

  it('draws a store font in place of the local face of its name', async () => {
    await registerFontAliases(regular, ['Kalemo Probe Store']);
    const local = widthIn('Kalemo Probe Store');
    await registerKhoFont(bold, [{ name: 'Kalemo Probe Store', exact: true }]);
    expect(khoFontLoaded('kalemo-probe-store')).toBe(true);
    expect(registeredFacesOf('Kalemo Probe Store')).toHaveLength(1);
    expect(widthIn('Kalemo Probe Store')).toBeGreaterThan(local);
  });
});
