import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS } from '../../../album/model';
import type { Template } from '../../../templates/model';
import { testSpread } from '../../../album/testSpreads';
import { usedDesignColors } from './designColors';

const template = {
  id: 'tpl',
  texts: [
    { x: 0, y: 0, w: 1, h: 1, color: '#111111' },
    { x: 0, y: 0, w: 1, h: 1, color: '#222222' },
    { x: 0, y: 0, w: 1, h: 1 },
  ],
} as unknown as Template;
const templateOf = (id: string) => (id === 'tpl' ? template : undefined);

describe('usedDesignColors', () => {
  it('lists template texts (edited colour first), added texts, typos, the background, then the album colours', () => {
    const spread = testSpread('a', {
      templateId: 'tpl',
      textEdits: { 1: { color: '#bbbbbb' }, 2: { color: '' } },
      addedTexts: [{ color: '#333333' } as never, { color: '' } as never],
      typos: [{ color: null } as never, { color: '#444444' } as never],
      bg: { color: '#555555', colorB: '#666666' },
    });
    const state = {
      spreads: [testSpread('x'), spread],
      currentIndex: 1,
      bgColor: '#777777',
      settings: { ...DEFAULT_SETTINGS, borderColor: '#888888' },
    };
    expect(usedDesignColors(state, templateOf)).toEqual([
      '#111111',
      '#bbbbbb',
      '#333333',
      '#444444',
      '#555555',
      '#777777',
      '#888888',
    ]);
  });

  it('gives the album colours alone without a current spread or a known template', () => {
    const settings = { ...DEFAULT_SETTINGS, borderColor: '#888888' };
    expect(usedDesignColors({ spreads: [], currentIndex: 0, bgColor: '#ffffff', settings }, templateOf)).toEqual([
      '#ffffff',
      '#888888',
    ]);
    expect(
      usedDesignColors(
        { spreads: [testSpread('a', { templateId: 'gone' })], currentIndex: 0, bgColor: '', settings },
        templateOf,
      ),
    ).toEqual(['#888888']);
  });
});
