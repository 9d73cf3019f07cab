// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { translate } from '../shared/translate';
import { getPreferredSource } from '../templates/lookup';
import { useMissingItems } from './missingItems';
import { DEFAULT_SETTINGS, type Spread } from './model';
import { type ImageMeta } from '../shared/records';
import { albumContentJson } from './projectFile';
import { parseAlbumProject, ProjectFormatError } from './projectFormat';
import { backupPathOf, projectNameOf, projectPathOf } from './projectPaths';
import { initialAlbumDocument, initialEditorState, updateAlbum, useAlbum } from './store';
import { testSpread } from './testSpreads';

const base = (over: Partial<Spread> = {}): Spread =>
  testSpread('sp_1', { elements: [], hidden: [], deletedSlots: [], ...over });

const photo = (n: number): ImageMeta => ({
  id: `img_${n}`,
  path: `/photos/p${n}.jpg`,
  name: `p${n}.jpg`,
  width: 4000,
  height: 3000,
  ratio: 4 / 3,
  capturedAt: '',
  thumb: '',
  isBw: false,
});

// A spread with one layer of every kind the album knows, and every sub-record.
const everyLayer: Spread = base({
  id: 'sp_all',
  templateId: 'tpl/a',
  elementsFrom: 'tpl/a',
  isCover: true,
  pages: 2,
  margin: 0.01,
  padding: 0.02,
  imageIds: ['img_1', '', 'img_2'],
  transforms: {
    0: {
      zoom: 1.5,
      panX: -0.2,
      panY: 0.3,
      rot: 90,
      flipH: true,
      flipV: false,
      fit: 'contain',
      borderPt: 2,
      borderColor: '#112233',
      radiusPt: 4,
      opacity: 0.8,
      blur: 0.3,
      grain: { amount: 0.5, size: 0.25, rough: 0.5 },
      bw: { on: true, red: 10, yellow: 0, green: -20, cyan: 0, blue: 30, magenta: 0 },
      gradient: { dir: 'radial', start: 0.4, end: 1 },
      brightness: 0.1,
      contrast: -10,
    },
  },
  slotRects: {
    0: { x: 0.1, y: 0.1, w: 0.3, h: 0.4, rotDeg: 5, shape: 'heart' },
    3: { x: 0.6, y: 0.6, w: 0.2, h: 0.2 },
  },
  deletedSlots: [1],
  bgImageId: 'img_2',
  bgTransform: { zoom: 1.2, x: 0.1, y: -0.1 },
  bg: { color: '#000000', colorB: '#ffffff', split: true, opacity: 0.5, noise: 0.1 },
  textEdits: {
    0: {
      content: 'Anh & Em',
      font: 'EB Garamond',
      color: '#ff0000',
      sizeScale: 1.2,
      caps: 'all',
      runs: [{ text: 'Anh', bold: true }],
      warp: { style: 'arc', bend: 30 },
      dx: 0.01,
      deleted: false,
    },
    1: { deleted: true },
  },
  addedTexts: [
    {
      id: 'at_1',
      content: 'Hello',
      font: 'Inter',
      color: '#333333',
      sizeFrac: 0.04,
      align: 'left',
      valign: 'top',
      tracking: 50,
      lineHeight: 1.3,
      caps: 'none',
      opacity: 1,
      boxW: 0.4,
      wrap: true,
      warp: null,
      rotDeg: 10,
      scaleX: 1,
      scaleY: 1,
      x: 0.2,
      y: 0.8,
    },
  ],
  typos: [
    { id: 'ty_1', typoId: 'typo/love', x: 0.5, y: 0.5, w: 0.3, color: null, rotDeg: 0, part: 'deco', editText: true },
  ],
  elements: [
    {
      id: 'el_1',
      elementId: 'shape',
      x: 0.1,
      y: 0.2,
      w: 0.2,
      ratioWH: 1,
      vector: { shape: 'ellipse', fill: '#abcdef', stroke: null, strokeFrac: 0, radiusFrac: 0 },
    },
    {
      id: 'el_2',
      elementId: 'pack/leaf',
      x: 0.7,
      y: 0.2,
      w: 0.1,
      src: 'data:image/png;base64,AA==',
      srcPath: '/lib/leaf.png',
      fromTemplate: 'tpl/a',
      underPhotos: true,
      opacity: 0.9,
    },
  ],
  zOrder: ['eel_2', 's0', 's2', 't0', 'aat_1', 'yty_1', 'eel_1'],
  hidden: ['s2'],
  locks: { s0: { position: true }, aat_1: { all: true } },
  blend: { eel_1: 'multiply' },
  groups: [{ id: 'gr_1', name: 'Group', keys: ['aat_1', 'yty_1'], collapsed: true }],
  layerNames: { s0: 'Bride' },
  layerColors: { s0: '#ff00ff' },
});

