import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAlbum } from '../album/store';
import { setTextMeasurer } from '../render/measure';
import { FakeMeasurer } from '../render/testMeasurer';
import {
  commitInlineText,
  templateTextFontSize,
  textEditPivotX,
  textMeasureBox,
  useTextSelection,
} from './textHelpers';

// With the fake measurer every character advances half the size, a blank a quarter.
beforeEach(() => setTextMeasurer(new FakeMeasurer()));
afterEach(() => setTextMeasurer(undefined));

describe('the size of a template text', () => {
  const box = { x: 0, y: 0, w: 0.25, h: 0.1 };
  it.each([
    ['a single line fills the box width', { content: 'Hello', fontSizeFrac: 0.05 }, {}, 40],
    ['capitals are measured as drawn', { content: 'Hi', fontSizeFrac: 0.05 }, { caps: true }, 100],
    ['forced to its own size', { content: 'Hello', fontSizeFrac: 0.05 }, { force: true }, 20],
    ['tracked text keeps its own size', { content: 'Hello', fontSizeFrac: 0.05 }, { tracking: 0.1 }, 20],
    ['two lines without a size share the box height', { content: 'a\nb' }, { force: true }, 17.2],
    ['a blank text without a size fills its height', { content: '  ' }, {}, 34.4],
  ])('%s', (_name, text, options: { caps?: boolean; tracking?: number; force?: boolean }, expected) => {
    const size = templateTextFontSize(
      { ...box, ...text },
      'Inter',
      400,
      400,
      options.caps,
      options.tracking,
      options.force,
    );
    expect(size).toBeCloseTo(expected, 9);
  });
});

describe('where a text starts and what it covers', () => {
  it.each([
    // "abcd" at 20 is 40 wide; the tight node pads 2.4 and sits by the alignment.
    ['left', 10 + 0 - 1.2],
    ['center', 10 + 30 - 1.2],
    ['right', 10 + 60 - 1.2],
  ])('a single %s line starts where its node does', (align, expected) => {
    expect(textEditPivotX(10, 100, 'abcd', 'Inter', 20, 0, align, 1, false)).toBeCloseTo(expected, 9);
  });

  it('starts a wrapped text at its box', () => {
    expect(textEditPivotX(10, 100, 'abcd', 'Inter', 20, 0, 'center', 1, true)).toBe(10);
  });

  it.each([
    ['left', false, { x: 10, w: 40 + 0.1 * 20 * 3 }],
    ['center', false, { x: 10 + (100 - 46) / 2, w: 46 }],
    ['right', false, { x: 10 + 54, w: 46 }],
    ['justify', false, { x: 10, w: 100 }],
    ['left', true, { x: 10, w: 100 }],
  ])('measures %s text (wrapping %s)', (align, wrap, expected) => {
    const box = textMeasureBox(10, 5, 100, 'ab\nabcd', 'Inter', 20, 0.1, 1.2, wrap, align);
    expect(box.x).toBeCloseTo(expected.x, 9);
    expect(box.w).toBeCloseTo(expected.w, 9);
    expect(box.h).toBeCloseTo(48, 9);
  });

  it('scales the box and keeps it at least 4 pixels', () => {
    const box = textMeasureBox(0, 0, 100, 'abcd', 'Inter', 20, 0, 1, false, 'center', 2, 0.01);
    expect(box).toEqual({ x: 60, y: 0, w: 80, h: 4 });
  });
});

describe('committing an inline edit', () => {
  const actions = () => {
    const spies = {
      editTplText: vi.fn(),
      deleteTplText: vi.fn(),
      updateAddedText: vi.fn(),
      removeAddedText: vi.fn(),
    };
    useAlbum.setState(spies);
    return spies;
  };

  it('writes nothing for an unchanged text', () => {
    const a = actions();
    commitInlineText({ key: 't0', value: 'Hi', orig: 'Hi' });
    commitInlineText({ key: 'aat_1', value: 'Hi', orig: 'Hi' });
    expect(Object.values(a).every((fn) => fn.mock.calls.length === 0)).toBe(true);
  });

  it('removes a text edited down to blanks', () => {
    const a = actions();
    commitInlineText({ key: 't2', value: '   ', orig: 'Hi' });
    commitInlineText({ key: 'aat_1', value: '\n ', orig: 'Hi' });
    expect(a.deleteTplText).toHaveBeenCalledWith(2);
    expect(a.removeAddedText).toHaveBeenCalledWith('at_1');
  });

  it('stores the new content, with the size kept for a template text', () => {
    const a = actions();
    commitInlineText({ key: 't1', value: 'New', orig: 'Old', keepScale: 1.3 });
    commitInlineText({ key: 'aat_1', value: 'New', orig: 'Old' });
    expect(a.editTplText).toHaveBeenCalledWith(1, { content: 'New', sizeScale: 1.3 });
    expect(a.updateAddedText).toHaveBeenCalledWith('at_1', { content: 'New' });
  });
});

describe('the character selection', () => {
  it('keeps the range in order and clears', () => {
    useTextSelection.getState().set('t0', 7, 2);
    expect(useTextSelection.getState()).toMatchObject({ key: 't0', start: 2, end: 7 });
    useTextSelection.getState().clear();
    expect(useTextSelection.getState()).toMatchObject({ key: null, start: 0, end: 0 });
  });
});
