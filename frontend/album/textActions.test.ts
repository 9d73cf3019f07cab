import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { clearFixtureTemplates, registerFixtureTemplate } from './testCatalog';
import type { AddedText, Spread, TextEdit } from './model';
import { useAlbum, type AlbumStore } from './store';
import { type AlbumState } from './albumState';
import { loadTwoSpreads, runAction, testAddedText, testSpread } from './testSpreads';

const album = () => useAlbum.getState();
const cur = () => album().spreads[album().currentIndex];
const edit = (i: number): TextEdit | undefined => cur().textEdits[i];
const added = (id = 'a1') => cur().addedTexts.find((t) => t.id === id);

const text = testAddedText;

// Template text 0 is plain; text 1 comes with runs of its own.
const words = {
  id: 'words',
  ratioWH: 2,
  slots: [{ x: 0, y: 0, w: 0.5, h: 1 }],
  texts: [
    { x: 0.6, y: 0.1, w: 0.3, h: 0.1, content: 'Hello world' },
    { x: 0.6, y: 0.3, w: 0.3, h: 0.1, content: 'Second', runs: [{ text: 'Sec', color: '#ff0000' }, { text: 'ond' }] },
  ],
};

function load(over: Partial<Spread> = {}, state: Partial<AlbumState> = {}) {
  loadTwoSpreads(
    testSpread('other', { templateId: 'words', elementsFrom: 'words', addedTexts: [text('o1')] }),
    testSpread('cur', { templateId: 'words', elementsFrom: 'words', addedTexts: [text('a1')], ...over }),
    state,
  );
}

const act = runAction;

beforeEach(() => {
  clearFixtureTemplates();
  registerFixtureTemplate(words);
  load();
});

describe('template texts', () => {
  // [what, text index, its edit before, steps, its edit after]
  const cases: [string, number, TextEdit | undefined, ((s: AlbumStore) => void)[], TextEdit | undefined][] = [
    [
      'a new font after styling one word drops the style',
      0,
      undefined,
      [(s) => s.styleTextRange('t0', 0, 5, { bold: true }), (s) => s.editTplText(0, { font: 'Lora' })],
      { content: 'Hello world', font: 'Lora' },
    ],
    [
      'typing inside a styled word keeps its style around and on the insertion',
      0,
      undefined,
      [
        (s) => s.styleTextRange('t0', 11, 6, { color: '#00ff00' }),
        (s) => s.editTplText(0, { content: 'Hello woXrld' }),
      ],
      { content: 'Hello woXrld', runs: [{ text: 'Hello ' }, { text: 'woXrld', color: '#00ff00' }] },
    ],
    [
      'styling the whole text folds the style into the edit and leaves no runs',
      0,
      undefined,
      [(s) => s.styleTextRange('t0', 0, 11, { color: '#00ff00', italic: true })],
      { content: 'Hello world', color: '#00ff00', italic: true },
    ],
    [
      'styling the last word of a text with runs of its own keeps them',
      1,
      undefined,
      [(s) => s.styleTextRange('t1', 3, 6, { bold: true })],
      {
        content: 'Second',
        runs: [
          { text: 'Sec', color: '#ff0000' },
          { text: 'ond', bold: true },
        ],
      },
    ],
    [
      'new wording carries the template runs',
      1,
      undefined,
      [(s) => s.editTplText(1, { content: 'Seconds' })],
      { content: 'Seconds', runs: [{ text: 'Sec', color: '#ff0000' }, { text: 'onds' }] },
    ],
    [
      'a colour recolours the runs of the edit',
      1,
      { runs: [{ text: 'Sec', bold: true }, { text: 'ond' }] },
      [(s) => s.editTplText(1, { color: '#0000ff' })],
      {
        color: '#0000ff',
        runs: [
          { text: 'Sec', bold: true, color: '#0000ff' },
          { text: 'ond', color: '#0000ff' },
        ],
      },
    ],
    [
      'runs given are taken as they are',
      1,
      { runs: [{ text: 'Sec', bold: true }, { text: 'ond' }] },
      [(s) => s.editTplText(1, { content: 'Sx', runs: [{ text: 'Sx' }] })],
      { content: 'Sx', runs: [{ text: 'Sx' }] },
    ],
    [
      'a deleted text comes back when reset',
      0,
      undefined,
      [(s) => s.deleteTplText(0), (s) => s.resetTplText(0)],
      undefined,
    ],
    [
      'a size step stops at eight times',
      0,
      { sizeScale: 2 },
      [(s) => s.styleTexts(['t0'], { sizeMul: 100 })],
      { sizeScale: 8 },
    ],
    [
      'a toolbar font and colour leave the runs alone',
      1,
      { runs: [{ text: 'Sec', bold: true }, { text: 'ond' }] },
      [(s) => s.styleTexts(['t1'], { font: 'Lora', color: '#123456', sizeMul: 0.5 })],
      { runs: [{ text: 'Sec', bold: true }, { text: 'ond' }], font: 'Lora', color: '#123456', sizeScale: 0.5 },
    ],
  ];

  it.each(cases)('%s', (_what, index, before, steps, after) => {
    load(before ? { textEdits: { [index]: before } } : {});
    for (const step of steps) act(step);
    expect(edit(index)).toEqual(after);
  });

  it('deleting a text marks its edit and drops the text selection', () => {
    load({ textEdits: { 0: { color: '#ff0000' } } }, { selectedText: { kind: 'tpl', index: 0 } });
    act((s) => s.deleteTplText(0));
    expect(edit(0)).toEqual({ color: '#ff0000', deleted: true });
    expect(album().selectedText).toBeNull();
  });
});

