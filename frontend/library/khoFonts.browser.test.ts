// A store font as the program answers it, in the engine the program ships with:
// the fetched file draws the texts of every name it serves, and data that is no
// font leaves its name to the fallback and counts as a failed file.
import { describe, expect, it } from 'vitest';
import { installMemoryHost } from '../host/memory';
import { khoFontLoaded } from '../shared/fontFaces';
import { setKhoEnabled } from './khoClient';
import { khoFontProvider, setKhoFontCatalog } from './khoFonts';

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

describe('store fonts in the page engine', () => {
  it('draws the names a fetched store file serves; a damaged file fails alone and is not asked again', async () => {
    const host = installMemoryHost();
    host.reset();
    const bold = await dataUriOf(boldUrl);
    host.handle('kho_font_data', ({ file }) =>
      file === 'Broken.ttf' ? 'data:font/ttf;base64,AAEAAAAKAIAAAwAg' : bold,
    );
    setKhoEnabled(true);
    setKhoFontCatalog({
      files: [{ id: 'Probe-Bold.ttf' }, { id: 'Broken.ttf' }],
      names: {
        'Kalemo Store Probe': { file: 'Probe-Bold.ttf', status: 'CÓ' },
        'Kalemo Store Stand-in': { file: 'Probe-Bold.ttf', status: 'THIẾU' },
        'Kalemo Store Broken': { file: 'Broken.ttf', status: 'CÓ' },
      },
      lookup: {},
      version: '1',
    });
    const fallback = widthIn('Kalemo Store Probe');
    const names = ['Kalemo Store Probe', 'Kalemo Store Stand-in', 'Kalemo Store Broken'];
    await khoFontProvider(names);
    expect(names.map(khoFontLoaded)).toEqual([true, true, false]);
    const width = widthIn('Kalemo Store Probe');
    expect(width).not.toBe(fallback);
    expect(widthIn('Kalemo Store Stand-in')).toBe(width);
    expect(widthIn('Kalemo Store Broken')).toBe(fallback);
    await khoFontProvider(names.slice(2));
    expect(host.calls.map((c) => c.args.file)).toEqual(['Probe-Bold.ttf', 'Broken.ttf']);
  });
});
