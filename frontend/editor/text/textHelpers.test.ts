import { describe, expect, it, vi } from 'vitest';
import { useAlbum } from '../../album/store';
import { commitInlineText, useTextSelection } from './textHelpers';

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
