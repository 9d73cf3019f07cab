import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { dropExportImages, getExportPicture, releaseExportCache } from './imageCache';

let host: MemoryHost;
// What the program's scheme answers, by the photo's path: its status and, when it serves, the bytes.
const served = new Map<string, { status: number; body?: Blob | string }>();

async function pngOf(w: number, h: number): Promise<Blob> {
  const canvas = document.createElement('canvas');
  Object.assign(canvas, { width: w, height: h });
  canvas.getContext('2d')!.fillRect(0, 0, w, h);
  return new Promise((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
}
const dataUriOf = (blob: Blob) =>
  new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.readAsDataURL(blob);
  });
const commandAsked = () => host.calls.filter((c) => c.cmd === 'get_export_image').map((c) => c.args.path);

beforeEach(async () => {
  host = installMemoryHost();
  host.handle('release_export_cache', () => 0);
  await releaseExportCache();
  host.handle('export-image', ({ path }) => `scheme:${path}`);
  host.handle('get_export_image', async () => dataUriOf(await pngOf(3, 2)));
  served.clear();
  // The scheme's answers stand in for the program's.
  vi.stubGlobal('fetch', async (url: string) => {
    const { status, body } = served.get(url.replace(/^scheme:/, '')) ?? { status: 404 };
    return new Response(body ?? null, { status });
  });
  host.calls.length = 0;
});
afterEach(() => {
  vi.unstubAllGlobals();
  host.reset();
});

describe('print pictures', () => {
  it('decodes the bytes the scheme serves, once per path and size until the photo is dropped', async () => {
    served.set('/a.jpg', { status: 200, body: await pngOf(7, 5) });
    const first = getExportPicture('/a.jpg', 2400);
    expect(getExportPicture('/a.jpg', 2400)).toBe(first);
    const picture = await first;
    expect([picture.naturalWidth, picture.naturalHeight]).toEqual([7, 5]);
    expect(getExportPicture('/a.jpg', 1200)).not.toBe(first);
    dropExportImages(['/a.jpg']);
    expect(getExportPicture('/a.jpg', 2400)).not.toBe(first);
    expect(commandAsked()).toEqual([]);
  });

  it('takes the command only for a file the scheme refuses by its name; any other failure rejects with its text', async () => {
    served.set('/old.jpe', { status: 403 });
    served.set('/gone.jpg', { status: 404, body: 'Không tìm thấy ảnh' });
    const refused = await getExportPicture('/old.jpe', 800);
    expect([refused.naturalWidth, refused.naturalHeight]).toEqual([3, 2]);
    await expect(getExportPicture('/gone.jpg', 800)).rejects.toThrow('Không tìm thấy ảnh');
    expect(commandAsked()).toEqual(['/old.jpe']);
  });
});
