// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImageMeta, DesignEntry } from '../../shared/records';
import { setAlbumNotifier } from '../../album/notices';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { getDesignLibraryFolder, setDesignLibraryFolder } from '../../shared/designLibraryFolder';
import { translate } from '../../shared/translate';
import { deleteDesign, loadDesignLibrary, saveDesign, useDesignList } from './designLibrary';

const render = vi.hoisted(() => ({ fails: false }));
vi.mock('../../render/spreadImage', () => ({
  renderSpreadImage: vi.fn(async (spread: { id: string }) => {
    if (render.fails) throw new Error('no canvas');
    return { dataUrl: `data:image/jpeg;base64,THUMB${spread.id}`, w: 900, h: 450 };
  }),
}));

const photo = (id: string, path: string): ImageMeta => ({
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
const entry = (name: string): DesignEntry => ({
  id: `lib/${name}.kqmau`,
  category: 'lib',
  name,
  kind: 'album',
  path: `/lib/${name}.kqmau`,
  thumbPath: null,
  modified: 1,
  size: '30x30',
});

let host: MemoryHost;
let notices: string[];
const alerts = () => host.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message);
const written = () => host.calls.filter((c) => c.cmd === 'write_design_file').map((c) => c.args);
const savedJson = () => JSON.parse(written()[0].json as string) as Record<string, unknown>;

beforeEach(() => {
  host = installMemoryHost();
  notices = [];
  setAlbumNotifier((text) => notices.push(text));
  render.fails = false;
  localStorage.clear();
  useDesignList.setState({ designs: [] });
  host.handle('write_design_file', (args) => `${args.dir}/${args.name}.kqmau`);
  host.handle('scan_design_library', () => [entry('Cưới')]);
  host.handle('copy_files', () => []);
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    bgColor: '#202020',
    images: [photo('p1', '/shoot/a.jpg'), photo('p2', '/shoot/b.jpg'), photo('p3', '/other/a.jpg')],
    spreads: [
      testSpread('c', { isCover: true, pages: 2 }),
      testSpread('s1', { templateId: 't', imageIds: ['p1', 'p2'], transforms: { 0: { zoom: 2 } } }),
      testSpread('s2', { imageIds: [''], bgImageId: 'p3' }),
    ],
    currentIndex: 2,
  });
});
afterEach(() => setAlbumNotifier(() => {}));

describe('saving a design', () => {
  it('saves the album without photos into the library folder and lists it again', async () => {
    setDesignLibraryFolder('/lib');
    const path = await saveDesign({ name: ' Cưới: Lan ', scope: 'album', withPhotos: false, coverIndex: 1 });
    expect(path).toBe('/lib/Cưới_ Lan.kqmau');
    expect(written()[0]).toMatchObject({ dir: '/lib', name: 'Cưới_ Lan', kind: 'album', thumbB64: 'THUMBs1' });
    const json = savedJson();
    expect(json).toMatchObject({ version: 2, kind: 'album-template', size: '30x30', bgColor: '#202020', images: [] });
    const spreads = json.spreads as { imageIds: string[]; transforms: object; bgImageId: null }[];
    expect(spreads.map((s) => [s.imageIds, s.transforms, s.bgImageId])).toEqual([
      [[], {}, null],
      [[], {}, null],
      [[], {}, null],
    ]);
    expect(host.calls.some((c) => c.cmd === 'copy_files')).toBe(false);
    expect(useDesignList.getState().designs.map((d) => d.name)).toEqual(['Cưới']);
  });

  it('saves one page as a page template, without a thumbnail when drawing fails', async () => {
    setDesignLibraryFolder('/lib');
    render.fails = true;
    await saveDesign({ name: 'Trang', scope: 'page', withPhotos: false, coverIndex: 1 });
    expect(written()[0]).toMatchObject({ kind: 'page', thumbB64: null });
    const json = savedJson();
    expect(json.kind).toBe('page-template');
    expect((json.spreads as { id: string }[]).map((s) => s.id)).toEqual(['s1']);
  });

  it('asks for a folder when none is set, and saves nothing when the question is dismissed', async () => {
    host.dialogAnswers.push(null);
    expect(await saveDesign({ name: 'x', scope: 'album', withPhotos: false, coverIndex: 0 })).toBeNull();
    expect(written()).toEqual([]);
    expect(getDesignLibraryFolder()).toBeNull();

    host.dialogAnswers.push('/picked');
    expect(await saveDesign({ name: 'x', scope: 'album', withPhotos: false, coverIndex: 0 })).toBe('/picked/x.kqmau');
    expect(getDesignLibraryFolder()).toBe('/picked');
  });

  it('keeps the used photos beside the template and tells how many could not be copied', async () => {
    setDesignLibraryFolder('/lib');
    host.handle('copy_files', (args) => [(args.pairs as string[][])[1][1]]);
    vi.spyOn(Date, 'now').mockReturnValue(36 ** 3);
    await saveDesign({ name: 'Kỷ yếu', scope: 'album', withPhotos: true, coverIndex: 1 });
    const pairs = host.calls.find((c) => c.cmd === 'copy_files')!.args.pairs as string[][];
    expect(pairs).toEqual([
      ['/shoot/a.jpg', '/lib/Kỷ yếu-1000.assets/a.jpg'],
      ['/shoot/b.jpg', '/lib/Kỷ yếu-1000.assets/b.jpg'],
      ['/other/a.jpg', '/lib/Kỷ yếu-1000.assets/a-2.jpg'],
    ]);
    const json = savedJson();
    expect((json.images as ImageMeta[]).map((i) => i.path)).toEqual([
      'Kỷ yếu-1000.assets/a.jpg',
      'Kỷ yếu-1000.assets/b.jpg',
      'Kỷ yếu-1000.assets/a-2.jpg',
    ]);
    expect((json.spreads as { imageIds: string[] }[])[1].imageIds).toEqual(['p1', 'p2']);
    expect(written()).toHaveLength(1);
    expect(notices).toEqual([translate("{n} photos couldn't be copied into the template.", { n: 1 })]);
    vi.restoreAllMocks();
  });

  it('lets a failed write reach the caller and nothing else change', async () => {
    setDesignLibraryFolder('/lib');
    host.handle('write_design_file', () =>
      Promise.reject(new Error('Lưu mẫu lỗi: No space left on device (os error 28)')),
    );
    await expect(saveDesign({ name: 'x', scope: 'album', withPhotos: false, coverIndex: 0 })).rejects.toThrow(
      'Lưu mẫu lỗi',
    );
    expect(useDesignList.getState().designs).toEqual([]);
  });

  it('saves nothing for an album without a size', async () => {
    setDesignLibraryFolder('/lib');
    useAlbum.setState({ size: null });
    expect(await saveDesign({ name: 'x', scope: 'album', withPhotos: false, coverIndex: 0 })).toBeNull();
    expect(written()).toEqual([]);
  });
});

