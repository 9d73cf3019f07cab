import { beforeEach, describe, expect, it } from 'vitest';
import { setAlbumNotifier } from '../album/notices';
import { installMemoryHost } from '../host/memory';
import type { LayoutEntry } from '../shared/layoutCommands';
import type { TypoEntry } from '../shared/records';
import { translate } from '../shared/translate';
import { deleteLibraryElement, deleteLibraryLayout, deleteLibraryTypo } from './libraryDeletion';
import { toTypoRecord, useElements, useTypos } from './libraryItems';
import { useLibrary } from './libraryStore';

const host = installMemoryHost();
const alerts = () => host.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message);
const notices: string[] = [];

const layout: LayoutEntry = {
  id: 'pack/cuoi-30x30/l1',
  category: 'cuoi-30x30',
  name: 'Hai ảnh',
  jsonPath: '/packs/layout/cuoi-30x30/l1.json',
  thumbPath: null,
  bgPath: null,
  fgPath: null,
  slotCount: 2,
  added: null,
  ratioWH: 2,
  sourcePath: null,
};
const typo: TypoEntry = {
  id: 'pack/tet/t1',
  category: 'tet',
  rawId: 't1',
  ratioWH: 1,
  texts: [],
  previewPath: '/packs/typo/tet/t1.preview.png',
  decoPath: null,
  textPath: null,
  added: null,
  parts: false,
  base: false,
  elements: null,
  slots: null,
  partPaths: {},
  sourcePath: null,
};
const element = {
  id: 'pack/hoa/e1',
  category: 'hoa',
  name: 'Hoa',
  ratioWH: 1,
  path: '/packs/element/e1.png',
  isPsd: false,
};

const asked = () =>
  host.calls.filter((c) => c.cmd === 'plugin:dialog|ask').map((c) => [c.args.message, c.args.title, c.args.kind]);
const deleted = () => host.calls.filter((c) => c.cmd === 'delete_pack_item').map((c) => c.args.path);

beforeEach(() => {
  host.reset();
  notices.length = 0;
  setAlbumNotifier((text) => notices.push(text));
  useLibrary.setState({ packLayouts: [layout], userLayouts: [], layouts: [layout], typos: [typo] });
  useTypos.setState({ typos: [toTypoRecord(typo)] });
  useElements.setState({ elements: [element], userElements: [] });
});

const question = (what: string) => [
  translate("Delete {what}? This can't be undone.", { what }),
  translate('Delete resource'),
  'warning',
];

describe('deleting library items', () => {
  it('asks about a layout by name and category, then deletes its files and drops it', async () => {
    host.dialogAnswers.push(true);
    host.handle('delete_pack_item', () => 4);
    expect(await deleteLibraryLayout(layout)).toBe(true);
    expect(asked()).toEqual([question('layout "Hai ảnh" (cuoi-30x30)')]);
    expect(deleted()).toEqual([layout.jsonPath]);
    expect(useLibrary.getState().layouts).toEqual([]);
    expect(notices).toEqual([]);
  });

  it('does nothing on no', async () => {
    host.dialogAnswers.push(false);
    expect(await deleteLibraryLayout(layout)).toBe(false);
    expect(deleted()).toEqual([]);
    expect(useLibrary.getState().layouts).toEqual([layout]);
  });

  it.each([
    ['removes no file', () => 0, translate("Couldn't delete {what}.", { what: 'element "Hoa"' })],
    [
      'fails',
      () => Promise.reject(new Error('Permission denied')),
      `${translate("Couldn't delete {what}.", { what: 'element "Hoa"' })} Permission denied`,
    ],
  ])('tells the user and keeps the item when the deletion %s', async (_, answer, notice) => {
    host.dialogAnswers.push(true);
    host.handle('delete_pack_item', answer);
    expect(await deleteLibraryElement(element.id, element.path, element.name)).toBe(false);
    // A failed deletion is a message box the user must close.
    expect(alerts()).toEqual([notice]);
    expect(useElements.getState().elements).toEqual([element]);
  });

  it('names an element without a name by the bare word', async () => {
    host.dialogAnswers.push(false);
    await deleteLibraryElement(element.id);
    expect(asked()).toEqual([question('element')]);
  });

  it('deletes a typo by its preview file and drops it from both typo stores', async () => {
    host.dialogAnswers.push(true);
    host.handle('delete_pack_item', () => 3);
    expect(await deleteLibraryTypo(typo.id)).toBe(true);
    expect(asked()).toEqual([question('typo')]);
    expect(deleted()).toEqual([typo.previewPath]);
    expect([useLibrary.getState().typos, useTypos.getState().typos]).toEqual([[], []]);
  });
});