describe('added texts', () => {
  it('adds a text with a new id and selects it', () => {
    const { id: _id, ...fresh } = text('x', { content: 'New' });
    load({}, { selectedSlot: 0 });
    act((s) => s.addText(fresh));
    const last = cur().addedTexts.at(-1)!;
    expect(last).toEqual({ ...fresh, id: last.id });
    expect(last.id).toMatch(/^tx_/);
    expect(album()).toMatchObject({ selectedText: { kind: 'added', id: last.id }, selectedSlot: null });
  });

  const styled = [
    { text: 'Hello ', sizeFrac: 0.05 },
    { text: 'world', color: '#ff0000', sizeFrac: 0.1 },
  ];
  // [what, text before, partial, fields after]
  const cases: [string, Partial<AddedText>, Partial<AddedText>, Partial<AddedText>][] = [
    [
      'new wording keeps the runs on their characters',
      { runs: styled },
      { content: 'Hello big world' },
      {
        content: 'Hello big world',
        runs: [
          { text: 'Hello big ', sizeFrac: 0.05 },
          { text: 'world', color: '#ff0000', sizeFrac: 0.1 },
        ],
      },
    ],
    ['a font drops the runs', { runs: styled }, { font: 'Lora' }, { font: 'Lora', runs: undefined }],
    [
      'a double size doubles the sizes of the runs',
      { runs: styled },
      { sizeFrac: 0.1 },
      {
        sizeFrac: 0.1,
        runs: [
          { text: 'Hello ', sizeFrac: 0.1 },
          { text: 'world', color: '#ff0000', sizeFrac: 0.2 },
        ],
      },
    ],
    [
      'a colour recolours every run',
      { runs: styled },
      { color: '#00ff00' },
      {
        color: '#00ff00',
        runs: [
          { text: 'Hello ', sizeFrac: 0.05, color: '#00ff00' },
          { text: 'world', color: '#00ff00', sizeFrac: 0.1 },
        ],
      },
    ],
    ['a move leaves the runs as they are', { runs: styled }, { x: 0.5 }, { x: 0.5, runs: styled }],
    ['new wording of a plain text stays plain', {}, { content: 'Bye' }, { content: 'Bye', runs: undefined }],
  ];

  it.each(cases)('%s', (_what, before, partial, after) => {
    load({ addedTexts: [text('a1', before)] });
    act((s) => s.updateAddedText('a1', partial));
    expect(added()).toEqual({ ...text('a1', before), ...after });
    if ('runs' in after && after.runs === undefined) expect(added()).not.toHaveProperty('runs');
  });

  it('styles a range and folds a single run back into the text', () => {
    act((s) => s.styleTextRange('aa1', 0, 5, { bold: true }));
    expect(added()?.runs).toEqual([{ text: 'Hello', bold: true }, { text: ' world' }]);
    act((s) => s.styleTextRange('aa1', 5, 11, { bold: true }));
    expect(added()).toMatchObject({ bold: true, content: 'Hello world' });
    expect(added()).not.toHaveProperty('runs');
  });

  it('scales a multi-selection of texts within their limits', () => {
    load({ addedTexts: [text('a1', { sizeFrac: 0.5, runs: [{ text: 'Hello', sizeFrac: 0.5 }, { text: ' world' }] })] });
    act((s) => s.styleTexts(['aa1', 't0', 'anone'], { sizeMul: 100, color: '#00ff00' }));
    expect(added()).toMatchObject({
      sizeFrac: 1,
      color: '#00ff00',
      runs: [
        { text: 'Hello', sizeFrac: 1, color: '#00ff00' },
        { text: ' world', color: '#00ff00' },
      ],
    });
    expect(edit(0)).toEqual({ color: '#00ff00', sizeScale: 8 });
    act((s) => s.styleTexts(['aa1'], { font: 'Lora' }));
    expect(added()).toMatchObject({ font: 'Lora', sizeFrac: 1 });
    expect(added()).not.toHaveProperty('runs');
  });

  it('removes a text and drops the text selection', () => {
    load({}, { selectedText: { kind: 'added', id: 'a1' } });
    act((s) => s.removeAddedText('a1'));
    expect(cur().addedTexts).toEqual([]);
    expect(album().selectedText).toBeNull();
  });
});

