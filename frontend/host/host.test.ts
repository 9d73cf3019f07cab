import { beforeEach, describe, expect, it } from 'vitest';
import { Channel, convertFileSrc, dialog, invoke, joinPath, listen } from './index';
import { installMemoryHost, type MemoryHost } from './memory';

let host: MemoryHost;
beforeEach(() => {
  host = installMemoryHost();
});

describe('invoke', () => {
  it('passes arguments and answers, and rejects with the failure text', async () => {
    host.handle('file_mtime_ms', (args) => (args.path === '/a.jpg' ? 42 : Promise.reject(new Error('Lỗi'))));
    await expect(invoke('file_mtime_ms', { path: '/a.jpg' })).resolves.toBe(42);
    await expect(invoke('file_mtime_ms', { path: '/b.jpg' })).rejects.toThrow('Lỗi');
    await expect(invoke('nope')).rejects.toThrow('Không có lệnh nope');
    expect(host.calls.map((c) => c.cmd)).toEqual(['file_mtime_ms', 'file_mtime_ms', 'nope']);
  });

  it('turns channels into their wire form and delivers messages in order', async () => {
    const got: unknown[] = [];
    const channel = new Channel<number>((m) => got.push(m));
    host.handle('import_files', async (args) => {
      expect(args.onEvent).toEqual({ __kfChannel: channel.channelId });
      host.send(channel, 1);
      host.send(channel, 2);
      return null;
    });
    await invoke('import_files', { paths: [], onEvent: channel });
    expect(got).toEqual([1, 2]);
  });
});

describe('events and dialogs', () => {
  it('listens until told to stop', async () => {
    const got: unknown[] = [];
    const stop = await listen<string>('zoom-cmd', (e) => got.push(e.payload));
    host.emit('zoom-cmd', 'zoom_in');
    stop();
    host.emit('zoom-cmd', 'zoom_out');
    expect(got).toEqual(['zoom_in']);
  });

  it('answers dialogs from the scripted list, then with nothing', async () => {
    host.dialogAnswers.push('/photos', true);
    await expect(dialog.open({ directory: true })).resolves.toBe('/photos');
    await expect(dialog.confirm('Xoá?')).resolves.toBe(true);
    await expect(dialog.open()).resolves.toBeNull();
  });
});

describe('paths', () => {
  it.each([
    [['/home/u', 'a.jpg'], '/home/u/a.jpg'],
    [['/home/u/', '/sub/', 'b.png'], '/home/u/sub/b.png'],
    [['/', 'x'], '/x'],
    [['rel', '', 'x'], 'rel/x'],
  ])('joins %j', (parts, joined) => {
    expect(joinPath(...parts)).toBe(joined);
  });

  it('encodes each segment of an asset address', () => {
    expect(convertFileSrc('/home/u/Ảnh #1/a b.jpg')).toBe('asset://localhost/home/u/%E1%BA%A2nh%20%231/a%20b.jpg');
  });
});
