import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import * as folders from './libraryFolders';

let host: MemoryHost;
beforeEach(() => {
  host = installMemoryHost();
  localStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

describe('remembered folders', () => {
  it('forgets a layout library with its release link and nothing else', () => {
    folders.setLayoutLibraryFolder('/packs/layout');
    folders.setTypoLibraryFolder('/packs/typo');
    localStorage.setItem('folioforge2.layoutReleaseUrl', 'https://x');
    localStorage.setItem('folioforge2.typoReleaseUrl', 'https://y');
    folders.forgetLayoutLibrary();
    expect(folders.getLayoutLibraryFolder()).toBeNull();
    expect(localStorage.getItem('folioforge2.layoutReleaseUrl')).toBeNull();
    expect(folders.getTypoLibraryFolder()).toBe('/packs/typo');
    expect(localStorage.getItem('folioforge2.typoReleaseUrl')).toBe('https://y');
  });

  it('turns a failing storage into no value for the settings, but not for the element folder', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(folders.getDesignLibraryFolder()).toBeNull();
    expect(() => folders.setDesignLibraryFolder('/d')).not.toThrow();
    expect(() => folders.getElementFolder()).toThrow('denied');
    expect(() => folders.setElementFolder('/e')).toThrow('full');
  });
});

describe('pickFolder', () => {
  it.each([
    ['/home/u/Ảnh', '/home/u/Ảnh'],
    [null, null],
    [['/a', '/b'], null],
    ['', null],
  ])('answers %j as %j', async (answer, picked) => {
    host.dialogAnswers.push(answer);
    await expect(folders.pickFolder()).resolves.toBe(picked);
    expect(host.calls[0]).toEqual({ cmd: 'plugin:dialog|open', args: { directory: true, multiple: false } });
  });
});

describe('packsFolder', () => {
  it('lies under the local data folder', async () => {
    host.handle('plugin:path|resolve_directory', () => '/home/u/.local/share/com.orvak.folioforge2');
    await expect(folders.packsFolder('typo')).resolves.toBe('/home/u/.local/share/com.orvak.folioforge2/packs/typo');
  });
});
