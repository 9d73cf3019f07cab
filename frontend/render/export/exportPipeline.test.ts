import { describe, expect, it } from 'vitest';
import type { ImageMeta, Spread } from '../../album/model';
import { testSpread } from '../../album/testSpreads';
import { BLANK_TEMPLATE } from '../../templates';
import { exportSpreads, type CancelFlag, type ExportOptions, type ExportServices } from './exportPipeline';

// A fake page: every step notes itself in one log, so the order can be read back.
function fakePage(over: Partial<ExportServices> & { failKho?: boolean; failWrite?: string } = {}) {
  const log: string[] = [];
  const writes: { dir: string; names: string[]; settle: () => void }[] = [];
  const services: ExportServices = {
    khoEnabled: () => true,
    ensureKhoItems: async (kind, ids) => {
      log.push(`kho ${kind} ${ids.join(',')}`);
      return over.failKho && kind === 'typo' ? [{ id: ids[0]!, error: 'OFFLINE' }] : [];
    },
    khoErrorText: (code) => `text of ${code}`,
    ensureAlbumFonts: async () => {
      log.push('album fonts');
    },
    prepareSpread: async (spread) => {
      log.push(`prepare ${spread.id}`);
      return { spread, template: BLANK_TEMPLATE, hiresBg: null };
    },
    render: async ({ spread }) => {
      log.push(`render ${spread.id}`);
      return { dataUrl: `data:image/jpeg;base64,${btoa(spread.id)}`, w: 600, h: 300 };
    },
    writeExport: (dir, files) => {
      const names = files.map((f) => f.name);
      log.push(`write ${names.join(',')}`);
      if (over.failWrite && names.includes(over.failWrite)) return Promise.reject(new Error('Lưu lỗi: read-only'));
      return new Promise((resolve) => writes.push({ dir, names, settle: () => resolve(dir) }));
    },
    releasePhotos: (paths) => log.push(`release ${paths.join(',')}`),
    buildPdf: async (images) => {
      log.push(`pdf of ${images.length}`);
      return new Uint8Array([1, 2, 3]);
    },
    now: () => new Date(2026, 0, 5),
    ...over,
  };
  // Writes answer as soon as they are made, unless a test holds them.
  const settleAll = () => writes.splice(0).forEach((w) => w.settle());
  return { log, services, writes, settleAll };
}

const options = (over: Partial<ExportOptions> = {}): ExportOptions => ({
  format: 'jpg',
  dpi: 300,
  quality: 90,
  prefix: 'S_',
  folder: '/out',
  size: '30x30',
  pageMode: 'spread',
  singlePage: false,
  ...over,
});

const spreads: Spread[] = [
  testSpread('a', { imageIds: ['p1'], typos: [{ id: 'ty_1', typoId: 'kho/t1' } as Spread['typos'][number]] }),
  testSpread('b', { imageIds: ['p2', 'p1'] }),
  testSpread('c'),
];
const images = [
  { id: 'p1', path: '/ph/1.jpg' },
  { id: 'p2', path: '/ph/2.jpg' },
] as ImageMeta[];

async function run(page: ReturnType<typeof fakePage>, o: ExportOptions, cancel: CancelFlag = { cancelled: false }) {
  const progress: string[] = [];
  const running = exportSpreads(spreads, images, '#fff', o, cancel, page.services, {
    onProgress: (done, total) => progress.push(`${done}/${total}`),
  });
  // Let the writes answer as the pipeline goes.
  const pump = setInterval(page.settleAll, 0);
  try {
    return { result: await running, progress };
  } finally {
    clearInterval(pump);
  }
}

describe('exportSpreads', () => {
  it('fetches store items first, renders one spread at a time and starts each write before the next render', async () => {
    const page = fakePage();
    const { result, progress } = await run(page, options({ names: ['Bia', '01', '02'] }));
    expect(result).toBe('/out/Export_2026-01-05');
    expect(page.log).toEqual([
      'kho layout ,,',
      'kho typo kho/t1',
      'kho element ',
      'album fonts',
      'prepare a',
      'render a',
      'release /ph/1.jpg',
      'write S_Bia.jpg',
      'prepare b',
      'render b',
      'release /ph/1.jpg,/ph/2.jpg',
      'write S_01.jpg',
      'prepare c',
      'render c',
      'release ',
      'write S_02.jpg',
    ]);
    expect(progress).toEqual(['0/3', '1/3', '2/3', '3/3']);
  });

  it('stops before rendering anything when a store item cannot be fetched', async () => {
    const page = fakePage({ failKho: true });
    await expect(run(page, options())).rejects.toThrow('Không tải được 1 mẫu cần cho file in. text of OFFLINE');
    expect(page.log.filter((l) => !l.startsWith('kho'))).toEqual([]);
  });

  it('skips the store and the album fonts while the store is off', async () => {
    const page = fakePage({ khoEnabled: () => false });
    await run(page, options());
    expect(page.log.filter((l) => l.startsWith('kho') || l === 'album fonts')).toEqual([]);
  });

  it('writes the PDF once, after every JPEG write has finished', async () => {
    const page = fakePage();
    const pdfWrites: string[] = [];
    page.services.writePdf = async (dir, name, bytes) => {
      pdfWrites.push(`${name} ${bytes.length} with ${page.writes.length} writes open`);
      return dir;
    };
    await run(page, options({ format: 'both' }));
    expect(pdfWrites).toEqual(['S_album.pdf 3 with 0 writes open']);
    expect(page.log.filter((l) => l.startsWith('write')).length).toBe(3);
  });

  it('writes only the PDF for the pdf format, as base64 through the write command', async () => {
    const page = fakePage();
    await run(page, options({ format: 'pdf', prefix: '' }));
    expect(page.log.filter((l) => l.startsWith('write') || l.startsWith('pdf'))).toEqual([
      'pdf of 3',
      'write album.pdf',
    ]);
  });

  it('stops with "cancelled" before the next spread, after starting the current one\'s write', async () => {
    const cancel = { cancelled: false };
    const page = fakePage();
    const render = page.services.render;
    page.services.render = async (input) => {
      if (input.spread.id === 'b') cancel.cancelled = true;
      return render(input);
    };
    await expect(run(page, options({ format: 'both' }), cancel)).rejects.toThrow('cancelled');
    const tail = page.log.filter((l) => l.startsWith('write') || l.startsWith('render') || l.startsWith('pdf'));
    expect(tail).toEqual(['render a', 'write S_01.jpg', 'render b', 'write S_02.jpg']);
  });

  it("stops at the next spread once a write has failed, with the write's text, and writes no PDF", async () => {
    const page = fakePage({ failWrite: 'S_01.jpg' });
    await expect(run(page, options({ format: 'both' }))).rejects.toThrow('Lưu lỗi: read-only');
    expect(page.log.filter((l) => l.startsWith('render') || l.startsWith('pdf'))).toEqual(['render a']);
  });

  it("ends with the rendering failure and still releases that spread's photos", async () => {
    const page = fakePage({
      render: async () => {
        throw new Error('Canvas too large');
      },
    });
    await expect(run(page, options())).rejects.toThrow('Canvas too large');
    expect(page.log.slice(-2)).toEqual(['prepare a', 'release /ph/1.jpg']);
  });
});
