import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { packsFolder } from './libraryFolders';

let host: MemoryHost;
beforeEach(() => {
  host = installMemoryHost();
});

describe('packsFolder', () => {
  it('lies under the local data folder', async () => {
    host.handle('plugin:path|resolve_directory', () => '/home/u/.local/share/com.orvak.folioforge2');
    await expect(packsFolder('typo')).resolves.toBe('/home/u/.local/share/com.orvak.folioforge2/packs/typo');
  });
});
