import { beforeEach, describe, expect, it } from 'vitest';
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
    spreads: [testSpread('t1', { imageIds: ['old', 'evil', 'climb'], bgImageId: 'old' })],
    images: [
      kept('old', 'Lan-x.assets/a.jpg'),
      kept('evil', '/home/u/.ssh/id_rsa.jpg'),
      kept('climb', 'Lan-x.assets/../../../etc/b.jpg'),
    ],
  });

let host: MemoryHost;
let disk: TestDisk;

beforeEach(() => {
  host = installMemoryHost();
  disk = installTestDisk(host);
  setAlbumNotifier(() => {});
  useProject.setState({ path: null, name: '' });
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState() });
  host.handle('path_ids', ({ paths }) => (paths as string[]).map((p) => `id:${p}`));
});

describe('a new album from an album template', () => {
  it('takes back the kept photos that lie beside the template, and no file elsewhere', async () => {
    host.handle('read_design_file', () => templateText(true));
    host.dialogAnswers.push('/albums/Khach');
    expect(await newFromAlbumTemplate(TEMPLATE)).toBe(true);

    const pathCalls = host.calls.filter((c) => c.cmd === 'path_ids').map((c) => c.args.paths as string[]);
    expect(pathCalls).toEqual([['/lib/Cưới/Lan-x.assets/a.jpg']]);
    const s = useAlbum.getState();
    expect(s.images.map((i) => [i.id, i.path])).toEqual([
      ['id:/lib/Cưới/Lan-x.assets/a.jpg', '/lib/Cưới/Lan-x.assets/a.jpg'],
    ]);
    // The photos that would leave the folder stay missing on the page.
    expect(s.spreads[0].imageIds).toEqual(['id:/lib/Cưới/Lan-x.assets/a.jpg', 'evil', 'climb']);
    expect(s.spreads[0].bgImageId).toBe('id:/lib/Cưới/Lan-x.assets/a.jpg');
    expect([s.size, s.bgColor, s.density, s.settings.gapPt]).toEqual(['25x35', '#fafafa', 'can', 6]);

    expect(useProject.getState()).toMatchObject({ path: '/albums/Khach.album', name: 'Khach' });
    const saved = JSON.parse(disk.files.get('/albums/Khach.album')!) as { imagePaths: string[] };
    expect(saved.imagePaths).toEqual(['/lib/Cưới/Lan-x.assets/a.jpg']);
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
