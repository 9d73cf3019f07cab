// The workspace's layer boxes are what the texts cover, so that snapping, the
// marquee and the group box meet the drawn text and not its empty box.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Rect, TextEdit } from '../../album/model';
import { setTextMeasurer } from '../../album/measure';
import { FakeMeasurer } from '../../album/testMeasurer';
import { testAddedText, testSpread } from '../../album/testSpreads';
import type { Template } from '../../templates';
import { marqueeHits } from './canvasGestures';
import { groupBounds } from './groupBox';
import { snapMove } from './snapping';
import { snapSceneOf, workspaceLayout } from './workspaceLayout';

beforeEach(() => setTextMeasurer(new FakeMeasurer()));
afterEach(() => setTextMeasurer(undefined));

// Two lines at 0.04 of the stage height: on 1000 × 500 a character is 10 px wide.
const TEXT = { x: 0.1, y: 0.2, w: 0.6, h: 0.1, content: 'ab\nabcd', fontSizeFrac: 0.04, align: 'center' };
const template = (over: Partial<Template> = {}, text: object = TEXT): Template => ({
  id: 'fixture',
  size: '*',
  name: 'fixture',
  ratioWH: 2,
  slots: [],
  texts: [text as Template['texts'][number]],
  slotCount: 0,
  ...over,
});

function layoutOf(tpl: Template, edit?: TextEdit, bgInk?: Rect) {
  const spread = testSpread('A', {
    templateId: tpl.id,
    textEdits: edit ? { 0: edit } : {},
    addedTexts: [testAddedText('a1', { content: 'abcd', sizeFrac: 0.04, boxW: 0.5, x: 0.1, y: 0.1 })],
  });
  const shown = { spread, template: tpl, design: tpl, letterbox: null };
  return workspaceLayout(shown, '30x30', { W: 1000, H: 500 }, { borderPt: 0 }, [bgInk]);
}

const near = (box: Rect | null, expected: Rect) => {
  expect(box).not.toBeNull();
  for (const side of ['x', 'y', 'w', 'h'] as const) expect(box![side]).toBeCloseTo(expected[side], 6);
};

describe('the boxes of texts on the workspace', () => {
  // The measured template text: 40 px wide, centred in its 600 px box, two lines of 20 × 1.12.
  const measured = { x: 100 + 280, y: 100, w: 40, h: 44.8 };
  const baked = { x: 0.12, y: 0.21, w: 0.3, h: 0.05 };
  it.each([
    ['a template text drawn live', template(), undefined, measured],
    ['a template text moved', template(), { dx: 0.1 }, { ...measured, x: measured.x + 100 }],
    [
      'a plate text, by its baked picture',
      template({ bg: 'bg.png' }, { ...TEXT, img: baked }),
      undefined,
      { x: 120, y: 105, w: 300, h: 25 },
    ],
    [
      'a plate text moved and stretched, by its baked picture',
      template({ bg: 'bg.png' }, { ...TEXT, img: baked }),
      { dx: 0.1, scaleX: 1.01 },
      { x: 200 + 20 * 1.01, y: 105, w: 300 * 1.01, h: 25 },
    ],
    ['a plate text set in another font, measured', template({ bg: 'bg.png' }), { font: 'Lora' }, measured],
  ])('%s', (_, tpl, edit, expected) => {
    near(layoutOf(tpl, edit).bounds('t0'), expected);
  });

  it('takes an untouched text by its ink on the background plate, and an edited one by its lines', () => {
    const ink = { x: 0.3, y: 0.22, w: 0.1, h: 0.04 };
    const tpl = template({ bg: 'bg.png' }, { ...TEXT, img: baked });
    near(layoutOf(tpl, undefined, ink).bounds('t0'), { x: 300, y: 110, w: 100, h: 20 });
    near(layoutOf(tpl, { font: 'Lora' }, ink).bounds('t0'), measured);
  });

  it('gives an added text the width of its line, centred in its box', () => {
    near(layoutOf(template()).bounds('aa1'), { x: 100 + 230, y: 50, w: 40, h: 20 * 1.2 });
  });

  it('selects a text by a marquee over its line, not over its empty box', () => {
    const layout = layoutOf(template());
    const hits = (band: Rect) => marqueeHits(band, layout.keys, layout.bounds);
    expect(hits({ x: 110, y: 40, w: 150, h: 100 })).toEqual([]);
    expect(hits({ x: 335, y: 40, w: 20, h: 20 })).toEqual(['aa1']);
    expect(hits({ x: 385, y: 110, w: 20, h: 20 })).toEqual(['t0']);
  });

  it('snaps to the edge of the drawn line and draws the group box around the lines', () => {
    const layout = layoutOf(template());
    const scene = snapSceneOf(layout, { v: [], h: [] }, { multiSel: [], selectedSlot: null }, false);
    expect(snapMove(scene, { x: 333, y: 300, w: 50, h: 50 }, 'eX').x).toBeCloseTo(330, 6);
    const group = groupBounds(['aa1', 't0'].map(layout.bounds));
    expect(group).toMatchObject({ l: 330, t: 50, r: 420 });
  });
});
