import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { peekClipboard, setClipboardData, setTextSnapshotMaker, type ClipboardData } from './clipboard';
import { clearFixtureTemplates } from './testCatalog';
import {
  layeredText,
  album,
  checked,
  currentSpread,
  elementRef,
  layeredSpread,
  loadLayeredAlbum,
  testPhoto,
} from './testSpreads';

beforeEach(() => {
  clearFixtureTemplates();
  setClipboardData(null);
  setTextSnapshotMaker(null);
});

const expectChecked = () => {
  for (const spread of album().spreads) expect(checked(spread)).toEqual(spread);
};

describe('copy and paste of layers', () => {
  it('pastes back onto its own spread offset by 0.025, keeping a layer at the right edge inside', () => {
    const edge = elementRef('e2', { x: 0.95, w: 0.05 });
    loadLayeredAlbum({
      spreads: [layeredSpread('A', { elements: [elementRef('e1'), edge] }), layeredSpread('B')],
      multiSel: ['s3', 'aa1', 'ee2'],
    });
    const before = currentSpread();
    const albumBefore = album();
    album().copySelection();
    expect(album()).toBe(albumBefore);
    album().pasteSelection();
    const s = currentSpread();
    expect(s.slotRects![5]).toMatchObject({ x: expect.closeTo(0.125), y: expect.closeTo(0.125), w: 0.2, h: 0.3 });
    expect(s.imageIds[5]).toBe('p3');
    expect(s.addedTexts[1]).toMatchObject({ content: 'Chào', x: expect.closeTo(0.225), y: expect.closeTo(0.325) });
    expect(s.addedTexts[1].id).toMatch(/^tx_/);
    expect(s.elements![2]).toMatchObject({ x: 0.95, y: expect.closeTo(0.225) });
    expect(s.addedTexts[0]).toBe(before.addedTexts[0]);
    expect(s.typos).toBe(before.typos);
    expect(album().multiSel).toEqual(['s5', `a${s.addedTexts[1].id}`, `e${s.elements![2].id}`]);
    expect(album()).toMatchObject({ selectedSlot: null, spreadSelected: true, tool: 'select' });
    expect(album().spreads[1]).toBe(albumBefore.spreads[1]);
    expectChecked();
  });

  it('pastes onto another spread where it was, selecting a single layer', () => {
    loadLayeredAlbum({ selectedText: { kind: 'tpl', index: 0 }, tool: 'hand' });
    album().copySelection();
    album().setCurrent(1);
    album().pasteSelection();
    const pasted = currentSpread().addedTexts[0];
    expect(pasted).toMatchObject({ content: 'Title', font: 'Lora', x: 0.1, y: 0.1 });
    expect(album()).toMatchObject({ selectedText: { kind: 'added', id: pasted.id }, multiSel: [], tool: 'select' });
    expect(album().spreads[0].textEdits).toEqual({});
    expectChecked();
  });

  it('copies a frame with its photo record, and brings the record along to an album without it', () => {
    loadLayeredAlbum({ selectedSlot: 0 });
    album().copySelection();
    const clip = peekClipboard() as Extract<ClipboardData, { kind: 'objects' }>;
    expect(clip.items).toEqual([
      {
        kind: 'slot',
        rect: { x: 0, y: 0, w: 0.3, h: 1 },
        imageId: 'p1',
        transform: { zoom: 1.5, panX: 0.1, panY: 0, rot: 90, blur: 2 },
      },
    ]);
    expect(clip.images.map((m) => m.id)).toEqual(['p1']);
    loadLayeredAlbum({ images: [], currentIndex: 1 });
    album().pasteSelection();
    expect(album().images.map((m) => m.id)).toEqual(['p1']);
    expect(currentSpread().imageIds[5]).toBe('p1');
    expect(album().selectedSlot).toBe(5);
  });

  it('empties the clipboard when the selection holds nothing to copy', () => {
    setClipboardData({ kind: 'objects', fromSpreadId: 'A', items: [], images: [] });
    loadLayeredAlbum({
      spreads: [layeredSpread('A', { textEdits: { 0: { deleted: true } }, deletedSlots: [2] })],
      multiSel: ['t0', 's2'],
    });
    album().copySelection();
    expect(peekClipboard()).toBeNull();
    const before = album().spreads;
    album().pasteSelection();
    expect(album().spreads).toBe(before);
  });

  it('keeps only what resolves of objects from elsewhere', () => {
    loadLayeredAlbum({ currentIndex: 1 });
    setClipboardData({
      kind: 'objects',
      fromSpreadId: 'elsewhere',
      items: [
        'junk',
        { kind: 'slot', rect: { x: 0.2, y: 0.2, w: 0.3, h: 0.3 }, imageId: 'img_gone' },
        { kind: 'slot', rect: { x: 0.1 }, imageId: 'p1' },
        { kind: 'slot', rect: { x: 0.6, y: 0.2, w: 0.3, h: 0.3 }, imageId: 'img_new' },
        { kind: 'typo', typo: { x: 0.1 } },
        { kind: 'element', element: { elementId: 'E9', x: 0.1, y: 0.1, w: 0.2, fromTemplate: 'other/t' } },
        { kind: 'text', text: { content: 'Hi', x: 0.3, y: 0.3, lineHeight: 'tall' } },
      ],
      images: [testPhoto('img_new'), { id: 42 }],
    } as never);
    album().pasteSelection();
    const s = currentSpread();
    expect(s.imageIds.slice(5)).toEqual(['', 'img_new']);
    expect(Object.keys(s.slotRects!)).toEqual(['3', '4', '5', '6']);
    expect(s.typos).toEqual([]);
    expect(s.elements).toEqual([expect.objectContaining({ elementId: 'E9', x: 0.1 })]);
    expect(s.elements![0].fromTemplate).toBeUndefined();
    expect(s.addedTexts[0]).toMatchObject({ content: 'Hi', lineHeight: 1.2 });
    expect(album().images.map((m) => m.id)).toEqual(['p1', 'p2', 'p3', 'p4', 'img_new']);
    expect(album().multiSel).toHaveLength(4);
    expectChecked();
  });
});

