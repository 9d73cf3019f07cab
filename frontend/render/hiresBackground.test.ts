// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { useLibrary } from '../library/libraryStore';
import type { LayoutEntry } from '../shared/layoutCommands';
import { resolveHiresBg } from './hiresBackground';

let host: MemoryHost;
const layout = (id: string, bgPath: string | null) => ({ id, bgPath }) as LayoutEntry;

beforeEach(() => {
  host = installMemoryHost();
  host.reset();
  localStorage.clear();
  useLibrary.setState({ layouts: [layout('kho/wedding/w01', '/store/w01.bg.jpg')] });
});

describe('resolveHiresBg', () => {
  it('reads the background beside the library entry first', async () => {
    host.handle('read_layout_bg_path', ({ path }) => `data:image/jpeg;base64,${path}`);
    await expect(resolveHiresBg({ id: 'kho/wedding/w01' })).resolves.toBe('data:image/jpeg;base64,/store/w01.bg.jpg');
  });

  it.each([
    ['the legacy folder', 'folioforge.layoutFolder', '/old'],
    ['the layout library', 'folioforge2.layoutLibrary', '/lib'],
  ])('falls back to %s by the last part of the id', async (_, key, folder) => {
    host.handle('read_layout_bg_path', () => {
      throw new Error('Đọc layout lỗi');
    });
    host.handle('read_layout_bg', (args) => `bg:${args.folder}:${args.name}`);
    localStorage.setItem(key, folder);
    await expect(resolveHiresBg({ id: 'kho/wedding/w01' })).resolves.toBe(`bg:${folder}:w01`);
  });

  it('prefers the legacy folder over the layout library', async () => {
    host.handle('read_layout_bg', (args) => `bg:${args.folder}`);
    localStorage.setItem('folioforge.layoutFolder', '/old');
    localStorage.setItem('folioforge2.layoutLibrary', '/lib');
    await expect(resolveHiresBg({ id: 'x/custom' })).resolves.toBe('bg:/old');
  });

  it.each([
    ['no entry and no folder', () => {}],
    [
      'a failing folder read',
      () => {
        localStorage.setItem('folioforge2.layoutLibrary', '/lib');
        host.handle('read_layout_bg', () => {
          throw new Error('gone');
        });
      },
    ],
  ])('answers null for %s', async (_, arrange) => {
    arrange();
    await expect(resolveHiresBg({ id: 'other' })).resolves.toBeNull();
  });
});
