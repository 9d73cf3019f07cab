import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { clearFixtureTemplates, registerFixtureTemplate } from './testCatalog';
import { isContentLocked, isPositionLocked, setLayerLocks } from './locks';
import type { AddedText, Spread, TypoRef } from './model';
import { initialAlbumDocument, initialEditorState, updateAlbum, useAlbum } from './store';
import { replaceAt } from './lists';
import { templateElements } from './templateElements';
import { applyUpdateRules } from './updateRules';
import { testSpread } from './testSpreads';

const text = (id: string, x = 0.1): AddedText => ({
  id,
  content: 'Chào',
  font: '',
  color: '#222222',
  sizeFrac: 0.05,
  align: 'center',
  valign: 'top',
  tracking: 0,
  lineHeight: 1.12,
  caps: 'none',
  opacity: 1,
  rotDeg: 0,
  scaleX: 1,
  scaleY: 1,
  x,
  y: 0.1,
});
const typo = (id: string): TypoRef => ({ id, typoId: 'T1', x: 0.2, y: 0.2, w: 0.3, color: null });
const spread = (id: string, over: Partial<Spread> = {}): Spread => testSpread(id, { elementsFrom: '', ...over });

const three = {
  id: 'three',
  ratioWH: 2,
  slots: [0, 1, 2].map((i) => ({ x: i / 3, y: 0, w: 1 / 3, h: 1 })),
};

beforeEach(() => {
  clearFixtureTemplates();
  registerFixtureTemplate(three);
  registerFixtureTemplate({ id: 'one', ratioWH: 2, slots: [{ x: 0, y: 0, w: 1, h: 1 }] });
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30' });
});

// Applies a change to the current spread the way an action would.
function editCurrent(change: (s: Spread) => Spread) {
  updateAlbum((st) => ({ spreads: replaceAt(st.spreads, st.currentIndex, change(st.spreads[st.currentIndex])) }));
}
const current = () => useAlbum.getState().spreads[useAlbum.getState().currentIndex];

