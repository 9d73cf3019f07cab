import { PDFDocument } from 'pdf-lib';
import { describe, expect, it, vi } from 'vitest';
import {
  base64ToBytes,
  buildPdf,
  bytesToBase64,
  exportFolderPath,
  fileLabel,
  pdfPageSize,
  spreadJpegFiles,
  type RenderedImage,
} from './exportFiles';

const jpeg = (w: number, h: number, b64 = 'QUJD'): RenderedImage => ({
  dataUrl: `data:image/jpeg;base64,${b64}`,
  w,
  h,
});
const halves = vi.fn(
  async () => ['data:image/jpeg;base64,TEVGVA==', 'data:image/jpeg;base64,UklHSFQ='] as [string, string],
);

describe('spreadJpegFiles', () => {
  const base = { prefix: 'Spread_', quality: 90, split: halves, singlePage: false } as const;

  it.each([
    ['spread mode keeps the whole spread', jpeg(7157, 3613), 'spread', false, ['Spread_03.jpg']],
    ['page mode splits a wide spread in two', jpeg(7157, 3613), 'page', false, ['Spread_03_1.jpg', 'Spread_03_2.jpg']],
    ['page mode keeps an image that is not wider than tall', jpeg(3613, 3613), 'page', false, ['Spread_03.jpg']],
    ['a single-page album is never split', jpeg(2000, 1000), 'page', true, ['Spread_03.jpg']],
  ] as const)('%s', async (_, image, pageMode, singlePage, names) => {
    const files = await spreadJpegFiles(image, { ...base, label: '03', pageMode, singlePage });
    expect(files.map((f) => f.name)).toEqual(names);
  });

  it('carries the text after the first comma, and each half its own bytes', async () => {
    expect(await spreadJpegFiles(jpeg(10, 20, 'QU,JD'), { ...base, label: 'Bia', pageMode: 'spread' })).toEqual([
      { name: 'Spread_Bia.jpg', b64: 'QU,JD' },
    ]);
    const split = await spreadJpegFiles(jpeg(20, 10), { ...base, prefix: '', label: 'Bia', pageMode: 'page' });
    expect(split).toEqual([
      { name: 'Bia_1.jpg', b64: 'TEVGVA==' },
      { name: 'Bia_2.jpg', b64: 'UklHSFQ=' },
    ]);
    expect(halves).toHaveBeenLastCalledWith('data:image/jpeg;base64,QUJD', 90);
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
});

describe('the PDF', () => {
  it.each([
    [7157, 3613, 300, 1717.68, 867.12],
    [1080, 1350, 96, 810, 1012.5],
  ])('%i × %i px at %i dpi is a page of %f × %f pt', (w, h, dpi, pw, ph) => {
    const size = pdfPageSize(w, h, dpi);
    expect(size.width).toBeCloseTo(pw, 6);
    expect(size.height).toBeCloseTo(ph, 6);
  });

  it('base64 survives a round trip longer than one piece', () => {
    // Three pieces of 32,768 bytes, the last one short.
    const bytes = new Uint8Array(70_001);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919) % 256;
    const b64 = bytesToBase64(bytes);
    expect(b64).toBe(Buffer.from(bytes).toString('base64'));
    expect(Buffer.compare(Buffer.from(base64ToBytes(b64)), Buffer.from(bytes))).toBe(0);
  });

  // The smallest baseline JPEG header pdf-lib reads: SOI, SOF0 of 2 × 1 px, 3 components, EOI.
  const tinyJpeg = () =>
    bytesToBase64(
      new Uint8Array([
        0xff, 0xd8, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x01, 0x00, 0x02, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01,
        0x03, 0x11, 0x01, 0xff, 0xd9,
      ]),
    );

  it('has one page per spread, each the size of its image', async () => {
    const bytes = await buildPdf([jpeg(600, 300, tinyJpeg()), jpeg(300, 300, tinyJpeg())], 300);
    const doc = await PDFDocument.load(bytes);
    expect(doc.getPages().map((p) => [p.getWidth(), p.getHeight()])).toEqual([
      [144, 72],
      [72, 72],
    ]);
  });
});
