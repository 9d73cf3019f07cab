import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { loadFontFiles, scanFontFolder } from './fontCommands';

let host: MemoryHost;

beforeEach(() => {
  host = installMemoryHost();
  host.reset();
});

describe('font command wrappers', () => {
  it.each([
    [() => scanFontFolder('/usr/share/fonts'), 'scan_font_folder', { path: '/usr/share/fonts' }],
    [() => loadFontFiles(['/a.ttf', '/b.otf']), 'load_fonts', { paths: ['/a.ttf', '/b.otf'] }],
  ] as const)('%#: calls %s with its arguments', async (call, name, args) => {
    host.handle(name, () => 'answer');
    await expect(call()).resolves.toBe('answer');
    expect(host.calls).toEqual([{ cmd: name, args }]);
  });

  it('rejects with the command failure text', async () => {
    host.handle('load_fonts', () => {
      throw new Error('/a.ttf: No such file or directory (os error 2)');
    });
    await expect(loadFontFiles(['/a.ttf'])).rejects.toThrow('/a.ttf: No such file');
  });
});