beforeEach(() => {
  localStorage.clear();
  useMissingItems.getState().clear();
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState() });
});

function loadText(text: string) {
  const project = parseAlbumProject(text);
  useAlbum.getState().applyProject(project);
  useMissingItems.getState().setMissingPhotos(project.imagePaths);
  return project;
}

describe('the .album format', () => {
  it.each([
    ['an empty album', { size: null, spreads: [], images: [] }],
    [
      'an album with photos',
      {
        size: '30x30',
        spreads: [base({ imageIds: ['img_1', 'img_2'] })],
        images: [photo(1), photo(2)],
        photoMeta: { img_1: { rating: 5, label: 2 }, img_2: { rejected: true } },
      },
    ],
    [
      'an album with every layer kind',
      {
        size: '25x35',
        spreads: [everyLayer, base({ id: 'sp_2', templateId: '' })],
        images: [photo(1), photo(2)],
        bgColor: '#fafafa',
        density: 'day' as const,
        currentIndex: 1,
        settings: { ...DEFAULT_SETTINGS, dpi: 240, borderPt: 3, layoutSource: 'custom' as const, futureKey: 'kept' },
      },
    ],
  ])('writes and reads back %s unchanged', (_name, album) => {
    updateAlbum(album as never);
    const first = albumContentJson();
    const parsed = JSON.parse(first);
    expect(Object.keys(parsed)).toEqual([
      'version',
      'size',
      'bgColor',
      'density',
      'currentIndex',
      'imagePaths',
      'spreads',
      'photoMeta',
      'settings',
    ]);
    expect(parsed.version).toBe(1);
    expect(parsed.imagePaths).toEqual(album.images.map((i) => i.path));
    expect(first).not.toContain('data:image/jpeg');

    useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState() });
    loadText(first);
    // The photo records come back by import; until then their paths are kept as missing.
    expect(albumContentJson()).toBe(first);
    expect(useAlbum.getState().spreads).toEqual(album.spreads);
  });

  it('keeps missing photos and writes each path once', () => {
    updateAlbum({ images: [photo(1), photo(2)] });
    useMissingItems.getState().setMissingPhotos(['/photos/gone.jpg', '/photos/p1.jpg']);
    useMissingItems.getState().setPendingPhotos(['/photos/later.jpg', '/photos/gone.jpg']);
    expect(JSON.parse(albumContentJson()).imagePaths).toEqual([
      '/photos/p1.jpg',
      '/photos/p2.jpg',
      '/photos/gone.jpg',
      '/photos/later.jpg',
    ]);
  });
});

const NOT_JSON = 'This file is not an album project (it is not valid JSON).';
const NO_SPREADS = 'This file is not an album project (it has no list of spreads).';

