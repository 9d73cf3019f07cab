import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAlbum } from '../../album/store';
import { setTextMeasurer } from '../../render/measure';
import { FakeMeasurer } from '../../render/testMeasurer';
import { commitInlineText, textMeasureBox, useTextSelection } from './textHelpers';

// With the fake measurer every character advances half the size, a blank a quarter.
beforeEach(() => setTextMeasurer(new FakeMeasurer()));
afterEach(() => setTextMeasurer(undefined));

describe('what a text covers', () => {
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
