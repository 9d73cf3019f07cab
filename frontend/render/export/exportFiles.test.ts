import { describe, expect, it } from 'vitest';
import { exportFolderPath, fileLabel, pdfFileName, pdfPartName, spreadJpegNames } from './exportFiles';

describe('spreadJpegNames', () => {
  const base = { prefix: 'Spread_', label: '03', singlePage: false } as const;

  it.each([
    ['spread mode keeps the whole spread', 7157, 3613, 'spread', false, ['Spread_03.jpg']],
    ['page mode splits a wide spread in two', 7157, 3613, 'page', false, ['Spread_03_1.jpg', 'Spread_03_2.jpg']],
    ['page mode keeps an image that is not wider than tall', 3613, 3613, 'page', false, ['Spread_03.jpg']],
    ['a single-page album is never split', 2000, 1000, 'page', true, ['Spread_03.jpg']],
  ] as const)('%s', (_, w, h, pageMode, singlePage, names) => {
    expect(spreadJpegNames({ w, h }, { ...base, pageMode, singlePage })).toEqual(names);
  });

  it('an empty prefix names the files after their labels alone', () => {
    expect(spreadJpegNames({ w: 20, h: 10 }, { ...base, prefix: '', label: 'Bia', pageMode: 'page' })).toEqual([
      'Bia_1.jpg',
      'Bia_2.jpg',
    ]);
  });
});

describe('names and folders', () => {
  it('labels spreads by the given names, else by number from 01', () => {
    expect([0, 8, 99].map((i) => fileLabel(i))).toEqual(['01', '09', '100']);
    expect(fileLabel(0, ['Bia', '01'])).toBe('Bia');
  });

  it.each([
    ['/home/a/Out', '/home/a/Out/Export_2026-03-07'],
    ['/home/a/Out/', '/home/a/Out/Export_2026-03-07'],
    ['C:\\Users\\a\\', 'C:\\Users\\a/Export_2026-03-07'],
  ])('dated folder inside %s', (folder, want) => {
    expect(exportFolderPath(folder, new Date(2026, 2, 7, 23, 59))).toBe(want);
  });

  it('names the PDF after the prefix and its own page files as hidden files beside it', () => {
    expect(pdfFileName('S_')).toBe('S_album.pdf');
    expect([0, 9].map((i) => pdfPartName('S_album.pdf', i))).toEqual(['.S_album.pdf.1.jpg', '.S_album.pdf.10.jpg']);
  });
});