describe('reading damaged and old files', () => {
  it.each([
    ['', NOT_JSON],
    ['{"version":1,"spreads":[', NOT_JSON],
    ['[1,2]', NO_SPREADS],
    ['null', NO_SPREADS],
    ['{"version":1,"size":"30x30"}', NO_SPREADS],
    ['{"spreads":{"0":{}}}', NO_SPREADS],
  ])('refuses %j with a message that says why', (text, why) => {
    expect(() => parseAlbumProject(text)).toThrow(ProjectFormatError);
    expect(() => parseAlbumProject(text)).toThrow(translate(why));
  });

  // A field 100,000 deep once overflowed the stack of the spread check.
  it('refuses a spread nested deeper than a record may be, and opens one just within', () => {
    // A spread `depth` levels deep, written by hand: JSON.stringify would itself recurse.
    const file = (depth: number) =>
      '{"spreads":[{"id":"s","bgTransform":' + '{"a":'.repeat(depth - 1) + '1' + '}'.repeat(depth - 1) + '}]}';
    for (const depth of [128, 100_000]) {
      expect(() => parseAlbumProject(file(depth))).toThrow(ProjectFormatError);
      expect(() => parseAlbumProject(file(depth))).toThrow(
        translate('This file is not an album project (its data are nested more than {n} levels deep).', { n: 127 }),
      );
    }
    let inner: unknown = parseAlbumProject(file(127)).spreads[0]?.bgTransform;
    let levels = 1;
    while (typeof inner === 'object' && inner !== null) {
      inner = (inner as { a: unknown }).a;
      levels++;
    }
    expect([levels, inner]).toEqual([127, 1]);
  });

  it('opens a file with only spreads at the defaults', () => {
    const p = parseAlbumProject('{"spreads":[]}');
    expect(p).toEqual({
      size: null,
      bgColor: '#ffffff',
      density: 'can',
      currentIndex: 0,
      imagePaths: [],
      spreads: [],
      photoMeta: {},
      settings: DEFAULT_SETTINGS,
    });
  });

  it('replaces fields of the wrong kind by their defaults', () => {
    const p = parseAlbumProject(
      JSON.stringify({
        version: 7,
        size: 30,
        bgColor: 5,
        density: 'huge',
        currentIndex: 'x',
        imagePaths: ['/a.jpg', 3, null, ''],
        spreads: [],
        photoMeta: { a: 'x', b: { rating: 'high', rejected: true } },
        settings: 'none',
      }),
    );
    expect(p).toMatchObject({
      size: null,
      bgColor: '#ffffff',
      density: 'can',
      currentIndex: 0,
      imagePaths: ['/a.jpg'],
      photoMeta: { b: { rejected: true } },
      settings: DEFAULT_SETTINGS,
    });
  });

  it('mends spreads that would break the editor', () => {
    const text = `{"spreads":[
      3, null, "x", [],
      {"templateId": 4, "margin": 1e999, "imageIds": ["img_1", null, 7], "transforms": {"0": {"zoom": "big", "panX": 0.5, "blur": 1e999}, "1": 5},
       "addedTexts": [{"id":"at_1","content":5}, {"content":"no id"}, 9],
       "typos": [{"id":"ty_1","typoId":"t","x":"left"}, {"id":"ty_2"}],
       "elements": "none", "zOrder": ["s0", 1], "locks": {"s0": {"all": true, "position": "yes"}}, "groups": [{"id":"gr_1","keys":"s0"}],
       "bg": {"color": 1, "opacity": 0.5}, "pages": 3, "isCover": "yes"},
      {"id": "sp_same", "templateId": "", "margin": 0},
      {"id": "sp_same", "templateId": "", "margin": 0}
    ], "currentIndex": 12}`;
    const p = parseAlbumProject(text);
    expect(p.spreads).toHaveLength(3);
    expect(p.currentIndex).toBe(2);
    const [s] = p.spreads;
    expect(s.id).toMatch(/^sp_/);
    expect(s).toMatchObject({
      templateId: '',
      margin: 0,
      imageIds: ['img_1', '', ''],
      transforms: { 0: { panX: 0.5 } },
      textEdits: {},
      zOrder: ['s0'],
      locks: { s0: { all: true } },
      groups: [{ id: 'gr_1', name: '', keys: [] }],
      bg: { opacity: 0.5 },
    });
    expect(s.transforms[0]).toEqual({ panX: 0.5 });
    expect(s.addedTexts).toHaveLength(1);
    expect(s.addedTexts[0]).toMatchObject({ id: 'at_1', content: '', x: 0.5, scaleX: 1 });
    expect(s.typos).toEqual([{ id: 'ty_1', typoId: 't', x: 0.5, y: 0.5, w: 0.3, color: null }]);
    expect(s).not.toHaveProperty('elements');
    expect(s).not.toHaveProperty('pages');
    expect(s).not.toHaveProperty('isCover');
    expect(p.spreads[1].id).toBe('sp_same');
    expect(p.spreads[2].id).not.toBe('sp_same');
    // Loaded into the store, the mended album has every list the editor reads.
    useAlbum.getState().applyProject(p);
    for (const spread of useAlbum.getState().spreads)
      for (const list of ['imageIds', 'typos', 'elements', 'hidden', 'deletedSlots', 'addedTexts'] as const)
        expect(Array.isArray(spread[list])).toBe(true);
  });

  // [case, stored transform, transform read]
  const transforms: [string, Record<string, unknown>, Record<string, unknown>][] = [
    ['flips and corner radius', { flipH: true, flipV: false, radiusPt: 6 }, { flipH: true, flipV: false, radiusPt: 6 }],
    ['flips and radius of the wrong kind', { flipH: 'yes', flipV: 1, radiusPt: '6pt' }, {}],
    [
      'blur, brightness and contrast',
      { blur: 0.4, brightness: -0.2, contrast: 15 },
      { blur: 0.4, brightness: -0.2, contrast: 15 },
    ],
    ['effects given as texts', { blur: 'soft', brightness: 'high', contrast: null }, {}],
    ['grain', { grain: { amount: 0.5, size: 0.2, rough: 0.3 } }, { grain: { amount: 0.5, size: 0.2, rough: 0.3 } }],
    ['grain with a part of the wrong kind', { grain: { amount: 'lots', size: 0.2 } }, { grain: { size: 0.2 } }],
    ['grain that is a number', { grain: 5 }, {}],
    ['a black-and-white mix', { bw: { on: true, red: 20, blue: -40 } }, { bw: { on: true, red: 20, blue: -40 } }],
    ['a black-and-white flag alone', { bw: true }, {}],
    ['a black-and-white mix with bad weights', { bw: { on: 'yes', red: 'x', green: 5 } }, { bw: { green: 5 } }],
    [
      'a gradient',
      { gradient: { dir: 'up', start: 0.3, end: 0.9 } },
      { gradient: { dir: 'up', start: 0.3, end: 0.9 } },
    ],
    ['a gradient in no known direction', { gradient: { dir: 'sideways', start: 0.3 } }, { gradient: { start: 0.3 } }],
    ['a gradient that is a text', { gradient: 'down' }, {}],
    ['a fit of no known kind', { fit: 'stretch', zoom: 2 }, { zoom: 2 }],
  ];
  it.each(transforms)('checks a photo transform: %s', (_what, stored, read) => {
    const text = JSON.stringify({ spreads: [{ id: 'sp_t', templateId: '', margin: 0, transforms: { 0: stored } }] });
    expect(parseAlbumProject(text).spreads[0].transforms[0]).toEqual(read);
  });

  it('reads legacy millimetre settings and keeps unknown ones', () => {
    expect(parseAlbumProject('{"spreads":[],"settings":{"gapMm":3}}').settings).toEqual({
      ...DEFAULT_SETTINGS,
      gapPt: (3 * 72) / 25.4,
    });
    const s = parseAlbumProject(
      '{"spreads":[],"settings":{"borderMm":1,"borderPt":2,"dpi":"x","extra":{"a":1}}}',
    ).settings;
    expect(s).toEqual({ ...DEFAULT_SETTINGS, borderPt: 2, extra: { a: 1 } });
    expect(s).not.toHaveProperty('borderMm');
  });

  it('keeps the cover only on the first spread, takes the layout source and drops the old album', () => {
    updateAlbum({ images: [photo(9)], selectedSlot: 2, spreads: [base({ id: 'sp_old' })] });
    const p = parseAlbumProject(
      JSON.stringify({
        spreads: [base({ id: 'a', isCover: true, pages: 1 }), base({ id: 'b', isCover: true, pages: 2 })],
        settings: { layoutSource: 'kalemo' },
      }),
    );
    useAlbum.getState().applyProject(p);
    const s = useAlbum.getState();
    expect(s.spreads[0]).toMatchObject({ isCover: true, pages: 1 });
    expect(s.spreads[1]).not.toHaveProperty('isCover');
    expect(s.spreads[1]).not.toHaveProperty('pages');
    expect(s.images).toEqual([]);
    expect(s.selectedSlot).toBeNull();
    expect(getPreferredSource()).toBe('kalemo');
  });
});