describe('layer locks', () => {
  it('sets and clears lock flags, dropping empty records and maps', () => {
    const locks = setLayerLocks(undefined, ['atx', 'yty'], 'position', true);
    expect(locks).toEqual({ atx: { position: true }, yty: { position: true } });
    expect(setLayerLocks(locks, ['atx', 'yty'], 'position', false)).toBeUndefined();
    expect(setLayerLocks({ s0: { all: true } }, ['s0'], 'content', true)).toEqual({ s0: { all: true, content: true } });
    expect(isPositionLocked({ locks: { s0: { all: true } } }, 's0')).toBe(true);
    expect(isContentLocked({ locks: { s0: { position: true } } }, 's0')).toBe(false);
  });

  it('keeps a position-locked layer in place while the others move', () => {
    useAlbum.setState({
      spreads: [spread('a', { addedTexts: [text('t1'), text('t2')], locks: { at1: { position: true } } })],
    });
    editCurrent((s) => ({ ...s, addedTexts: s.addedTexts.map((t) => ({ ...t, x: t.x + 0.2 })) }));
    expect(current().addedTexts.map((t) => t.x)).toEqual([0.1, expect.closeTo(0.3)]);
  });

  it('lets a position-locked typo change colour but not place', () => {
    useAlbum.setState({ spreads: [spread('a', { typos: [typo('y1')], locks: { yy1: { position: true } } })] });
    editCurrent((s) => ({ ...s, typos: [{ ...s.typos[0], color: '#ff0000', x: 0.7 }] }));
    expect(current().typos[0]).toMatchObject({ color: '#ff0000', x: 0.2 });
  });

  it.each([
    ['all', { all: true as const }, ['t1', 't2']],
    ['content', { content: true as const }, ['t2']],
  ])('puts a deleted %s-locked text back only when all is locked', (_what, lock, left) => {
    useAlbum.setState({ spreads: [spread('a', { addedTexts: [text('t1'), text('t2')], locks: { at1: lock } })] });
    editCurrent((s) => ({ ...s, addedTexts: s.addedTexts.slice(1) }));
    expect(current().addedTexts.map((t) => t.id)).toEqual(left);
  });

  it('keeps the photo and crop of a content-locked frame, and lets it move', () => {
    const tr = { zoom: 2 };
    useAlbum.setState({
      spreads: [
        spread('a', { templateId: 'one', imageIds: ['p1'], transforms: { 0: tr }, locks: { s0: { content: true } } }),
      ],
    });
    editCurrent((s) => ({ ...s, imageIds: ['p2'], transforms: {}, slotRects: { 0: { x: 0.1, y: 0, w: 0.5, h: 1 } } }));
    expect(current().imageIds).toEqual(['p1']);
    expect(current().transforms[0]).toBe(tr);
    expect(current().slotRects?.[0]).toEqual({ x: 0.1, y: 0, w: 0.5, h: 1 });
  });

  it('never undoes locking or unlocking itself', () => {
    useAlbum.setState({ spreads: [spread('a', { addedTexts: [text('t1')], locks: { at1: { all: true } } })] });
    useAlbum.getState().setLayerLock(['at1'], 'all', false);
    expect(current().locks).toBeUndefined();
    editCurrent((s) => ({ ...s, addedTexts: [] }));
    expect(current().addedTexts).toEqual([]);
  });

  it('restores template-text offsets of a position-locked text and keeps its wording', () => {
    useAlbum.setState({ spreads: [spread('a', { textEdits: { 0: { dx: 0.1 } }, locks: { t0: { position: true } } })] });
    editCurrent((s) => ({ ...s, textEdits: { 0: { dx: 0.3, content: 'Mới' } } }));
    expect(current().textEdits[0]).toEqual({ dx: 0.1, content: 'Mới' });
  });

  it('is skipped for a whole album put into the store', () => {
    useAlbum.setState({ spreads: [spread('a', { addedTexts: [text('t1')], locks: { at1: { all: true } } })] });
    const loaded = spread('a', { addedTexts: [], locks: { at1: { all: true } } });
    updateAlbum({ spreads: [loaded] }, { wholeAlbum: true });
    expect(current()).toBe(loaded);
  });
});

describe('frame pinning', () => {
  it('writes the untouched frames of a three-frame template where they were', () => {
    useAlbum.setState({ spreads: [spread('a', { templateId: 'three' })] });
    editCurrent((s) => ({ ...s, slotRects: { 1: { x: 0.4, y: 0.1, w: 0.2, h: 0.8 } } }));
    const rects = current().slotRects!;
    expect(rects[0]).toEqual(three.slots[0]);
    expect(rects[2]).toEqual(three.slots[2]);
    expect(rects[1]).toEqual({ x: 0.4, y: 0.1, w: 0.2, h: 0.8 });
  });

  it('leaves the only frame of a one-frame template alone', () => {
    useAlbum.setState({ spreads: [spread('a', { templateId: 'one' })] });
    const moved = { 0: { x: 0.1, y: 0.1, w: 0.5, h: 0.5 } };
    editCurrent((s) => ({ ...s, slotRects: moved }));
    expect(current().slotRects).toBe(moved);
  });
});

