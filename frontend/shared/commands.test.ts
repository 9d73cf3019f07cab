import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import * as commands from './commands';
import * as layoutCommands from './layoutCommands';

let host: MemoryHost;
beforeEach(() => {
  host = installMemoryHost();
  commands.clearElementImageCache();
});

describe('command wrappers', () => {
  it.each([
    ['openFolder', () => commands.openFolder('/p'), 'open_folder', { path: '/p' }],
    ['revealInFolder', () => commands.revealInFolder('/p/a.jpg'), 'reveal_in_folder', { path: '/p/a.jpg' }],
    ['openInEditor', () => commands.openInEditor('/p/a.psd'), 'open_in_editor', { path: '/p/a.psd' }],
    ['copyFiles', () => commands.copyFiles([['/a', '/b']]), 'copy_files', { pairs: [['/a', '/b']] }],
    ['fileMtimeMs', () => commands.fileMtimeMs('/a'), 'file_mtime_ms', { path: '/a' }],
    [
      'updateRecentMenu',
      () => commands.updateRecentMenu([['/x.album', 'X']]),
      'update_recent_menu',
      { recents: [['/x.album', 'X']] },
    ],
    ['cancelImport', () => commands.cancelImport(), 'cancel_import', {}],
    ['scanLayoutLibrary', () => commands.scanLayoutLibrary('/l'), 'scan_layout_library', { root: '/l' }],
    [
      'writeDesignFile',
      () => commands.writeDesignFile('/d', 'Cưới', 'page-template', '{}', null),
      'write_design_file',
      { dir: '/d', name: 'Cưới', kind: 'page-template', json: '{}', thumbB64: null },
    ],
    ['readDesignFile', () => commands.readDesignFile('/d/a.kqmau'), 'read_design_file', { path: '/d/a.kqmau' }],
    ['scanDesignLibrary', () => commands.scanDesignLibrary('/d'), 'scan_design_library', { root: '/d' }],
    ['readLayoutJson', () => layoutCommands.readLayoutJson('/l/a.json'), 'read_layout_json', { path: '/l/a.json' }],
    [
      'readLayoutBgPath',
      () => layoutCommands.readLayoutBgPath('/l/a.json'),
      'read_layout_bg_path',
      { path: '/l/a.json' },
    ],
    [
      'readLayoutFgPath',
      () => layoutCommands.readLayoutFgPath('/l/a.json'),
      'read_layout_fg_path',
      { path: '/l/a.json' },
    ],
    [
      'readLayoutSibling',
      () => layoutCommands.readLayoutSibling('/l/a.json', 'a.t0.png'),
      'read_layout_sibling',
      { path: '/l/a.json', name: 'a.t0.png' },
    ],
    ['deletePackItem', () => commands.deletePackItem('/l/a.json'), 'delete_pack_item', { path: '/l/a.json' }],
    ['scanTypoLibrary', () => commands.scanTypoLibrary('/t'), 'scan_typo_library', { root: '/t' }],
    ['readTypoDeco', () => commands.readTypoDeco('/t/a.png'), 'read_typo_deco', { path: '/t/a.png' }],
    [
      'scanElementFolder',
      () => commands.scanElementFolder('/e', 'vn'),
      'scan_element_folder',
      { root: '/e', prefix: 'vn' },
    ],
    [
      'scanElementFolder without prefix',
      () => commands.scanElementFolder('/e'),
      'scan_element_folder',
      { root: '/e', prefix: null },
    ],
  ] as const)('%s calls its command with its argument keys', async (_name, call, cmd, args) => {
    host.handle(cmd, () => 'answer');
    await expect(call()).resolves.toBe('answer');
    expect(host.calls).toEqual([{ cmd, args }]);
  });

  it('passes the failure text through unchanged', async () => {
    host.handle('open_folder', () => {
      throw new Error('Không thấy thư mục: /nope');
    });
    await expect(commands.openFolder('/nope')).rejects.toThrow('Không thấy thư mục: /nope');
    await expect(commands.fileMtimeMs('/a')).rejects.toThrow('Không có lệnh file_mtime_ms');
  });
});

describe('syncPack', () => {
  it('passes its keys and hands each progress message on before it answers', async () => {
    const got: string[] = [];
    host.handle('sync_pack', (args) => {
      const channel = { channelId: args.onEvent.__kfChannel } as never;
      host.send(channel, { kind: 'started', total: 1, version: 'v2' });
      host.send(channel, { kind: 'file', done: 1, total: 1, name: 'a.json' });
      return 'layout';
    });
    const kind = await commands.syncPack('https://h/r/releases/tag/v2', '/d/packs/layout', (event) =>
      got.push(event.kind),
    );
    expect(kind).toBe('layout');
    expect(got).toEqual(['started', 'file']);
    expect(host.calls[0]).toMatchObject({
      cmd: 'sync_pack',
      args: { releaseUrl: 'https://h/r/releases/tag/v2', dest: '/d/packs/layout' },
    });
  });

  it('rejects with the sync failure text', async () => {
    host.handle('sync_pack', () => {
      throw new Error('Thư mục gói không hợp lệ: /home');
    });
    await expect(commands.syncPack('https://h/r/releases/tag/v2', '/home')).rejects.toThrow(
      'Thư mục gói không hợp lệ: /home',
    );
  });
});

describe('readElementImage', () => {
  it('shares one call between concurrent requests for a path', async () => {
    let release!: (v: string) => void;
    host.handle('read_element_image', () => new Promise<string>((r) => (release = r)));
    const a = commands.readElementImage('/e/rose.png');
    const b = commands.readElementImage('/e/rose.png');
    release('data:image/png;base64,AA==');
    await expect(Promise.all([a, b])).resolves.toEqual(['data:image/png;base64,AA==', 'data:image/png;base64,AA==']);
    expect(host.calls).toHaveLength(1);
  });

  it('keeps a failure until the cache is cleared', async () => {
    host.handle('read_element_image', () => {
      throw new Error('Đọc lỗi');
    });
    await expect(commands.readElementImage('/e/x.png')).rejects.toThrow('Đọc lỗi');
    await expect(commands.readElementImage('/e/x.png')).rejects.toThrow('Đọc lỗi');
    expect(host.calls).toHaveLength(1);
    commands.clearElementImageCache();
    host.handle('read_element_image', () => 'data:image/png;base64,');
    await expect(commands.readElementImage('/e/x.png')).resolves.toBe('data:image/png;base64,');
    expect(host.calls).toHaveLength(2);
  });
});
