import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost } from '../host/memory';
import type { ImageMeta } from '../shared/records';
import { useMissingItems } from '../album/missingItems';
import { useProject } from '../album/project';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { installTestDisk, type TestDisk } from '../album/testDisk';
import { testSpread } from '../album/testSpreads';
import type { ImportEvent } from './importRunner';
import {
  adoptDestinations,
  adoptDroppedImports,
  autoRelinkMissing,
  matchMissing,
  projectPhotoFolder,
  relinkFolders,
  relinkMissingPhotos,
  type Importer,
} from './relink';

const host = installMemoryHost();
let disk: TestDisk;

const idOf = (path: string) => `id:${path}`;
const record = (path: string, id = idOf(path)): ImageMeta => ({
  id,
  path,
  name: path.slice(path.lastIndexOf('/') + 1),
  width: 10,
  height: 10,
  ratio: 1,
  capturedAt: '',
  thumb: '',
  isBw: false,
});

// Answers an "image" event for every path except those it is told fail.
const importing =
  (fails: readonly string[] = []): Importer =>
  async (paths, onEvent: (event: ImportEvent) => void) => {
    for (const path of paths) if (!fails.includes(path)) onEvent({ kind: 'image', ...record(path) });
  };

function openAlbum(path: string, images: ImageMeta[], missing: string[], imageIds: string[]) {
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    images,
    spreads: [testSpread('sp_1', { imageIds })],
  });
  useMissingItems.getState().clear();
  useMissingItems.getState().setMissingPhotos(missing);
  useProject.getState().openProject(path, 'Trip');
}

beforeEach(() => {
  disk = installTestDisk(host);
  host.handle('path_ids', ({ paths }) => (paths as string[]).map(idOf));
  host.handle('list_image_files', () => []);
});

describe('the folders beside a project', () => {
  it.each([
    ['/home/u/Trip.album', 'Trip', '/home/u/Trip - Ảnh', '/home/u/Trip.assets'],
    ['/home/u/x.album', 'A/B:C', '/home/u/A_B_C - Ảnh', '/home/u/A_B_C.assets'],
    ['/home/u/x.album', '', '/home/u/album - Ảnh', '/home/u/album.assets'],
    ['C:\\Albums\\Trip.album', 'Trip', 'C:\\Albums\\Trip - Ảnh', 'C:\\Albums\\Trip.assets'],
  ])('%s named %j', (projectPath, name, photos, assets) => {
    expect(projectPhotoFolder(projectPath, name)).toBe(photos);
    expect(relinkFolders(projectPath, name)).toEqual([photos, assets]);
  });
});

describe('matching missing photos to files', () => {
  it('matches names in any case and prefers the photo whose folder has the same name', () => {
    const missing = ['C:\\Old\\Trip\\IMG_1.jpg', 'D:\\Old\\Party\\IMG_1.jpg', '/gone/z.png'];
    const files = ['/new/Party/IMG_1.jpg', '/new/Trip/img_1.JPG', '/new/other.jpg'];
    expect(Object.fromEntries(matchMissing(missing, files))).toEqual({
      'C:\\Old\\Trip\\IMG_1.jpg': '/new/Trip/img_1.JPG',
      'D:\\Old\\Party\\IMG_1.jpg': '/new/Party/IMG_1.jpg',
    });
  });

  it('gives each missing photo one file, the first when no folder name decides', () => {
    const matches = matchMissing(['/a/x.jpg', '/b/x.jpg'], ['/n/x.jpg', '/m/X.jpg', '/o/x.jpg']);
    expect(Object.fromEntries(matches)).toEqual({ '/a/x.jpg': '/n/x.jpg', '/b/x.jpg': '/m/X.jpg' });
  });
});

