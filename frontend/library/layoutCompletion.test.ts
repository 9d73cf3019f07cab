import { describe, expect, it } from 'vitest';
import { testLayout } from './testLayouts';
import type { Template } from '../templates';
import { lacksLibraryAssets, startLibraryCompletion } from './layoutCompletion';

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
    ['a plate the entry has', template('a'), testLayout('a', { bgPath: '/a.bg.jpg' }), true],
    ['a foreground the entry has', template('a', { bg: 'data:bg' }), testLayout('a', { fgPath: '/a.fg.png' }), true],
    ['texts without text plates', template('a', { texts: [text] }), testLayout('a'), true],
    ['an element by file name', template('a', { elements: [{ ...text, src: 'a__e0.png' }] }), testLayout('a'), true],
    ['a mask not loaded', template('a', { slots: [{ ...text, ratioWH: 1, mask: 'm.png' }] }), testLayout('a'), true],
    ['nothing (no plate files)', template('a', { elements: [{ ...text, src: 'data:e' }] }), testLayout('a'), false],
    [
      'nothing (plates and text plate held)',
      template('a', { bg: 'b', texts: [text], textFg: 'f' }),
      testLayout('a', { bgPath: '/b' }),
      false,
    ],
  ])('%s → %s', (_, shown, listed, lacking) => {
    expect(lacksLibraryAssets(shown, listed)).toBe(lacking);
  });
});

describe('startLibraryCompletion', () => {
  const layouts = [testLayout('lib/a', { bgPath: '/a.bg.jpg' }), testLayout('lib/b', { bgPath: '/b.bg.jpg' })];

  it('completes a lacking library template once at a time, and no other template', async () => {
    const shown = template('lib/a');
    const running = startLibraryCompletion(shown, layouts);
    expect(running).toBeInstanceOf(Promise);
    // Still running: whatever draws meanwhile waits for the same completion.
    expect(startLibraryCompletion(shown, layouts)).toBe(running);
    expect(startLibraryCompletion(template('lib/b', { source: 'custom' }), layouts)).toBeUndefined();
    expect(startLibraryCompletion(template('lib/none'), layouts)).toBeUndefined();
    expect(startLibraryCompletion(undefined, layouts)).toBeUndefined();
    await running;
  });
});
