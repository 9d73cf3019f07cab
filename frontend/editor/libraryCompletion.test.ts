import { describe, expect, it } from 'vitest';
import type { LayoutEntry } from '../shared/layoutCommands';
import type { Template } from '../templates';
import { lacksLibraryAssets, libraryEntryToComplete } from './libraryCompletion';

const entry = (id: string, extra: Partial<LayoutEntry> = {}): LayoutEntry => ({
  id,
  category: 'Cuoi',
  name: id,
  jsonPath: `/lib/${id}.json`,
  thumbPath: null,
  bgPath: null,
  fgPath: null,
  slotCount: 1,
  added: null,
  ratioWH: null,
  sourcePath: null,
  ...extra,
});

const template = (id: string, extra: Partial<Template> = {}): Template => ({
  id,
  size: '*',
  name: id,
  ratioWH: 2,
  slots: [{ x: 0, y: 0, w: 1, h: 1, ratioWH: 2 }],
  texts: [],
  slotCount: 1,
  ...extra,
});

const text = { x: 0, y: 0, w: 1, h: 1 };

describe('lacksLibraryAssets', () => {
  it.each([
    ['a plate the entry has', template('a'), entry('a', { bgPath: '/a.bg.jpg' }), true],
    ['a foreground the entry has', template('a', { bg: 'data:bg' }), entry('a', { fgPath: '/a.fg.png' }), true],
    ['texts without text plates', template('a', { texts: [text] }), entry('a'), true],
    ['an element by file name', template('a', { elements: [{ ...text, src: 'a__e0.png' }] }), entry('a'), true],
    ['a mask not loaded', template('a', { slots: [{ ...text, ratioWH: 1, mask: 'm.png' }] }), entry('a'), true],
    ['nothing (no plate files)', template('a', { elements: [{ ...text, src: 'data:e' }] }), entry('a'), false],
    [
      'nothing (plates and text plate held)',
      template('a', { bg: 'b', texts: [text], textFg: 'f' }),
      entry('a', { bgPath: '/b' }),
      false,
    ],
  ])('%s → %s', (_, shown, listed, lacking) => {
    expect(lacksLibraryAssets(shown, listed)).toBe(lacking);
  });
});

describe('libraryEntryToComplete', () => {
  const layouts = [entry('lib/a', { bgPath: '/a.bg.jpg' }), entry('lib/b', { bgPath: '/b.bg.jpg' })];

  it('offers a lacking library template once, and no other template', () => {
    const shown = template('lib/a');
    expect(libraryEntryToComplete(shown, layouts)).toBe(layouts[0]);
    // Still running: not again, whatever renders meanwhile.
    expect(libraryEntryToComplete(shown, layouts)).toBeUndefined();
    expect(libraryEntryToComplete(template('lib/b', { source: 'custom' }), layouts)).toBeUndefined();
    expect(libraryEntryToComplete(template('lib/none'), layouts)).toBeUndefined();
    expect(libraryEntryToComplete(undefined, layouts)).toBeUndefined();
  });
});