describe('copy and paste of a whole design', () => {
  it('replaces another spread’s design, keeping its id and cover flags', () => {
    loadLayeredAlbum({
      spreads: [
        layeredSpread('A', { bgImageId: 'p4' }),
        layeredSpread('B', { isCover: true, pages: 1, addedTexts: [] }),
      ],
      selectedPhotos: [],
    });
    album().copySelection();
    const clip = peekClipboard() as Extract<ClipboardData, { kind: 'spread' }>;
    expect(clip.images.map((m) => m.id)).toEqual(['p1', 'p2', 'p3', 'p4']);
    album().setCurrent(1);
    album().pasteSelection();
    const s = currentSpread();
    expect(s).toMatchObject({
      id: 'B',
      isCover: true,
      pages: 1,
      bgImageId: 'p4',
      imageIds: ['p1', 'p2', '', 'p3', 'p4'],
    });
    expect(s.addedTexts).toEqual(album().spreads[0].addedTexts);
    expect(s.addedTexts).not.toBe(album().spreads[0].addedTexts);
    expect(album()).toMatchObject({ spreadSelected: true, multiSel: [], selectedSlot: null, tool: 'select' });
    expectChecked();
  });

  it('drops photos without a record and mends what the check would mend', () => {
    loadLayeredAlbum({ currentIndex: 1 });
    const design = { ...layeredSpread('X'), imageIds: ['p1', 'img_gone', 7], bgImageId: 'img_gone', margin: 'wide' };
    setClipboardData({ kind: 'spread', design, images: [] } as never);
    album().pasteSelection();
    expect(currentSpread()).toMatchObject({ id: 'B', imageIds: ['p1', '', ''], bgImageId: null, margin: 0 });
    expectChecked();
  });

  it.each([
    ['not an object', 'junk'],
    ['nothing', null],
  ])('pastes nothing when the design is %s', (_name, design) => {
    loadLayeredAlbum({});
    setClipboardData({ kind: 'spread', design, images: [] } as never);
    const before = album().spreads;
    album().pasteSelection();
    expect(album().spreads).toBe(before);
  });
});

describe('template text snapshots', () => {
  const shot = { dataUrl: 'data:image/png;base64,AA', ratioWH: 3, x: 0.1, y: 0.1, w: 0.3 };

  it('puts the picture of a template text on the clipboard as one element', async () => {
    loadLayeredAlbum({});
    const maker = vi.fn(async () => shot);
    setTextSnapshotMaker(maker);
    await album().copyTemplateTextSnapshot(1);
    expect(maker).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'fx/three' }),
      expect.objectContaining({ id: 'A' }),
      1,
    );
    expect(peekClipboard()).toEqual({
      kind: 'objects',
      fromSpreadId: 'A',
      items: [
        {
          kind: 'element',
          element: { elementId: '', src: shot.dataUrl, ratioWH: 3, x: 0.1, y: 0.1, w: 0.3, opacity: 1 },
        },
      ],
      images: [],
    });
    album().setCurrent(1);
    album().pasteSelection();
    expect(currentSpread().elements![0]).toMatchObject({ src: shot.dataUrl, x: 0.1 });
    expectChecked();
  });

  it.each([
    ['no picture', async () => undefined, 1],
    ['a failing picture', async () => Promise.reject(new Error('tainted')), 1],
    ['a text the template lacks', async () => shot, 7],
  ])('leaves the clipboard as it was with %s', async (_name, maker, index) => {
    loadLayeredAlbum({});
    const kept: ClipboardData = {
      kind: 'objects',
      fromSpreadId: 'A',
      items: [{ kind: 'text', text: layeredText('x') }],
      images: [],
    };
    setClipboardData(kept);
    setTextSnapshotMaker(maker as never);
    await album().copyTemplateTextSnapshot(index);
    expect(peekClipboard()).toBe(kept);
  });
});