describe('template elements', () => {
  const withElements = (id: string, src: string) =>
    registerFixtureTemplate({
      id,
      ratioWH: 2,
      slots: [],
      elements: [
        { src, x: 0, y: 0, w: 1, h: 1, band: 'bg' },
        { src, x: 0.1, y: 0.1, w: 0.2, h: 0.1 },
      ],
    });

  it("follow a change of template, keeping the user's own elements and order", () => {
    withElements('A', 'data:image/png;base64,A');
    withElements('B', 'data:image/png;base64,B');
    const mine = { id: 'm', elementId: 'lib', x: 0, y: 0, w: 0.1 };
    useAlbum.setState({ spreads: [spread('a', { elements: [mine], zOrder: ['em', 't0'] })] });
    editCurrent((s) => ({ ...s, templateId: 'A' }));
    const a = current();
    expect(a.elementsFrom).toBe('A');
    expect(a.elements!.map((e) => e.src ?? e.id)).toEqual(['m', 'data:image/png;base64,A', 'data:image/png;base64,A']);
    const [, under, over] = a.elements!;
    expect(under).toMatchObject({ underPhotos: true, fromTemplate: 'A', ratioWH: 2, opacity: 1 });
    expect(over.ratioWH).toBeCloseTo(4);
    expect(a.zOrder).toEqual([`e${under.id}`, 'em', `e${over.id}`, 't0']);
    editCurrent((s) => ({ ...s, templateId: 'B' }));
    expect(current().elements!.map((e) => e.src ?? e.id)).toEqual([
      'm',
      'data:image/png;base64,B',
      'data:image/png;base64,B',
    ]);
    expect(current().zOrder).toHaveLength(4);
  });

  it("wait until the template's images are inline, then arrive with the next change", () => {
    const template = withElements('C', 'file.png');
    useAlbum.setState({ spreads: [spread('a')] });
    editCurrent((s) => ({ ...s, templateId: 'C' }));
    expect(current().elements).toBeUndefined();
    registerFixtureTemplate({ ...template, elements: template.elements!.map((e) => ({ ...e, src: 'data:x' })) });
    editCurrent((s) => ({ ...s, margin: 0.01 }));
    expect(current().elements).toHaveLength(2);
  });
});

describe('template elements on a page of another shape', () => {
  const designed = {
    id: 'D',
    size: '*',
    ratioWH: 2,
    slots: [{ x: 0, y: 0, w: 0.5, h: 1 }],
    elements: [
      { src: 'data:D', x: 0.6, y: 0.2, w: 0.3, h: 0.4 },
      { src: 'data:D', x: 0, y: 0, w: 1, h: 1, band: 'bg' },
    ],
  };
  const geometry = (els: { x: number; y: number; w: number; ratioWH?: number }[]) =>
    els.map(({ x, y, w, ratioWH }) => [x, y, w, ratioWH].map((v) => Number(v!.toFixed(9))));
  const onDesigned = (over: Partial<Spread> = {}): Spread =>
    spread('a', {
      templateId: 'D',
      elementsFrom: 'D',
      imageIds: ['p'],
      elements: templateElements(designed, '30x30', over.pages ?? 2),
      ...over,
    });

  // [case, spread, change, size after, pages after]
  it.each([
    ['resizing with the design kept', onDesigned(), () => useAlbum.getState().resizeKeepDesign('25x35'), '25x35', 2],
    ['a new size that keeps the template', onDesigned(), () => useAlbum.getState().setSize('25x35'), '25x35', 2],
    [
      'the cover turning into one page',
      onDesigned({ isCover: true, pages: 2 }),
      () => useAlbum.getState().setCoverPages(1),
      '30x30',
      1,
    ],
    [
      'the one-page cover turning into two',
      onDesigned({ isCover: true, pages: 1 }),
      () => useAlbum.getState().setCoverPages(2),
      '30x30',
      2,
    ],
  ] as const)('sit where the template puts them after %s, keeping their ids', (_what, start, change, size, pages) => {
    registerFixtureTemplate(designed);
    useAlbum.setState({ spreads: [start] });
    change();
    const after = current();
    expect(useAlbum.getState().size).toBe(size);
    expect(after.templateId).toBe('D');
    expect(geometry(after.elements!)).toEqual(geometry(templateElements(designed, size, pages)));
    expect(after.elements!.map((e) => e.id)).toEqual(start.elements!.map((e) => e.id));
  });

  it('keep a move the user made, within the new band', () => {
    registerFixtureTemplate(designed);
    const start = onDesigned({ isCover: true, pages: 2 });
    const moved = { ...start, elements: [{ ...start.elements![0], x: 0.7 }, start.elements![1]] };
    useAlbum.setState({ spreads: [moved] });
    useAlbum.getState().setCoverPages(1);
    // One page of 30x30 is square: the 2:1 design fills a band of half the height.
    expect(current().elements![0]).toMatchObject({
      x: 0.7,
      y: expect.closeTo(0.25 + 0.2 * 0.5),
      w: expect.closeTo(0.3),
    });
  });

  // The element's own shape is w / h of the design times the design's aspect,
  // whatever band the design is fitted into.
  it.each([
    ['fitted into a band of the height', 2, '30x30', 1],
    ['fitted into a band of the width', 1, '30x30', 2],
    ['not fitted', 2, '30x30', 2],
  ])('are shaped as designed when %s', (_what, ratioWH, size, pages) => {
    const template = { id: 'R', ratioWH, slots: [], elements: [{ src: 'data:R', x: 0.1, y: 0.1, w: 0.2, h: 0.4 }] };
    expect(templateElements(template, size, pages)[0].ratioWH).toBeCloseTo((0.2 / 0.4) * ratioWH);
  });
});

