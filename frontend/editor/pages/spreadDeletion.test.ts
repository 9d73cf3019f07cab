// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../album/catalog', () => import('../../album/testCatalog'));
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { elementRef, typoRef, layeredText, testSpread } from '../../album/testSpreads';
import { deleteQuestion, deleteSpreadsAfterQuestion, spreadHasContent } from './spreadDeletion';

const album = () => useAlbum.getState();
const ids = () => album().spreads.map((s) => s.id);

function load(n: number) {
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: Array.from({ length: n }, (_, i) => testSpread(`s${i}`, { imageIds: i % 2 ? ['p'] : [] })),
  });
}

// The question box, answered when the test says so.
let answer: (yes: boolean) => void;
let asked: string[];
beforeEach(() => {
  asked = [];
  vi.stubGlobal(
    'confirm',
    vi.fn((text: string) => {
      asked.push(text);
      return new Promise<boolean>((resolve) => (answer = resolve));
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

describe('what counts as content', () => {
  it.each([
    ['an empty spread', {}, false],
    ['a photo in a frame', { imageIds: ['', 'p'] }, true],
    ['only empty frames', { imageIds: ['', ''] }, false],
    ['a background photo', { bgImageId: 'p' }, true],
    ['an added text', { addedTexts: [layeredText('t')] }, true],
    ['a typo', { typos: [typoRef('y')] }, true],
    ['an added element', { elements: [elementRef('e')] }, true],
    ["the template's own element", { elements: [elementRef('e', { fromTemplate: 'fx/three' })] }, false],
  ])('%s: %s', (_, over, content) => {
    expect(spreadHasContent(testSpread('x', over))).toBe(content);
  });

  it('asks only when a listed spread holds content, in the words for one or several', () => {
    const spreads = [testSpread('a'), testSpread('b', { imageIds: ['p'] }), testSpread('c')];
    expect(deleteQuestion(spreads, [0, 2])).toBeNull();
    expect(deleteQuestion(spreads, [1])).toMatch(/^Xoá spread này\?/);
    expect(deleteQuestion(spreads, [0, 1])).toContain('2');
  });
});

describe('deleting after the question', () => {
  it('deletes at once, without asking, spreads that hold nothing', async () => {
    load(4);
    expect(await deleteSpreadsAfterQuestion([2, 0])).toBe(true);
    expect(asked).toEqual([]);
    expect(ids()).toEqual(['s1', 's3']);
  });

  it('deletes nothing on No', async () => {
    load(3);
    const done = deleteSpreadsAfterQuestion([1]);
    answer(false);
    expect(await done).toBe(false);
    expect(ids()).toEqual(['s0', 's1', 's2']);
  });

  it('deletes the spreads asked about even when the album changed while the question was open', async () => {
    load(5);
    const done = deleteSpreadsAfterQuestion([1, 3]);
    expect(asked).toHaveLength(1);
    // Meanwhile a spread is added at the front and one of the two is moved.
    useAlbum.setState({ spreads: [testSpread('new'), ...album().spreads] });
    album().moveSpread(5, 1);
    expect(ids()).toEqual(['new', 's4', 's0', 's1', 's2', 's3']);
    answer(true);
    expect(await done).toBe(true);
    expect(ids()).toEqual(['new', 's4', 's0', 's2']);
  });

  it('takes nothing else when a spread asked about is already gone', async () => {
    load(4);
    const done = deleteSpreadsAfterQuestion([1]);
    album().removeSpread(1);
    answer(true);
    expect(await done).toBe(false);
    expect(ids()).toEqual(['s0', 's2', 's3']);
  });
});