describe('project and backup paths', () => {
  it.each([
    ['/home/u/A/Sao lưu Kalemo/Trip.album.backup-3', '/home/u/A/Trip.album', 'Trip'],
    ['/home/u/X.Album.backup-1', '/home/u/X.Album', 'X'],
    ['/home/u/Trip.album', '/home/u/Trip.album', 'Trip'],
    ['/Sao lưu Kalemo/T.album.backup-5', '/T.album', 'T'],
    ['/home/u/a\\b.album', '/home/u/a\\b.album', 'a\\b'],
    ['/home/u/Trip.album.backup-x', '/home/u/Trip.album.backup-x', 'Trip.album.backup-x'],
  ])('%s belongs to %s, named %s', (path, project, name) => {
    expect(projectPathOf(path)).toBe(project);
    expect(projectNameOf(projectPathOf(path))).toBe(name);
  });

  it.each([
    ['/home/u/A/Trip.album', 1, '/home/u/A/Sao lưu Kalemo/Trip.album.backup-1'],
    ['Trip.album', 5, './Sao lưu Kalemo/Trip.album.backup-5'],
  ])('backup of %s number %i is %s', (project, k, backup) => {
    expect(backupPathOf(project, k)).toBe(backup);
    expect(projectPathOf(backup)).toBe(project.includes('/') ? project : `./${project}`);
  });
});
