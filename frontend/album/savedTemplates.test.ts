import { describe, expect, it } from 'vitest';
import type { ImageMeta } from '../shared/records';
import {
  defaultCoverIndex,
  keptPhotoPath,
  keptPhotos,
  parseSavedTemplate,
  sanitizeName,
  savedSpreadsOf,
  savedTemplateText,
  stripPhotos,
  usedPhotoIds,
  type SavedTemplate,
} from './savedTemplates';
import { testSpread } from './testSpreads';
import { DEFAULT_SETTINGS } from './model';

const photo = (id: string, path: string): ImageMeta => ({
  id,
  path,
  name: path.slice(path.lastIndexOf('/') + 1),
  width: 3,
  height: 2,
  ratio: 1.5,
  capturedAt: '',
  thumb: 'data:image/jpeg;base64,AAAA',
  isBw: false,
});

describe('template names', () => {
  it.each([
    ['  Cô dâu: Lan  ', 'Cô dâu_ Lan'],
    ['a/b\\c*?"<>|', 'a_b_c______'],
    ['   ', 'mau'],
    ['Tết\n2025\u0000x', 'Tết_2025_x'],
    ['Tết 2025', 'Tết 2025'],
  ])('%j is saved as %j', (given, saved) => {
    expect(sanitizeName(given)).toBe(saved);
    expect(sanitizeName(saved)).toBe(saved);
  });
});

describe('what a save keeps', () => {
  const cover = testSpread('c', { isCover: true, imageIds: ['p0'] });
  const empty = testSpread('e');
  const full = testSpread('f', { imageIds: ['', 'p1'], bgImageId: 'p2' });

  it.each([
    ['the current spread when it has a photo', [cover, empty, full], 2, 2],
    ['the first non-cover spread with a photo', [cover, empty, full], 1, 2],
    ['the first spread when only the cover has photos', [cover, empty], 1, 0],
    ['the first spread when none has photos', [empty, testSpread('g')], 1, 0],
  ])('chooses %s as the cover', (_name, spreads, current, chosen) => {
    expect(defaultCoverIndex(spreads, current)).toBe(chosen);
  });

  it('saves one page, or the current one when the chosen index is past the end', () => {
    expect(savedSpreadsOf([cover, empty, full], 'page', 2, 0)).toEqual({ spreads: [full], thumb: full });
    expect(savedSpreadsOf([cover, empty, full], 'page', 9, 1)).toEqual({ spreads: [empty], thumb: empty });
    expect(savedSpreadsOf([cover, empty, full], 'album', 9, 1)).toEqual({
      spreads: [cover, empty, full],
      thumb: cover,
    });
  });

  it('leaves the photos out of a template saved without them', () => {
    const stripped = stripPhotos({ ...full, transforms: { 1: { zoom: 2 } } });
    expect([stripped.imageIds, stripped.transforms, stripped.bgImageId]).toEqual([[], {}, null]);
  });

  it('copies kept photos under names that never collide, in the album order', () => {
    const images = [
      photo('a', '/x/IMG_1.jpg'),
      photo('unused', '/x/other.jpg'),
      photo('b', '/y/IMG_1.jpg'),
      photo('c', '/z/img_1.JPG'),
      photo('d', '/z/.hidden'),
      photo('e', '/w/.hidden'),
    ];
    const used = usedPhotoIds([testSpread('s', { imageIds: ['a', '', 'b', 'c', 'd'], bgImageId: 'e' })]);
    const kept = keptPhotos(images, used, 'T-1.assets');
    expect(kept.copies).toEqual([
      { from: '/x/IMG_1.jpg', name: 'IMG_1.jpg' },
      { from: '/y/IMG_1.jpg', name: 'IMG_1-2.jpg' },
      { from: '/z/img_1.JPG', name: 'img_1-3.JPG' },
      { from: '/z/.hidden', name: '.hidden' },
      { from: '/w/.hidden', name: '.hidden-2' },
    ]);
    expect(kept.records.map((r) => [r.id, r.path])).toEqual([
      ['a', 'T-1.assets/IMG_1.jpg'],
      ['b', 'T-1.assets/IMG_1-2.jpg'],
      ['c', 'T-1.assets/img_1-3.JPG'],
      ['d', 'T-1.assets/.hidden'],
      ['e', 'T-1.assets/.hidden-2'],
    ]);
  });
});

