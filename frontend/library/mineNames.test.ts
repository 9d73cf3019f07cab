import { describe, expect, it } from 'vitest';
import { baseNameOf, extensionOf, joinIn, prettySub, safeFileName, slugOf, stemOf, takeUniqueName } from './mineNames';

describe('paths in Mine', () => {
  it.each([
    ['/home/u/Mine', 'typo', '/home/u/Mine/typo'],
    ['/home/u/Mine//', 'typo', '/home/u/Mine/typo'],
    // On this machine "\\" is a character of a name, never a separator.
    ['/home/u/Mi\\ne', 'element', '/home/u/Mi\\ne/element'],
    ['/home/u/Mine\\', 'element', '/home/u/Mine\\/element'],
  ])('%s joined with %s is %s', (folder, name, joined) => {
    expect(joinIn(folder, name)).toBe(joined);
  });

  it.each([
    ['/a/b/Logo.png', 'Logo.png', 'Logo', '.png'],
    ['/psd/bìa.cưới.psd', 'bìa.cưới.psd', 'bìa.cưới', '.psd'],
    ['/psd/a\\bìa.psd', 'a\\bìa.psd', 'a\\bìa', '.psd'],
    ['/a/.png', '.png', '', '.png'],
    ['/a/README', 'README', 'README', ''],
    ['/a/b/', '/a/b/', '/a/b/', ''],
  ])('%s has the base name %s, the stem %s and the extension %s', (path, base, stem, ext) => {
    expect(baseNameOf(path)).toBe(base);
    expect(stemOf(path)).toBe(stem);
    expect(extensionOf(path)).toBe(ext);
  });
});

describe('names in Mine', () => {
  it.each([
    ['a\\b/c:d*e?f"g<h>i|j', 'a_b_c_d_e_f_g_h_i_j'],
    ['  Hoa cưới  ', 'Hoa cưới'],
    ['tab\there\u0007', 'tab_here_'],
    ['', 'tai-nguyen'],
    ['   ', 'tai-nguyen'],
  ])('safe name of %j is %j', (text, safe) => {
    expect(safeFileName(text)).toBe(safe);
  });

  it.each([
    ['Bìa cưới – Đà Lạt', 'bia-cuoi-da-lat'],
    ['Ảnh Cưới', 'anh-cuoi'],
    ['%%', 'mau'],
    ['--A__b--', 'a-b'],
    ['x'.repeat(50), 'x'.repeat(40)],
  ])('slug of %j is %j', (text, slug) => {
    expect(slugOf(text)).toBe(slug);
  });

  it('takes the first name free without case and keeps it taken for the rest of the batch', () => {
    const taken = new Set(['flower', 'flower (2)']);
    expect(takeUniqueName('Flower', taken)).toBe('Flower (3)');
    expect(takeUniqueName('flower', taken)).toBe('flower (4)');
    expect(takeUniqueName('Rose', taken)).toBe('Rose');
    expect(takeUniqueName('ROSE', taken)).toBe('ROSE (2)');
  });
});

describe('subfolders as words', () => {
  it.each([
    ['layout-25x35', 'Layout 25x35'],
    ['cover-30x30', 'Cover 30x30'],
    ['typo', 'Typo'],
    ['my_sub-x', 'My_sub X'],
  ])('%s reads %s', (sub, words) => {
    expect(prettySub(sub)).toBe(words);
  });
});
