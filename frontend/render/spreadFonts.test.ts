import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { LoadedFont, ScannedFont } from '../shared/fontCommands';

const ensureFonts = vi.fn<(names: readonly string[], index: readonly ScannedFont[]) => Promise<LoadedFont[]>>();
vi.mock('../library/fonts', async (original) => ({
  ...(await original<typeof import('../library/fonts')>()),
  ensureFonts: (names: readonly string[], index: readonly ScannedFont[]) => ensureFonts(names, index),
}));

import { useFonts } from '../shared/fontStore';
import { ensureSpreadFonts, forgetTriedFonts, spreadFontNames } from './spreadFonts';

const scanned = (family: string): ScannedFont => ({
  family,
  postscript: family.replace(/ /g, ''),
  path: `/f/${family}.ttf`,
  hasVietnamese: true,
});
const loadedFont = (family: string): LoadedFont => ({
  family,
  postscript: family,
  dataUri: 'data:font/ttf;base64,AA',
  hasVietnamese: true,
  file: `${family}.ttf`,
});

const template = { texts: [{ x: 0, y: 0, w: 1, h: 0.1, font: 'Lora', runs: [{ text: 'a', font: 'Oswald' }] }] };
const spread = {
  textEdits: { 0: { font: 'Playfair Display' } },
  addedTexts: [{ id: 'a1', content: 'x', font: 'Unknown Script', x: 0, y: 0, sizeFrac: 0.05 }],
} as never;

beforeEach(() => {
  forgetTriedFonts();
  ensureFonts.mockReset();
  useFonts.setState({ index: [], fonts: [] });
});

describe('ensureSpreadFonts', () => {
  it('collects the fonts of template texts, their runs, edits and added texts', () => {
    expect([...spreadFontNames(template, spread)].sort()).toEqual([
      'Lora',
      'Oswald',
      'Playfair Display',
      'Unknown Script',
    ]);
  });

  it('loads the fonts from the index and names the ones the index lacks', async () => {
    useFonts.setState({ index: ['Lora', 'Oswald', 'Playfair Display'].map(scanned) });
    ensureFonts.mockResolvedValue([loadedFont('Lora')]);
    await expect(ensureSpreadFonts(template, spread)).resolves.toEqual(['Unknown Script']);
    expect([...ensureFonts.mock.calls[0][0]].sort()).toEqual(['Lora', 'Oswald', 'Playfair Display', 'Unknown Script']);
    expect(useFonts.getState().fonts.map((f) => f.family)).toEqual(['Lora']);
  });

  it('tries each name once per font index, and again after a new scan', async () => {
    await ensureSpreadFonts(template, spread);
    expect(ensureFonts).not.toHaveBeenCalled();
    const index = [scanned('Lora')];
    useFonts.setState({ index });
    ensureFonts.mockResolvedValue([]);
    const lora = { texts: [{ x: 0, y: 0, w: 1, h: 1, font: 'Lora' }] };
    const loraAndInter = { texts: [...lora.texts, { x: 0, y: 0, w: 1, h: 1, font: 'Inter' }] };
    const none = { textEdits: {}, addedTexts: [] };
    await ensureSpreadFonts(lora, none);
    await ensureSpreadFonts(loraAndInter, none);
    // The scan found a folder the user added: what it lacked before is asked for again.
    useFonts.setState({ index: [...index, scanned('Inter')] });
    await ensureSpreadFonts(loraAndInter, none);
    await ensureSpreadFonts(loraAndInter, none);
    expect(ensureFonts.mock.calls.map(([names]) => names)).toEqual([['Lora'], ['Inter'], ['Lora', 'Inter']]);
  });

  it('never rejects when loading fails', async () => {
    useFonts.setState({ index: [scanned('Lora')] });
    ensureFonts.mockRejectedValue(new Error('load_fonts failed'));
    await expect(ensureSpreadFonts(template, spread)).resolves.toEqual([
      'Oswald',
      'Playfair Display',
      'Unknown Script',
    ]);
  });
});
