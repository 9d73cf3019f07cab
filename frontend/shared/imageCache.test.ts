import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import {
  clearDisplayImages,
  DISPLAY_CACHE_MAX,
  dropExportImages,
  forgetDisplayImage,
  getDisplayImage,
  getExportImage,
  peekDisplayImage,
  prefetchDisplayImages,
  releaseExportCache,
  returnExportImages,
} from './imageCache';

let host: MemoryHost;
const asked = (cmd: string) => host.calls.filter((c) => c.cmd === cmd).map((c) => c.args.path);

beforeEach(async () => {
  host = installMemoryHost();
  clearDisplayImages();
  await releaseExportCache();
  host.calls.length = 0;
  host.handle('get_display_image', ({ path }) =>
    path.includes('missing') ? Promise.reject(new Error('File not found')) : `data:${path}`,
  );
  host.handle('get_export_image', ({ path, maxPx }) => `data:${path}@${maxPx}`);
  host.handle('release_export_cache', () => 1234);
});

describe('display images', () => {
  it('shares one request between concurrent callers', async () => {
    const [a, b] = [getDisplayImage('/a.jpg'), getDisplayImage('/a.jpg')];
    expect(a).toBe(b);
    await expect(a).resolves.toBe('data:/a.jpg');
    expect(asked('get_display_image')).toEqual(['/a.jpg']);
  });

  it('forgets the least recently used beyond the bound; a peek counts as a use', async () => {
    for (let i = 0; i < DISPLAY_CACHE_MAX; i++) await getDisplayImage(`/p${i}.jpg`);
    expect(peekDisplayImage('/p1.jpg')).toBe('data:/p1.jpg');
    await getDisplayImage('/new.jpg');
    expect(peekDisplayImage('/p0.jpg')).toBeUndefined();
    expect(peekDisplayImage('/p1.jpg')).toBe('data:/p1.jpg');
    host.calls.length = 0;
    await getDisplayImage('/p0.jpg');
    expect(asked('get_display_image')).toEqual(['/p0.jpg']);
  });

  it('asks again after a failure, and after the path is forgotten', async () => {
    await expect(getDisplayImage('/missing.jpg')).rejects.toThrow('File not found');
    await expect(getDisplayImage('/missing.jpg')).rejects.toThrow('File not found');
    await getDisplayImage('/a.jpg');
    forgetDisplayImage('/a.jpg');
    await getDisplayImage('/a.jpg');
    expect(asked('get_display_image')).toEqual(['/missing.jpg', '/missing.jpg', '/a.jpg', '/a.jpg']);
  });

  it('does not keep an answer that arrives after its path was forgotten', async () => {
    const stale = getDisplayImage('/a.jpg');
    forgetDisplayImage('/a.jpg');
    await stale;
    expect(peekDisplayImage('/a.jpg')).toBeUndefined();
  });

  it('prefetches quietly, failures included', async () => {
    prefetchDisplayImages(['/a.jpg', '/missing.jpg']);
    await new Promise((r) => setTimeout(r, 0));
    expect(peekDisplayImage('/a.jpg')).toBe('data:/a.jpg');
  });
});

describe('export images', () => {
  it('keys requests by path and size; no size and size 0 share the path alone', async () => {
    expect(getExportImage('/a.jpg', 2400)).toBe(getExportImage('/a.jpg', 2400));
    expect(getExportImage('/a.jpg')).toBe(getExportImage('/a.jpg', 0));
    await expect(getExportImage('/a.jpg')).resolves.toBe('data:/a.jpg@null');
    expect(host.calls.filter((c) => c.cmd === 'get_export_image').map((c) => c.args)).toEqual([
      { path: '/a.jpg', maxPx: 2400 },
      { path: '/a.jpg', maxPx: null },
    ]);
  });

  it('asks again after a failure', async () => {
    host.handle('get_export_image', () => Promise.reject(new Error('Bad photo')));
    await expect(getExportImage('/a.jpg')).rejects.toThrow('Bad photo');
    host.handle('get_export_image', () => 'data:ok');
    await expect(getExportImage('/a.jpg')).resolves.toBe('data:ok');
  });

  it('drops the promises of a spread’s photos at every size, keeping the others', () => {
    const kept = getExportImage('/b.jpg', 3200);
    const a = getExportImage('/a.jpg', 3200);
    getExportImage('/a.jpg');
    dropExportImages(['/a.jpg']);
    expect(getExportImage('/a.jpg', 3200)).not.toBe(a);
    expect(getExportImage('/b.jpg', 3200)).toBe(kept);
  });

  it('releases the promises and the program’s cache; a failure counts as 0', async () => {
    const a = getExportImage('/a.jpg');
    await expect(releaseExportCache()).resolves.toBe(1234);
    expect(getExportImage('/a.jpg')).not.toBe(a);
    host.handle('release_export_cache', () => Promise.reject(new Error('x')));
    await expect(releaseExportCache()).resolves.toBe(0);
  });

  it('has the program give back the photos it is told of; a failure counts as 0', async () => {
    host.handle('release_export_images', ({ paths }) => (paths as string[]).length * 10);
    await expect(returnExportImages(['/a.jpg', '/b.jpg'])).resolves.toBe(20);
    expect(host.calls.at(-1)).toEqual({ cmd: 'release_export_images', args: { paths: ['/a.jpg', '/b.jpg'] } });
    host.handle('release_export_images', () => Promise.reject(new Error('x')));
    await expect(returnExportImages(['/a.jpg'])).resolves.toBe(0);
  });
});