describe('a template read from a file', () => {
  const template: SavedTemplate = {
    version: 2,
    kind: 'page-template',
    name: 'Trang',
    size: '30x30',
    bgColor: '#101010',
    settings: { ...DEFAULT_SETTINGS },
    withPhotos: false,
    spreads: [testSpread('s1', { templateId: 'x' })],
    images: [],
  };

  it('reads back what a save wrote, keys in their order', () => {
    const text = savedTemplateText(template);
    expect(Object.keys(JSON.parse(text) as object)).toEqual([
      'version',
      'kind',
      'name',
      'size',
      'bgColor',
      'settings',
      'withPhotos',
      'spreads',
      'images',
    ]);
    expect(parseSavedTemplate(text, 'page-template')).toEqual({ ok: true, template });
  });

  it.each([
    ['text that is not JSON', '{"kind":', 'not-json'],
    ['another kind', JSON.stringify({ kind: 'page-template', spreads: [{ id: 'a' }] }), 'wrong-kind'],
    ['no spread list', JSON.stringify({ kind: 'album-template', spreads: {} }), 'wrong-kind'],
    [
      'only entries that are not spreads',
      JSON.stringify({ kind: 'album-template', spreads: [1, 'x', null] }),
      'wrong-kind',
    ],
    ['a list that is not an object', JSON.stringify(['album-template']), 'wrong-kind'],
    [
      'spreads nested past any album',
      `{"kind":"album-template","spreads":[{"id":"a","x":${'['.repeat(200)}${']'.repeat(200)}}]}`,
      'wrong-kind',
    ],
  ])('is refused with %s', (_name, text, why) => {
    const read = parseSavedTemplate(text, 'album-template');
    expect(read.ok).toBe(false);
    expect(!read.ok && read.why).toBe(why);
  });

  it('has its spreads, settings and photo records checked like a project', () => {
    const text = JSON.stringify({
      kind: 'album-template',
      size: 30,
      bgColor: null,
      settings: { borderPt: 'wide', gapPt: 4 },
      spreads: [
        7,
        { id: 3, templateId: 'x', margin: 'big', imageIds: 'p1', transforms: [], addedTexts: [{ id: 't', x: 'left' }] },
      ],
      images: [{ id: 'p1', path: 'A.assets/p1.jpg', thumb: 'javascript:alert(1)', ratio: -2 }, { id: 'p2' }, 'p3'],
    });
    const read = parseSavedTemplate(text, 'album-template');
    if (!read.ok) throw new Error('refused');
    const { template: t } = read;
    expect([t.size, t.bgColor, t.settings.borderPt, t.settings.gapPt]).toEqual([
      null,
      '#ffffff',
      DEFAULT_SETTINGS.borderPt,
      4,
    ]);
    expect(t.spreads).toHaveLength(1);
    const [spread] = t.spreads;
    expect(typeof spread.id).toBe('string');
    expect([spread.margin, spread.imageIds, spread.transforms]).toEqual([0, [], {}]);
    expect(spread.addedTexts[0]).toMatchObject({ id: 't', x: 0.5 });
    expect(t.images.map((i) => [i.id, i.path, i.thumb, i.ratio])).toEqual([['p1', 'A.assets/p1.jpg', '', 1]]);
  });
});

describe('where a kept photo lies', () => {
  it.each([
    ['A-1.assets/IMG_1.jpg', '/lib/Cưới/A-1.assets/IMG_1.jpg'],
    ['photo.jpg', '/lib/Cưới/photo.jpg'],
    ['/etc/passwd', null],
    ['../secret.jpg', null],
    ['A.assets/../../secret.jpg', null],
    ['A.assets/./x.jpg', null],
    ['A.assets//x.jpg', null],
    ['A.assets\\..\\x.jpg', null],
    ['A.assets/x\u0001.jpg', null],
    ['', null],
  ])('%j resolves to %j', (relative, resolved) => {
    expect(keptPhotoPath('/lib/Cưới/T.kqmau', relative)).toBe(resolved);
  });
});
