import { describe, expect, it, vi } from 'vitest';
import type { ImageMeta } from '../../shared/records';
import { testSpread } from '../../album/testSpreads';
import { missingExportPhotos, missingExportWarning } from './exportChecks';
import { changeBleed, changeDpi, choosePreset, initialChoices } from './exportSettings';

describe('export choices', () => {
  it.each([
    ['30x30', 300, { preset: 'kalemo', dpi: 300, bleedMm: 3, cropMarks: false }],
    ['30x30', 400, { preset: 'kalemo', dpi: 400, bleedMm: 3, cropMarks: false }],
    ['1080x1350px', 300, { preset: 'custom', dpi: 96, bleedMm: 0, cropMarks: false }],
  ])('%s at album dpi %i opens with %j', (size, dpi, want) => {
    expect(initialChoices(size, dpi, '')).toMatchObject(want);
  });

  it('a dpi of its own makes the choice custom and keeps the bleed; the lab preset restores both', () => {
    const own = changeDpi(initialChoices('30x30', 300, ''), 600);
    expect(own).toMatchObject({ preset: 'custom', dpi: 600, bleedMm: 3 });
    expect(choosePreset(own, 'kalemo')).toMatchObject({ preset: 'kalemo', dpi: 300, bleedMm: 3 });
    expect(choosePreset(own, 'custom')).toMatchObject({ preset: 'custom', dpi: 600, bleedMm: 3 });
  });

  it('no bleed turns crop marks off and more bleed leaves them off', () => {
    const marked = { ...initialChoices('30x30', 300, ''), cropMarks: true };
    expect(changeBleed(marked, 5).cropMarks).toBe(true);
    const none = changeBleed(marked, 0);
    expect(none).toMatchObject({ bleedMm: 0, cropMarks: false, preset: 'custom' });
    expect(changeBleed(none, 3).cropMarks).toBe(false);
    expect(choosePreset({ ...marked, preset: 'custom' }, 'kalemo').cropMarks).toBe(true);
  });
});

describe('missing photos before an export', () => {
  const images = [
    { id: 'p1', path: '/a/one.jpg' },
    { id: 'p2', path: '/a/gone.jpg' },
  ] as ImageMeta[];

  it('names frames without a record and recorded files that are gone, each once, asking once per file', async () => {
    const exists = vi.fn(async (path: string) => path !== '/a/gone.jpg');
    const spreads = [
      testSpread('a', { imageIds: ['p1', 'p2', 'lost'] }),
      testSpread('b', { imageIds: ['p2'], bgImageId: 'p1' }),
    ];
    expect(await missingExportPhotos(spreads, images, exists)).toEqual(['lost', '/a/gone.jpg']);
    expect(exists).toHaveBeenCalledTimes(2);
  });

  it('counts a file whose check fails as missing', async () => {
    const spreads = [testSpread('a', { imageIds: ['p1'] })];
    expect(await missingExportPhotos(spreads, images, () => Promise.reject(new Error('x')))).toEqual(['/a/one.jpg']);
  });

  it('warns with the count and at most eight file names', () => {
    const eleven = Array.from({ length: 11 }, (_, i) => (i % 2 ? `C:\\p\\w${i}.jpg` : `/p/u${i}.jpg`));
    const text = missingExportWarning(eleven);
    const [head, names] = text.split('\n');
    expect(head).toContain('11');
    expect(names).toBe('u0.jpg, w1.jpg, u2.jpg, w3.jpg, u4.jpg, w5.jpg, u6.jpg, w7.jpg …');
    expect(missingExportWarning([])).toBe('');
    expect(missingExportWarning(['/x/a.jpg']).endsWith('\na.jpg')).toBe(true);
  });
});
