import { describe, expect, it } from 'vitest';
import { testSpread } from '../../album/testSpreads';
import { BLANK_TEMPLATE, type Template } from '../../templates';
import { resolveShownSpread } from './shownSpread';

const template = (id: string, over: Partial<Template> = {}): Template => ({
  id,
  size: '*',
  name: id,
  ratioWH: 2,
  slots: [{ x: 0, y: 0, w: 1, h: 1, ratioWH: 2 }],
  texts: [],
  slotCount: 1,
  ...over,
});
const known = new Map([
  ['two', template('two')],
  ['designed', template('designed', { ratioWH: 3, source: 'kalemo', bg: 'data:image/png;base64,' })],
]);
const lookup = (id: string) => known.get(id);

describe('the shown spread', () => {
  it('is nothing without a current spread', () => {
    expect(resolveShownSpread(undefined, null, '30x30', lookup)).toBeNull();
  });

  it.each([
    ['a missing template', 'gone'],
    ['no template', ''],
  ])('draws %s as the blank template', (_, id) => {
    const spread = testSpread('a', { templateId: id });
    const shown = resolveShownSpread(spread, null, '30x30', lookup)!;
    expect(shown.template).toBe(BLANK_TEMPLATE);
    expect(shown.spread).toBe(spread);
    expect(shown.letterbox).toBeNull();
  });

  it('previews a hovered template on a copy without the spread’s own layout, the same copy each time', () => {
    const spread = testSpread('a', {
      templateId: 'two',
      imageIds: ['p1'],
      slotRects: { 0: { x: 0.1 } },
      textEdits: { 0: { content: 'x' } },
      zOrder: ['s0'],
      elements: [
        { id: 'mine', elementId: 'e', x: 0, y: 0, w: 0.1 },
        { id: 'old', elementId: 'e', x: 0, y: 0, w: 0.1, fromTemplate: 'two' },
      ],
    });
    const shown = resolveShownSpread(spread, 'two', '30x30', lookup)!;
    expect(shown.spread).not.toBe(spread);
    expect(shown.spread.imageIds).toEqual(['p1']);
    expect([shown.spread.slotRects, shown.spread.textEdits, shown.spread.zOrder]).toEqual([{}, {}, undefined]);
    expect(shown.spread.elements?.map((e) => e.id)).toEqual(['mine']);
    expect(resolveShownSpread(spread, 'two', '30x30', lookup)!.spread).toBe(shown.spread);
  });

  it('fits a designed template of another shape into a band of the spread', () => {
    const shown = resolveShownSpread(testSpread('a', { templateId: 'designed' }), null, '30x30', lookup)!;
    expect(shown.letterbox).not.toBeNull();
    expect(shown.letterbox!.h).toBeCloseTo(2 / 3, 6);
    expect(shown.template.slots[0].h).toBeCloseTo(2 / 3, 6);
  });
});