describe('locks', () => {
  it('a content-locked template text keeps its wording but moves', () => {
    load({ locks: { t0: { content: true } } });
    act((s) => s.editTplText(0, { content: 'Changed', dx: 0.1 }));
    expect(edit(0)).toEqual({ dx: 0.1 });
  });

  it('a position-locked added text takes a colour but stays in place', () => {
    load({ locks: { aa1: { position: true } } });
    act((s) => s.updateAddedText('a1', { x: 0.6, color: '#ff0000' }));
    expect(added()).toMatchObject({ x: 0.1, color: '#ff0000' });
  });

  it('an all-locked added text is not removed', () => {
    load({ locks: { aa1: { all: true } } });
    act((s) => s.removeAddedText('a1'));
    expect(added()).toEqual(text('a1'));
  });
});

describe('bad input changes nothing', () => {
  const cases: [string, (s: AlbumStore) => void][] = [
    ['an edit of a text the template lacks', (s) => s.editTplText(2, { content: 'x' })],
    ['an edit with a number that is not finite', (s) => s.editTplText(0, { dx: Number.NaN })],
    ['styling a text the template lacks', (s) => s.styleTextRange('t7', 0, 2, { bold: true })],
    ['styling an added text of another spread', (s) => s.styleTextRange('ao1', 0, 2, { bold: true })],
    ['styling a key of another kind', (s) => s.styleTextRange('s0', 0, 2, { bold: true })],
    ['styling an empty range', (s) => s.styleTextRange('aa1', 3, 3, { bold: true })],
    ['styling with a style of the wrong kind', (s) => s.styleTextRange('aa1', 0, 3, { bold: 'yes' as never })],
    ['deleting a text the template lacks', (s) => s.deleteTplText(-1)],
    ['resetting a text without edit', (s) => s.resetTplText(0)],
    ['adding a text without its fields', (s) => s.addText({ content: 'x' } as never)],
    ['updating a text of another spread', (s) => s.updateAddedText('o1', { x: 0.3 })],
    ['updating a text with a broken size', (s) => s.updateAddedText('a1', { sizeFrac: Number.POSITIVE_INFINITY })],
    ['a toolbar size step that is not positive', (s) => s.styleTexts(['aa1'], { sizeMul: 0 })],
    ['a toolbar change of no text', (s) => s.styleTexts(['ynope', 't9'], { color: '#ff0000' })],
    ['a toolbar change that changes nothing', (s) => s.styleTexts(['t0', 'aa1'], { sizeMul: 1 })],
    ['removing a text that is not there', (s) => s.removeAddedText('nope')],
  ];

  it.each(cases)('%s', (_what, fn) => {
    load({}, { selectedText: { kind: 'added', id: 'a1' } });
    const before = album();
    fn(album());
    expect(album().spreads).toBe(before.spreads);
  });
});