describe('identity of untouched parts', () => {
  const album = () => [
    spread('s1', { templateId: 'three', elementsFrom: 'three' }),
    spread('s2', { addedTexts: [text('t1')] }),
    spread('s3'),
  ];

  it.each([
    ['setLayerLock', () => useAlbum.getState().setLayerLock(['s0'], 'all', true)],
    ['a text move', () => editCurrent((s) => ({ ...s, addedTexts: s.addedTexts.map((t) => ({ ...t, x: 0.5 })) }))],
    ['a frame move', () => editCurrent((s) => ({ ...s, slotRects: { 0: { x: 0, y: 0, w: 0.2, h: 1 } } }))],
  ])('%s leaves every other spread and field the same object', (_what, act) => {
    useAlbum.setState({ spreads: album(), currentIndex: 1 });
    const before = useAlbum.getState();
    act();
    const after = useAlbum.getState();
    expect(after.spreads[0]).toBe(before.spreads[0]);
    expect(after.spreads[2]).toBe(before.spreads[2]);
    expect(after.spreads[1]).not.toBe(before.spreads[1]);
    for (const field of ['images', 'photoMeta', 'settings', 'multiSel', 'loupe'] as const)
      expect(after[field]).toBe(before[field]);
  });

  it.each([
    ['setTool', () => useAlbum.getState().setTool('hand'), 'tool', 'hand'],
    ['setViewZoom', () => useAlbum.getState().setViewZoom(2), 'viewZoom', 2],
    ['setDensity', () => useAlbum.getState().setDensity('day'), 'density', 'day'],
    ['setPreviewTemplate', () => useAlbum.getState().setPreviewTemplate('three'), 'previewTemplateId', 'three'],
    ['setLayoutDock', () => useAlbum.getState().setLayoutDock(true), 'layoutDockOpen', true],
    ['toggleBleed', () => useAlbum.getState().toggleBleed(), 'showBleed', false],
  ] as const)('%s sets its field and keeps the spreads list', (_what, act, field, value) => {
    useAlbum.setState({ spreads: album() });
    const before = useAlbum.getState().spreads;
    act();
    expect(useAlbum.getState()[field]).toBe(value);
    expect(useAlbum.getState().spreads).toBe(before);
  });

  it('hands back a result whose spreads need no correction as it is', () => {
    const spreads = album();
    const state = { size: '30x30', spreads };
    const result = { spreads: [spreads[0], { ...spreads[1], margin: 0.02 }, spreads[2]] };
    expect(applyUpdateRules(state, result)).toBe(result);
  });

  it('does nothing without a current spread or keys', () => {
    const before = useAlbum.getState();
    before.setLayerLock(['s0'], 'all', true);
    useAlbum.setState({ spreads: album() });
    const withSpreads = useAlbum.getState();
    withSpreads.setLayerLock([], 'all', true);
    expect(useAlbum.getState().spreads).toBe(withSpreads.spreads);
  });
});
