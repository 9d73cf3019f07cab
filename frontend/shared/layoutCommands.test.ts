import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import * as commands from './layoutCommands';

let host: MemoryHost;

beforeEach(() => {
  host = installMemoryHost();
  host.reset();
});

describe('layout command wrappers', () => {
  it.each([
    [() => commands.scanLayoutLibrary('/lib'), 'scan_layout_library', { root: '/lib' }],
    [() => commands.readLayoutJson('/lib/a.json'), 'read_layout_json', { path: '/lib/a.json' }],
    [() => commands.readLayoutBgPath('/lib/a.bg.jpg'), 'read_layout_bg_path', { path: '/lib/a.bg.jpg' }],
    [() => commands.readLayoutFgPath('/lib/a.fg.png'), 'read_layout_fg_path', { path: '/lib/a.fg.png' }],
    [
      () => commands.readLayoutSibling('/lib/a.json', 'm.png'),
      'read_layout_sibling',
      { path: '/lib/a.json', name: 'm.png' },
    ],
    [() => commands.readLayoutBg('/lib', 'a'), 'read_layout_bg', { folder: '/lib', name: 'a' }],
    [() => commands.deletePackItem('/lib/a.json'), 'delete_pack_item', { path: '/lib/a.json' }],
  ] as const)('%#: calls %s with its arguments', async (call, name, args) => {
    host.handle(name, () => 'answer');
    await expect(call()).resolves.toBe('answer');
    expect(host.calls).toEqual([{ cmd: name, args }]);
  });

  it('hands the failure text on', async () => {
    host.handle('read_layout_json', () => {
      throw new Error('Đọc layout lỗi: No such file or directory (os error 2)');
    });
    await expect(commands.readLayoutJson('/x.json')).rejects.toThrow(
      'Đọc layout lỗi: No such file or directory (os error 2)',
    );
  });
});
