import { describe, expect, it, vi } from 'vitest';
import { photoLoadFailure, startPhotoLoads, type ImageSource } from './printPhotos';

const decoded = (url: string) => Promise.resolve({ src: url } as HTMLImageElement);
const failing = new Set(['/photos/broken.jpg']);
const source: ImageSource = (path, maxPx) =>
  failing.has(path) ? Promise.reject(new Error('decode failed')) : Promise.resolve(`data:${path}@${maxPx}`);

describe('photos of a rendering', () => {
  it('asks once per distinct path, at the size the output needs', async () => {
    const ask = vi.fn(source);
    const loads = startPhotoLoads(['/a.jpg', '/b.jpg', '/a.jpg', ''], {
      source: ask,
      maxPx: 3544,
      strict: true,
      decode: decoded,
    });
    expect(ask.mock.calls).toEqual([
      ['/a.jpg', 3544],
      ['/b.jpg', 3544],
    ]);
    expect((await loads.photo('/a.jpg'))?.src).toBe('data:/a.jpg@3544');
    await loads.photo('/a.jpg');
    expect(ask).toHaveBeenCalledTimes(2);
  });

  it('fails a print with the path of a photo that cannot be loaded and reports it', async () => {
    const onMissing = vi.fn();
    const loads = startPhotoLoads(['/photos/broken.jpg', '/ok.jpg'], {
      source,
      maxPx: 100,
      strict: true,
      onMissing,
      decode: decoded,
    });
    await expect(loads.photo('/photos/broken.jpg')).rejects.toThrow(photoLoadFailure('/photos/broken.jpg'));
    expect(photoLoadFailure('/photos/broken.jpg')).toContain('/photos/broken.jpg');
    expect(onMissing).toHaveBeenCalledWith('/photos/broken.jpg');
    expect(await loads.photo('/ok.jpg')).not.toBeNull();
  });

  it.each([
    ['an empty answer', () => Promise.resolve('')],
    ['a picture that does not decode', () => Promise.resolve('data:bad')],
  ])('counts %s as a failure', async (_, answer) => {
    const decode = (url: string) => (url === 'data:bad' ? Promise.reject(new Error('bad')) : decoded(url));
    const loads = startPhotoLoads(['/x.jpg'], { source: answer, maxPx: 100, strict: true, decode });
    await expect(loads.photo('/x.jpg')).rejects.toThrow('/x.jpg');
  });

  it('leaves the frame empty outside print', async () => {
    const onMissing = vi.fn();
    const loads = startPhotoLoads(['/photos/broken.jpg'], {
      source,
      maxPx: 100,
      strict: false,
      onMissing,
      decode: decoded,
    });
    expect(await loads.photo('/photos/broken.jpg')).toBeNull();
    expect(onMissing).toHaveBeenCalledWith('/photos/broken.jpg');
  });
});
