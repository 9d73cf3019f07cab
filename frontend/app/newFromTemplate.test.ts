import { beforeEach, describe, expect, it } from 'vitest';
import { useMissingItems } from '../album/missingItems';
import type { ImageMeta } from '../shared/records';
import { setAlbumNotifier } from '../album/notices';
import { useProject } from '../album/project';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { installTestDisk, type TestDisk } from '../album/testDisk';
import { testSpread } from '../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { newFromAlbumTemplate } from './newFromTemplate';

const kept = (id: string, path: string): ImageMeta => ({
  id,
  path,
  name: id,
  width: 3,
  height: 2,
  ratio: 1.5,
  capturedAt: '',
  thumb: '',
  isBw: false,
});
const TEMPLATE = '/lib/Cưới/Lan.kqmau';
const templateText = (withPhotos: boolean) =>
  JSON.stringify({
    version: 2,
    kind: 'album-template',
    name: 'Lan',
    size: '25x35',
    bgColor: '#fafafa',
    settings: { gapPt: 6 },
    withPhotos,
    spreads: [testSpread('t1', { imageIds: ['old', 'evil', 'climb', 'gone'], bgImageId: 'old' })],
    images: [
      kept('old', 'Lan-x.assets/a.jpg'),
      kept('evil', '/home/u/.ssh/id_rsa.jpg'),
      kept('climb', 'Lan-x.assets/../../../etc/b.jpg'),
      kept('gone', 'Lan-x.assets/never-copied.jpg'),
    ],
  });

let host: MemoryHost;
let disk: TestDisk;

beforeEach(() => {
  host = installMemoryHost();
  disk = installTestDisk(host);
  setAlbumNotifier(() => {});
  useProject.setState({ path: null, name: '' });
  useMissingItems.getState().clear();
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState() });
  host.handle('path_ids', ({ paths }) => (paths as string[]).map((p) => `id:${p}`));
  host.handle('list_image_files', ({ path }) =>
    path === '/lib/Cưới/Lan-x.assets' ? ['/lib/Cưới/Lan-x.assets/a.jpg', '/lib/Cưới/Lan-x.assets/other.jpg'] : [],
  );
});

describe('a new album from an album template', () => {
  it('takes back the kept photos that lie beside the template, and reports the others as missing', async () => {
    host.handle('read_design_file', () => templateText(true));
    host.dialogAnswers.push('/albums/Khach');
    expect(await newFromAlbumTemplate(TEMPLATE)).toBe(true);

    // No file outside the template's folder is ever named to the program.
    const named = host.calls.flatMap((c) => (c.cmd === 'path_ids' ? (c.args.paths as string[]) : []));
    expect(named.every((p) => p.startsWith('/lib/Cưới/') && !p.includes('..'))).toBe(true);
    const s = useAlbum.getState();
    expect(s.images.map((i) => [i.id, i.path])).toEqual([
      ['id:/lib/Cưới/Lan-x.assets/a.jpg', '/lib/Cưới/Lan-x.assets/a.jpg'],
    ]);
    // Refused and never-copied photos are missing ones, under their file names: the health
    // banner lists them, and their frames can be found again by relinking.
    const missing = ['/lib/Cưới/id_rsa.jpg', '/lib/Cưới/b.jpg', '/lib/Cưới/Lan-x.assets/never-copied.jpg'];
    expect(useMissingItems.getState().missingPhotos).toEqual(missing);
    expect(s.spreads[0].imageIds).toEqual(['id:/lib/Cưới/Lan-x.assets/a.jpg', ...missing.map((p) => `id:${p}`)]);
    expect(s.spreads[0].bgImageId).toBe('id:/lib/Cưới/Lan-x.assets/a.jpg');
    expect([s.size, s.bgColor, s.density, s.settings.gapPt]).toEqual(['25x35', '#fafafa', 'can', 6]);

    expect(useProject.getState()).toMatchObject({ path: '/albums/Khach.album', name: 'Khach' });
    const saved = JSON.parse(disk.files.get('/albums/Khach.album')!) as { imagePaths: string[] };
    expect(saved.imagePaths).toEqual(['/lib/Cưới/Lan-x.assets/a.jpg', ...missing]);
  });

  it('starts with empty pages when the template kept no photos', async () => {
    host.handle('read_design_file', () => templateText(false));
    host.dialogAnswers.push('/albums/Moi.album');
    expect(await newFromAlbumTemplate(TEMPLATE)).toBe(true);
    const s = useAlbum.getState();
    expect([s.images, s.spreads[0].imageIds, s.spreads[0].bgImageId]).toEqual([[], [], null]);
    expect(host.calls.some((c) => c.cmd === 'path_ids')).toBe(false);
    expect(useProject.getState()).toMatchObject({ path: '/albums/Moi.album', name: 'Moi' });
  });

  it('makes nothing when the save question is dismissed', async () => {
    host.handle('read_design_file', () => templateText(true));
    host.dialogAnswers.push(null);
    expect(await newFromAlbumTemplate(TEMPLATE)).toBe(false);
    expect(useAlbum.getState().spreads).toEqual([]);
    expect(disk.saves).toEqual([]);
  });
});