describe('the design list', () => {
  it('stays as it was without a folder and is emptied by a failing scan', async () => {
    useDesignList.setState({ designs: [entry('old')] });
    expect(await loadDesignLibrary()).toBe(0);
    expect(useDesignList.getState().designs.map((d) => d.name)).toEqual(['old']);
    setDesignLibraryFolder('/gone');
    host.handle('scan_design_library', () => Promise.reject(new Error('Không phải thư mục: /gone')));
    expect(await loadDesignLibrary()).toBe(0);
    expect(useDesignList.getState().designs).toEqual([]);
  });

  it.each([
    ['removes nothing', () => 0, translate("Couldn't delete {what}.", { what: '“Cưới”' })],
    [
      'fails',
      () => Promise.reject(new Error('not a regular file')),
      `${translate("Couldn't delete {what}.", { what: '“Cưới”' })} not a regular file`,
    ],
  ])('tells when a deletion %s and keeps the design listed', async (_name, answer, notice) => {
    setDesignLibraryFolder('/lib');
    host.handle('delete_pack_item', answer);
    host.dialogAnswers.push(true);
    expect(await deleteDesign(entry('Cưới'))).toBe(false);
    // A failed deletion is a message box the user must close.
    expect(alerts()).toEqual([notice]);
    expect(useDesignList.getState().designs.map((d) => d.name)).toEqual(['Cưới']);
  });

  it('deletes only after a yes, then lists the folder again', async () => {
    setDesignLibraryFolder('/lib');
    let listed = [entry('Cưới'), entry('Tết')];
    host.handle('scan_design_library', () => listed);
    host.handle('delete_pack_item', (args) => {
      listed = listed.filter((e) => e.path !== args.path);
      return 1;
    });
    host.dialogAnswers.push(false);
    expect(await deleteDesign(entry('Tết'))).toBe(false);
    expect(host.calls.some((c) => c.cmd === 'delete_pack_item')).toBe(false);
    host.dialogAnswers.push(true);
    expect(await deleteDesign(entry('Tết'))).toBe(true);
    expect(host.calls.filter((c) => c.cmd === 'delete_pack_item').map((c) => c.args.path)).toEqual(['/lib/Tết.kqmau']);
    expect(useDesignList.getState().designs.map((d) => d.name)).toEqual(['Cưới']);
    expect(notices).toEqual([]);
  });
});
