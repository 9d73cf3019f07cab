import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost } from '../host/memory';
import type { ImageMeta } from '../shared/records';
import { useMissingItems } from '../album/missingItems';
import { useProject } from '../album/project';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { installTestDisk, type TestDisk } from '../album/testDisk';
import { testSpread } from '../album/testSpreads';
import type { ImportEvent } from '../photos/importRunner';
import { elementDestinations, elementFilesOf, packageProject, photoDestinations } from './packageProject';

const host = installMemoryHost();
let disk: TestDisk;
const record = (path: string, id = `id:${path}`): ImageMeta => ({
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
const importing = async (paths: readonly string[], onEvent: (event: ImportEvent) => void) => {
  for (const path of paths) onEvent({ kind: 'image', ...record(path) });
};
const FOLDER = '/home/u/Trip - Ảnh';

beforeEach(() => {
  disk = installTestDisk(host);
  host.handle('list_image_files', () => []);
  host.handle('file_mtime_ms', () => {
    throw new Error('No such file or directory');
  });
});

describe('packaging names', () => {
  it('gives two photos of one name the name and the name with the end of the id', () => {
    const images = [record('/a/a.jpg', 'id-first000001'), record('/b/A.jpg', 'id-second12345'), record('/c/b.jpg')];
    expect([...photoDestinations(images, FOLDER, []).values()]).toEqual([
      `${FOLDER}/a.jpg`,
      `${FOLDER}/A_d12345.jpg`,
      `${FOLDER}/b.jpg`,
    ]);
  });

  it('never takes the name of another file in the folder, but keeps a photo already there', () => {
    const images = [record('/a/x.jpg', 'id-xxxxxx111111'), record(`${FOLDER}/y.jpg`, 'id-yyyyyy222222')];
    const present = [`${FOLDER}/X.JPG`, `${FOLDER}/y.jpg`];
    expect([...photoDestinations(images, FOLDER, present).values()]).toEqual([
      `${FOLDER}/x_111111.jpg`,
      `${FOLDER}/y.jpg`,
    ]);
  });

  it('keeps a backslash as a character of a file name, for photos and element files', async () => {
    const images = [record('/a/x\\y.jpg', 'id-xxxxxx111111'), record('/b/y.jpg', 'id-yyyyyy222222')];
    expect([...photoDestinations(images, FOLDER, []).values()]).toEqual([`${FOLDER}/x\\y.jpg`, `${FOLDER}/y.jpg`]);
    const to = await elementDestinations(['/lib/a\\star.png', '/lib/star.png'], FOLDER, async () => false);
    expect([...to.values()]).toEqual([`${FOLDER}/Lop/a\\star.png`, `${FOLDER}/Lop/star.png`]);
  });

  it('goes on numbering when the name with the end of the id is taken too', () => {
    const images = [record('/a/x.jpg', 'id-xxxxxx111111'), record('/b/x.jpg', 'id-zzzzzz111111')];
    const present = [`${FOLDER}/x.jpg`, `${FOLDER}/x_111111.jpg`, `${FOLDER}/x_111111-2.jpg`];
    expect([...photoDestinations(images, FOLDER, present).values()]).toEqual([
      `${FOLDER}/x_111111-3.jpg`,
      `${FOLDER}/x_111111-4.jpg`,
    ]);
  });

  it('numbers element files of one name from 2, skipping names on disk', async () => {
    const files = ['/lib/a/star.png', '/lib/b/star.png', '/lib/c/Star.png'];
    const taken = new Set([`${FOLDER}/Lop/star-2.png`]);
    const to = await elementDestinations(files, FOLDER, async (p) => taken.has(p));
    expect([...to.values()]).toEqual([
      `${FOLDER}/Lop/star.png`,
      `${FOLDER}/Lop/star-3.png`,
      `${FOLDER}/Lop/Star-2.png`,
    ]);
  });

  it('takes an element’s own file, else a user library item’s, and only element images', () => {
    const spreads = [
      testSpread('s', {
        elements: [
          { id: 'e1', elementId: 'pack/x', srcPath: '/lib/x.png', x: 0, y: 0, w: 0.1, h: 0.1 },
          { id: 'e2', elementId: 'me/flower', x: 0, y: 0, w: 0.1, h: 0.1 },
          { id: 'e3', elementId: 'pack/none', x: 0, y: 0, w: 0.1, h: 0.1 },
          { id: 'e4', elementId: 'pack/x', srcPath: '/home/u/.ssh/id_rsa', x: 0, y: 0, w: 0.1, h: 0.1 },
          { id: 'e5', elementId: 'me/evil', x: 0, y: 0, w: 0.1, h: 0.1 },
        ],
      } as never),
    ];
    const files: Record<string, string> = { 'me/flower': '/mine/flower.png', 'me/evil': '/mine/../etc/a.png' };
    const fileOf = (id: string) => files[id];
    expect(elementFilesOf(spreads, fileOf)).toEqual(['/lib/x.png', '/mine/flower.png']);
  });
});

describe('packaging a project', () => {
  const open = (images: ImageMeta[]) => {
    useAlbum.setState({
      ...initialAlbumDocument(),
      ...initialEditorState(),
      size: '30x30',
      images,
      spreads: [testSpread('s', { imageIds: images.map((m) => m.id) })],
    });
    useMissingItems.getState().clear();
    useProject.getState().openProject('/home/u/Trip.album', 'Trip');
  };

  it('copies the photos beside the project, points the album at them and saves', async () => {
    open([record('/p/a.jpg'), record('/q/b.jpg')]);
    const copied: [string, string][][] = [];
    host.handle('copy_files', ({ pairs }) => {
      copied.push(pairs as [string, string][]);
      return [];
    });
    const messages: { message: string; kind: string }[] = [];
    host.handle('plugin:dialog|message', (a) => void messages.push(a as { message: string; kind: string }));
    await packageProject(importing);
    expect(copied[0]).toEqual([
      ['/p/a.jpg', `${FOLDER}/a.jpg`],
      ['/q/b.jpg', `${FOLDER}/b.jpg`],
    ]);
    expect(useAlbum.getState().spreads[0].imageIds).toEqual([`id:${FOLDER}/a.jpg`, `id:${FOLDER}/b.jpg`]);
    expect(JSON.parse(disk.files.get('/home/u/Trip.album')!).imagePaths).toEqual([
      `${FOLDER}/a.jpg`,
      `${FOLDER}/b.jpg`,
    ]);
    expect(messages[0]).toMatchObject({ message: `Đã gom 2 ảnh vào cạnh dự án.\n${FOLDER}`, kind: 'info' });
    expect(useMissingItems.getState().relinking).toBe(false);
  });

  it('says which files took another name, the folder holding files of theirs', async () => {
    open([record('/p/a.jpg', 'id-aaaaaa123456'), record('/q/b.jpg')]);
    host.handle('list_image_files', () => [`${FOLDER}/a.jpg`]);
    const copied: [string, string][][] = [];
    host.handle('copy_files', ({ pairs }) => {
      copied.push(pairs as [string, string][]);
      return [];
    });
    const messages: { message: string }[] = [];
    host.handle('plugin:dialog|message', (a) => void messages.push(a as { message: string }));
    await packageProject(importing);
    expect(copied[0].map(([, to]) => to)).toEqual([`${FOLDER}/a_123456.jpg`, `${FOLDER}/b.jpg`]);
    expect(messages[0].message).toBe(
      `Đã gom 2 ảnh vào cạnh dự án.\n${FOLDER}\nĐã đặt tên khác để không file nào thay file khác: a.jpg → a_123456.jpg`,
    );
  });

  it('counts only the photos it pointed the album at', async () => {
    open([record('/p/a.jpg'), record('/q/b.jpg')]);
    host.handle('copy_files', () => []);
    const messages: { message: string }[] = [];
    host.handle('plugin:dialog|message', (a) => void messages.push(a as { message: string }));
    // The copy of b.jpg cannot be read: b stays on its old file.
    await packageProject(async (paths, onEvent) => {
      for (const path of paths) if (!path.endsWith('/b.jpg')) onEvent({ kind: 'image', ...record(path) });
    });
    expect(useAlbum.getState().spreads[0].imageIds).toEqual([`id:${FOLDER}/a.jpg`, 'id:/q/b.jpg']);
    expect(messages[0].message).toBe(`Đã gom 1 ảnh vào cạnh dự án.\n${FOLDER}`);
  });

  it('stops before changing the album when a copy fails, and says how many', async () => {
    open([record('/p/a.jpg'), record('/q/b.jpg')]);
    host.handle('copy_files', () => [`${FOLDER}/b.jpg`]);
    const messages: { message: string; kind: string }[] = [];
    host.handle('plugin:dialog|message', (a) => void messages.push(a as { message: string; kind: string }));
    const before = useAlbum.getState().spreads;
    await packageProject(importing);
    expect(useAlbum.getState().spreads).toBe(before);
    expect(disk.saves).toHaveLength(0);
    expect(messages[0]).toMatchObject({ message: 'Không chép được 1 ảnh — đã dừng đóng gói.', kind: 'error' });
    expect(useMissingItems.getState().relinking).toBe(false);
  });

  it('says so when there is nothing to package', async () => {
    open([]);
    const messages: { message: string }[] = [];
    host.handle('plugin:dialog|message', (a) => void messages.push(a as { message: string }));
    await packageProject(importing);
    expect(messages[0].message).toBe('Dự án này không có ảnh nào để đóng gói.');
  });
});