describe('relinking', () => {
  const MISSING = ['/old/Trip/a.jpg', '/old/Trip/b.jpg', '/old/Trip/c.jpg'];

  it('brings back what the folder holds, carries the frames over and saves', async () => {
    openAlbum('/home/u/Trip.album', [], MISSING, MISSING.map(idOf));
    host.handle('plugin:dialog|open', () => '/moved');
    host.handle('list_image_files', ({ path }) => (path === '/moved' ? ['/moved/Trip/A.JPG', '/moved/b.jpg'] : []));
    const messages: unknown[] = [];
    host.handle('plugin:dialog|message', (args) => void messages.push(args));

    expect(await relinkMissingPhotos(importing())).toBe(2);

    const album = useAlbum.getState();
    expect(album.spreads[0].imageIds).toEqual([idOf('/moved/Trip/A.JPG'), idOf('/moved/b.jpg'), idOf(MISSING[2])]);
    expect(album.images.map((m) => m.path)).toEqual(['/moved/Trip/A.JPG', '/moved/b.jpg']);
    expect(useMissingItems.getState().missingPhotos).toEqual([MISSING[2]]);
    expect(disk.saves).toHaveLength(1);
    expect(messages).toEqual([
      expect.objectContaining({
        message: 'Đã nối lại 2/3 ảnh.\nCòn 1 ảnh không thấy trong thư mục đó.',
        kind: 'warning',
      }),
    ]);
    expect(useMissingItems.getState().relinking).toBe(false);
    expect(useAlbum.getState().importProgress).toBeNull();
  });

  it('changes nothing when the folder holds none of the photos, and says so', async () => {
    openAlbum('/home/u/Trip.album', [], MISSING, MISSING.map(idOf));
    host.handle('plugin:dialog|open', () => '/empty');
    host.handle('list_image_files', () => ['/empty/other.jpg']);
    const messages: { message: string; kind: string }[] = [];
    host.handle('plugin:dialog|message', (args) => void messages.push(args as { message: string; kind: string }));
    const before = useAlbum.getState().spreads;

    expect(await relinkMissingPhotos(importing())).toBe(0);
    expect(useAlbum.getState().spreads).toBe(before);
    expect(disk.saves).toHaveLength(0);
    expect(messages[0].message).toBe('Đã nối lại 0/3 ảnh.\nCòn 3 ảnh không thấy trong thư mục đó.');
  });

  it('at open, looks in the photo folder, then the assets folder, and retries a file that failed', async () => {
    openAlbum('/home/u/Trip.album', [], MISSING, MISSING.map(idOf));
    const listed: Record<string, string[]> = {
      '/home/u/Trip - Ảnh': ['/home/u/Trip - Ảnh/a.jpg', '/home/u/Trip - Ảnh/b.jpg'],
      '/home/u/Trip.assets': ['/home/u/Trip.assets/b.jpg'],
    };
    host.handle('list_image_files', ({ path }) => {
      if (!(path in listed)) throw new Error('No such file or directory');
      return listed[path];
    });

    expect(await autoRelinkMissing('/home/u/Trip.album', importing(['/home/u/Trip - Ảnh/b.jpg']))).toBe(2);
    expect(useAlbum.getState().spreads[0].imageIds).toEqual([
      idOf('/home/u/Trip - Ảnh/a.jpg'),
      idOf('/home/u/Trip.assets/b.jpg'),
      idOf(MISSING[2]),
    ]);
    expect(useMissingItems.getState().missingPhotos).toEqual([MISSING[2]]);
  });

  it('does nothing without missing photos or a project path', async () => {
    const before = host.calls.length;
    openAlbum('/home/u/Trip.album', [], [], []);
    expect(await autoRelinkMissing('/home/u/Trip.album', importing())).toBe(0);
    openAlbum('/home/u/Trip.album', [], MISSING, []);
    expect(await autoRelinkMissing(null, importing())).toBe(0);
    expect(host.calls.slice(before).map((c) => c.cmd)).not.toContain('path_ids');
  });
});

describe('adopting dropped photos', () => {
  const staged = (name: string, id: string) => record(`/data/dropped-imports/7/${name}`, id);

  it('names each staged photo after its file, or adds the end of its id when the name is taken', () => {
    const images = [
      record('/home/u/Trip - Ảnh/a.jpg'),
      staged('a.jpg', 'id-aaaaaa111111'),
      staged('b.jpg', 'id-bbbbbb222222'),
      staged('B.jpg', 'id-cccccc333333'),
      record('/elsewhere/c.jpg'),
    ];
    expect(adoptDestinations(images, '/home/u/Trip - Ảnh').map((p) => p.destination)).toEqual([
      '/home/u/Trip - Ảnh/a_111111.jpg',
      '/home/u/Trip - Ảnh/b.jpg',
      '/home/u/Trip - Ảnh/B_333333.jpg',
    ]);
  });

  it('never takes the name of a file already in the photo folder', () => {
    const images = [staged('a.jpg', 'id-aaaaaa111111'), staged('b.jpg', 'id-bbbbbb222222')];
    const present = ['/home/u/Trip - Ảnh/A.JPG'];
    expect(adoptDestinations(images, '/home/u/Trip - Ảnh', present).map((p) => p.destination)).toEqual([
      '/home/u/Trip - Ảnh/a_111111.jpg',
      '/home/u/Trip - Ảnh/b.jpg',
    ]);
  });

  it('looks at what the photo folder holds before copying', async () => {
    openAlbum('/home/u/Trip.album', [staged('a.jpg', 'id-aaaaaa111111')], [], ['id-aaaaaa111111']);
    host.handle('list_image_files', () => ['/home/u/Trip - Ảnh/a.jpg']);
    const copies: [string, string][][] = [];
    host.handle('copy_files', ({ pairs }) => {
      copies.push(pairs as [string, string][]);
      return [];
    });
    expect(await adoptDroppedImports('/home/u/Trip.album', importing())).toBe(1);
    expect(copies).toEqual([[['/data/dropped-imports/7/a.jpg', '/home/u/Trip - Ảnh/a_111111.jpg']]]);
  });

  it('moves the copied ones and leaves a photo whose copy failed where it was', async () => {
    const a = staged('a.jpg', 'id-a');
    const b = staged('b.jpg', 'id-b');
    openAlbum('/home/u/Trip.album', [a, b], [], ['id-a', 'id-b']);
    host.handle('copy_files', ({ pairs }) => [(pairs as [string, string][])[1][1]]);

    expect(await adoptDroppedImports('/home/u/Trip.album', importing())).toBe(1);
    const album = useAlbum.getState();
    expect(album.spreads[0].imageIds).toEqual([idOf('/home/u/Trip - Ảnh/a.jpg'), 'id-b']);
    expect(album.images.map((m) => m.path).sort()).toEqual([
      '/data/dropped-imports/7/b.jpg',
      '/home/u/Trip - Ảnh/a.jpg',
    ]);
    expect(disk.saves).toHaveLength(1);
    expect(album.importProgress).toBeNull();
  });

  it('adopts nothing when the copy itself fails', async () => {
    openAlbum('/home/u/Trip.album', [staged('a.jpg', 'id-a')], [], ['id-a']);
    host.handle('copy_files', () => {
      throw new Error('No space left on device');
    });
    expect(await adoptDroppedImports('/home/u/Trip.album', importing())).toBe(0);
    expect(useAlbum.getState().spreads[0].imageIds).toEqual(['id-a']);
    expect(useAlbum.getState().importProgress).toBeNull();
  });
});
