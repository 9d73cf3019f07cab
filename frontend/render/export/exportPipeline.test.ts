import { describe, expect, it } from 'vitest';
import type { Spread } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { testSpread } from '../../album/testSpreads';
import { BLANK_TEMPLATE } from '../../templates';
import { exportSpreads, type CancelFlag, type ExportOptions, type ExportServices } from './exportPipeline';

// A fake page: every step notes itself in one log, so the order can be read back.
function fakePage(
  over: Partial<ExportServices> & { failKho?: boolean; failWrite?: string; size?: { w: number; h: number } } = {},
) {
  const log: string[] = [];
  const writes: { dir: string; names: string[]; settle: () => void }[] = [];
  const uploads: string[] = [];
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
    // Hands over the spread's rows in the bands the sink asks for.
    render: async ({ spread }, open) => {
      log.push(`render ${spread.id}`);
      const size = { w: over.size?.w ?? 600, h: over.size?.h ?? 300, bleedPx: 18 };
      const sink = open(size);
      for (let top = 0; top < size.h; top += sink.rows)
        sink.take(new Uint8ClampedArray(size.w * Math.min(sink.rows, size.h - top) * 4));
      return size;
    },
    uploadRows: async (rgba) => {
      uploads.push(`upload-${uploads.length + 1} of ${rgba.length}`);
      return `upload-${uploads.length}`;
    },
    writeSpread: (dir, pixels, names) => {
      log.push(`write ${names.join(',')} from ${pixels.ids.join('+')} ${pixels.w}x${pixels.h}`);
      if (over.failWrite && names.includes(over.failWrite)) return Promise.reject(new Error('Lưu lỗi: read-only'));
      return new Promise((resolve) => writes.push({ dir, names: [...names], settle: () => resolve(dir) }));
    },
    writePdf: async (dir, name, pages, dpi, bleedPx) => {
      log.push(`pdf ${name} of ${pages.join(',')} at ${dpi} dpi, bleed ${bleedPx} px, ${writes.length} writes open`);
      return dir;
    },
    discardParts: async (_dir, names) => log.push(`discard ${names.join(',')}`),
    askPhotos: async ({ spread }) => log.push(`ask ${spread.id}`),
    releasePhotos: (paths) => log.push(`release ${paths.join(',')}`),
    returnPhotos: async (paths) => log.push(`return ${paths.join(',')}`),
    now: () => new Date(2026, 0, 5),
    ...over,
  };
  // Writes answer as soon as they are made, unless a test holds them.
  const settleAll = () => writes.splice(0).forEach((w) => w.settle());
  return { log, services, writes, uploads, settleAll };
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
      'ask a',
      // One spread ahead: b is prepared and its photos asked for while a draws.
      'prepare b',
      'render a',
      'ask b',
      // b draws /ph/1.jpg too: the page keeps the copy it asked for, the program keeps its own.
      'release ',
      'write S_Bia.jpg from upload-1 600x300',
      'prepare c',
      'render b',
      'ask c',
      'release /ph/1.jpg,/ph/2.jpg',
      'return /ph/1.jpg,/ph/2.jpg',
      'write S_01.jpg from upload-2 600x300',
      'render c',
      'release ',
      'write S_02.jpg from upload-3 600x300',
    ]);
    expect(progress).toEqual(['0/3', '1/3', '2/3', '3/3']);
    expect(page.uploads).toEqual(['upload-1 of 720000', 'upload-2 of 720000', 'upload-3 of 720000']);
  });

  it("asks for the next spread's photos while this one is still drawing, and none further ahead", async () => {
    const page = fakePage();
    let finishA = () => {};
    const render = page.services.render;
    page.services.render = async (input, open) => {
      if (input.spread.id === 'a') await new Promise<void>((resolve) => (finishA = resolve));
      return render(input, open);
    };
    const running = run(page, options());
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(page.log.filter((l) => /^(ask|render|write)/.test(l))).toEqual(['ask a', 'ask b']);
    finishA();
    await running;
    expect(page.log.filter((l) => l.startsWith('ask'))).toEqual(['ask a', 'ask b', 'ask c']);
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

  it('makes the PDF once, from the written spread JPEGs, after every write has finished', async () => {
    const page = fakePage();
    await run(page, options({ format: 'both' }));
    expect(page.log.filter((l) => l.startsWith('write') || l.startsWith('pdf') || l.startsWith('discard'))).toEqual([
      'write S_01.jpg from upload-1 600x300',
      'write S_02.jpg from upload-2 600x300',
      'write S_03.jpg from upload-3 600x300',
      'pdf S_album.pdf of S_01.jpg,S_02.jpg,S_03.jpg at 300 dpi, bleed 18 px, 0 writes open',
    ]);
  });

  it.each([
    [
      'the pdf format writes hidden page files for the PDF and removes them after it',
      options({ format: 'pdf', prefix: '' }),
      [
        'write .album.pdf.1.jpg from upload-1 600x300',
        'write .album.pdf.2.jpg from upload-2 600x300',
        'write .album.pdf.3.jpg from upload-3 600x300',
        'pdf album.pdf of .album.pdf.1.jpg,.album.pdf.2.jpg,.album.pdf.3.jpg at 300 dpi, bleed 18 px, 0 writes open',
        'discard .album.pdf.1.jpg,.album.pdf.2.jpg,.album.pdf.3.jpg',
      ],
    ],
    [
      'both formats in page mode write the page halves, and whole spreads for the PDF',
      options({ format: 'both', pageMode: 'page', names: ['Bia'] }),
      [
        'write S_Bia_1.jpg,S_Bia_2.jpg from upload-1 600x300',
        'write .S_album.pdf.1.jpg from upload-2 600x300',
        'write S_02_1.jpg,S_02_2.jpg from upload-3 600x300',
        'write .S_album.pdf.2.jpg from upload-4 600x300',
        'write S_03_1.jpg,S_03_2.jpg from upload-5 600x300',
        'write .S_album.pdf.3.jpg from upload-6 600x300',
        'pdf S_album.pdf of .S_album.pdf.1.jpg,.S_album.pdf.2.jpg,.S_album.pdf.3.jpg at 300 dpi, bleed 18 px, 0 writes open',
        'discard .S_album.pdf.1.jpg,.S_album.pdf.2.jpg,.S_album.pdf.3.jpg',
      ],
    ],
  ])('%s', async (_, o, want) => {
    const page = fakePage();
    await run(page, o);
    expect(page.log.filter((l) => l.startsWith('write') || l.startsWith('pdf') || l.startsWith('discard'))).toEqual(
      want,
    );
  });

  it("removes the PDF's page files when the export is cancelled, once their writes have finished", async () => {
    const cancel = { cancelled: false };
    const page = fakePage();
    const render = page.services.render;
    page.services.render = async (input, open) => {
      if (input.spread.id === 'b') cancel.cancelled = true;
      return render(input, open);
    };
    await expect(run(page, options({ format: 'pdf' }), cancel)).rejects.toThrow('cancelled');
    expect(page.log.filter((l) => l.startsWith('write') || l.startsWith('pdf') || l.startsWith('discard'))).toEqual([
      'write .S_album.pdf.1.jpg from upload-1 600x300',
      'write .S_album.pdf.2.jpg from upload-2 600x300',
      'discard .S_album.pdf.1.jpg,.S_album.pdf.2.jpg',
    ]);
    expect(page.writes).toEqual([]);
  });

  it('stops with "cancelled" before the next spread, after starting the current one\'s write', async () => {
    const cancel = { cancelled: false };
    const page = fakePage();
    const render = page.services.render;
    page.services.render = async (input, open) => {
      if (input.spread.id === 'b') cancel.cancelled = true;
      return render(input, open);
    };
    await expect(run(page, options({ format: 'both' }), cancel)).rejects.toThrow('cancelled');
    const tail = page.log.filter((l) => l.startsWith('write') || l.startsWith('render') || l.startsWith('pdf'));
    expect(tail).toEqual([
      'render a',
      'write S_01.jpg from upload-1 600x300',
      'render b',
      'write S_02.jpg from upload-2 600x300',
    ]);
  });

  it('writes no PDF and reports "cancelled" when the cancel comes during the last spread', async () => {
    const cancel = { cancelled: false };
    const page = fakePage();
    const render = page.services.render;
    page.services.render = async (input, open) => {
      if (input.spread.id === 'c') cancel.cancelled = true;
      return render(input, open);
    };
    await expect(run(page, options({ format: 'both' }), cancel)).rejects.toThrow('cancelled');
    expect(page.log.filter((l) => l.startsWith('write') || l.startsWith('pdf'))).toEqual([
      'write S_01.jpg from upload-1 600x300',
      'write S_02.jpg from upload-2 600x300',
      'write S_03.jpg from upload-3 600x300',
    ]);
  });

  it('draws a spread only once the writes of the spread two before it have finished', async () => {
    const page = fakePage();
    const running = exportSpreads(spreads, images, '#fff', options(), { cancelled: false }, page.services);
    // The fake page answers in microtasks, which all run before a timer.
    const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
    await settled();
    // a and b drawn and written; c waits while a's write is open.
    expect(page.log.filter((l) => l.startsWith('render'))).toEqual(['render a', 'render b']);
    expect(page.writes.map((w) => w.names)).toEqual([['S_01.jpg'], ['S_02.jpg']]);
    page.writes[1]!.settle();
    await settled();
    expect(page.log.filter((l) => l.startsWith('render'))).toEqual(['render a', 'render b']);
    page.writes[0]!.settle();
    await settled();
    expect(page.log.filter((l) => l.startsWith('render'))).toEqual(['render a', 'render b', 'render c']);
    page.settleAll();
    await settled();
    page.settleAll();
    await expect(running).resolves.toBe('/out/Export_2026-01-05');
  });

  it('posts every band of rows as it is drawn, once per write, and hands each write its bands in order', async () => {
    // 3000 pixels wide: bands of 352 rows, so 1000 rows go in three.
    const page = fakePage({ size: { w: 3000, h: 1000 } });
    await run(page, options({ format: 'both', pageMode: 'page', names: ['Bia'] }));
    expect(page.log.filter((l) => l.startsWith('write')).slice(0, 2)).toEqual([
      'write S_Bia_1.jpg,S_Bia_2.jpg from upload-1+upload-3+upload-5 3000x1000',
      'write .S_album.pdf.1.jpg from upload-2+upload-4+upload-6 3000x1000',
    ]);
    const band = (rows: number) => `of ${rows * 3000 * 4}`;
    expect(page.uploads.slice(0, 6).map((u) => u.slice(u.indexOf('of')))).toEqual(
      [352, 352, 352, 352, 296, 296].map(band),
    );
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
    expect(page.log.filter((l) => l.startsWith('release'))).toEqual(['release /ph/1.jpg']);
  });
});
