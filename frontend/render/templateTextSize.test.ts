import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTextMeasurer } from '../album/measure';
import { FakeMeasurer } from '../album/testMeasurer';
import { templateTextFontSize } from './templateTextSize';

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
