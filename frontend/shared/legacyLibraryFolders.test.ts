// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getDesignLibraryFolder, setDesignLibraryFolder } from './designLibraryFolder';
import {
  forgetLayoutLibrary,
  getElementFolder,
  getLayoutLibraryFolder,
  getTypoLibraryFolder,
  setElementFolder,
  setLayoutLibraryFolder,
  setTypoLibraryFolder,
} from './legacyLibraryFolders';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('remembered folders', () => {
  it('forgets a layout library with its release link and nothing else', () => {
    setLayoutLibraryFolder('/packs/layout');
    setTypoLibraryFolder('/packs/typo');
    localStorage.setItem('folioforge2.layoutReleaseUrl', 'https://x');
    localStorage.setItem('folioforge2.typoReleaseUrl', 'https://y');
    forgetLayoutLibrary();
    expect(getLayoutLibraryFolder()).toBeNull();
    expect(localStorage.getItem('folioforge2.layoutReleaseUrl')).toBeNull();
    expect(getTypoLibraryFolder()).toBe('/packs/typo');
    expect(localStorage.getItem('folioforge2.typoReleaseUrl')).toBe('https://y');
  });

  it('turns a failing storage into no value for the settings, but not for the element folder', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(getDesignLibraryFolder()).toBeNull();
    expect(() => setDesignLibraryFolder('/d')).not.toThrow();
    expect(() => getElementFolder()).toThrow('denied');
    expect(() => setElementFolder('/e')).toThrow('full');
  });
});
