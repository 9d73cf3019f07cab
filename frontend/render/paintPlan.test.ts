import { describe, expect, it } from 'vitest';
import type { Rect } from '../album/model';
import { noiseAlpha } from './noise';
import { paintPlan, type PaintItem, type PaintScene, type PaintText } from './paintPlan';

const r = (x: number, y: number, w: number, h: number): Rect => ({ x, y, w, h });
const LEFT = r(0.05, 0.1, 0.3, 0.5);
const RIGHT = r(0.6, 0.1, 0.3, 0.5);
const FAR = r(0.4, 0.8, 0.1, 0.1);

function scene(over: Partial<PaintScene> = {}): PaintScene {
  return {
    W: 400,
    H: 200,
    order: [],
    hidden: [],
    bounds: {},
    filledSlots: [],
    texts: [],
    plates: {},
    bakedTexts: false,
    bgColor: '#ffffff',
    bgPhoto: false,
    ...over,
  };
}

// One short word per item, so a plan reads as a line of the table.
function names(items: PaintItem[]): string[] {
  return items.map((it) => {
    switch (it.kind) {
      case 'layer':
        return it.key;
      case 'plate':
        return `${it.plate}${it.blend ? `:${it.blend}` : ''}${it.holes.length ? `(${it.holes.length} holes)` : ''}`;
      case 'patch':
      case 'cover':
        return `${it.kind}:t${it.text}`;
      default:
        return it.kind;
    }
  });
}

const text = (over: Partial<PaintText> = {}): PaintText => ({ box: FAR, touched: false, ...over });

describe('paint order', () => {
  it.each<[string, Partial<PaintScene>, string[]]>([
    [
      'no plates: the layers strictly in paint order',
      { order: ['a1', 's0', 't0', 'e1'], bounds: { a1: LEFT, s0: LEFT }, filledSlots: ['s0'], texts: [text()] },
      ['background', 'a1', 's0', 't0', 'e1'],
    ],
    ['a hidden layer is not painted', { order: ['s0', 'a1', 'y1'], hidden: ['a1'] }, ['background', 's0', 'y1']],
    [
      'background plate: picture, then the layers',
      { plates: { bg: 'bg.png' }, order: ['s0', 't0'], texts: [text()] },
      ['background', 'bgPlate', 's0', 't0'],
    ],
    [
      'a background photo wins over the plate and drops the tint',
      { bgPhoto: true, plates: { bg: 'bg.png' }, tint: tint(), order: ['s0'] },
      ['background', 'bgPhoto', 's0'],
    ],
    [
      'foreground plate: photos under it, other layers above',
      { plates: { fg: 'fg.png' }, order: ['s0', 's1', 't0', 'a1', 'y1', 'e1'], texts: [text()] },
      ['background', 's0', 's1', 'fg', 't0', 'a1', 'y1', 'e1'],
    ],
    [
      'an added text moved below a filled photo stays with the photos under the foreground plate',
      {
        plates: { fg: 'fg.png' },
        order: ['a1', 's0', 'y1'],
        bounds: { a1: LEFT, s0: LEFT, y1: LEFT },
        filledSlots: ['s0'],
      },
      ['background', 'a1', 's0', 'fg', 'y1'],
    ],
    [
      'an empty, hidden or merely touching photo covers nothing',
      {
        plates: { fg: 'fg.png' },
        order: ['a1', 'a2', 's0', 'e1', 's1', 'y1', 's2'],
        bounds: { a1: LEFT, s0: LEFT, e1: RIGHT, s1: RIGHT, y1: r(0.35, 0.1, 0.1, 0.1), s2: r(0.45, 0.1, 0.1, 0.1) },
        filledSlots: ['s1', 's2'],
        hidden: ['s1'],
      },
      ['background', 's0', 's2', 'fg', 'a1', 'a2', 'e1', 'y1'],
    ],
    [
      'a sticker under a template text paints before the text plate, the text after it',
      {
        plates: { textBg: 'tb.png', textFg: 'tf.png' },
        order: ['s0', 'e1', 't0', 'y1'],
        bounds: { e1: LEFT, t0: LEFT, y1: LEFT },
        texts: [text({ box: LEFT })],
      },
      ['background', 'textBg', 's0', 'e1', 'textFg', 't0', 'y1'],
    ],
    [
      'baked mode leaves the text plates out',
      { plates: { textBg: 'tb.png', textFg: 'tf.png' }, bakedTexts: true, order: ['s0', 't0'], texts: [text()] },
      ['background', 's0', 't0'],
    ],
    [
      'a tinted spread multiplies its foreground plate; the tint sits under the layers',
      { plates: { fg: 'fg.png' }, tint: tint({ noise: 0.4 }), order: ['s0', 'a1'] },
      ['background', 'tint', 'noise', 's0', 'fg:multiply', 'a1'],
    ],
    [
      'a split tint paints both halves',
      { tint: tint({ split: true }), order: ['s0'] },
      ['background', 'tint', 'tint', 's0'],
    ],
  ])('%s', (_, over, expected) => {
    expect(names(paintPlan(scene(over)))).toEqual(expected);
  });
});

function tint(over: Partial<NonNullable<PaintScene['tint']>> = {}) {
  return { color: '#ff0000', colorB: '#00ff00', split: false, opacity: 0.8, noise: 0, ...over };
}

describe('plates, holes and patches', () => {
  const ink = r(0.1, 0.1, 0.2, 0.1);
  it.each<[string, Partial<PaintScene>, string[]]>([
    [
      'an edited text of the background plate gets a cover patch over the baked copy',
      {
        plates: { bg: 'bg.png' },
        texts: [text({ touched: true, bgInk: ink }), text({ bgInk: ink })],
        order: ['t0', 't1'],
      },
      ['background', 'bgPlate', 'patch:t0', 't0', 't1'],
    ],
    [
      'a text open in the inline editor is patched too',
      { plates: { bg: 'bg.png' }, texts: [text({ bgInk: ink })], editingText: 0, order: ['t0'] },
      ['background', 'bgPlate', 'patch:t0', 't0'],
    ],
    [
      'no patch when the plate holds no text or a photo covers the background',
      { plates: { bg: 'bg.png' }, bgHasText: false, texts: [text({ touched: true, bgInk: ink })], order: ['t0'] },
      ['background', 'bgPlate', 't0'],
    ],
    [
      'a hidden text of the foreground plate is cut out of it',
      {
        plates: { fg: 'fg.png' },
        texts: [text({ touched: true, fgInk: { box: ink } }), text({ fgInk: { box: ink } })],
        hidden: ['t0'],
        order: ['s0', 't0', 't1'],
      },
      ['background', 's0', 'fg(1 holes)', 't1'],
    ],
    [
      'with a cover colour the ink box is painted over instead of cut',
      {
        plates: { fg: 'fg.png' },
        texts: [text({ touched: true, fgInk: { box: ink, cover: '#123456' } })],
        order: ['s0', 't0'],
      },
      ['background', 's0', 'fg', 'cover:t0', 't0'],
    ],
    [
      'text plates hole the touched texts of their own band and the texts overlapping them',
      {
        plates: { textBg: 'tb.png', textFg: 'tf.png' },
        texts: [
          text({ box: LEFT, touched: true }),
          text({ box: r(0.3, 0.2, 0.2, 0.1) }), // overlaps text 0
          text({ box: RIGHT }),
          text({ box: r(0.6, 0.7, 0.3, 0.2), band: 'fg', touched: true }),
        ],
        order: ['t0', 't1', 't2', 't3'],
      },
      ['background', 'textBg(2 holes)', 'textFg(1 holes)', 't0', 't1', 't2', 't3'],
    ],
    [
      'a text under a photo is holed and painted with the photos',
      {
        plates: { textBg: 'tb.png' },
        texts: [text({ box: LEFT })],
        order: ['t0', 's0'],
        bounds: { t0: LEFT, s0: LEFT },
        filledSlots: ['s0'],
      },
      ['background', 'textBg(1 holes)', 't0', 's0'],
    ],
  ])('%s', (_, over, expected) => {
    expect(names(paintPlan(scene(over)))).toEqual(expected);
  });

  it('grows a hole by 12 % of the text height, at least 3 px, in stage pixels', () => {
    const plan = paintPlan(
      scene({
        plates: { fg: 'fg.png' },
        texts: [
          text({ touched: true, fgInk: { box: r(0.1, 0.1, 0.2, 0.5) } }),
          text({ touched: true, fgInk: { box: r(0.5, 0.5, 0.1, 0.05) } }),
        ],
        order: [],
      }),
    );
    const fg = plan.find((it) => it.kind === 'plate');
    // 0.5 × 200 px tall → 12 px margin; 0.05 × 200 = 10 px tall → 3 px margin.
    expect(fg && fg.kind === 'plate' && fg.holes).toEqual([r(28, 8, 104, 124), r(197, 97, 46, 16)]);
  });

  it('fills the patch with the tint colour and places it in stage pixels', () => {
    const plan = paintPlan(
      scene({ plates: { bg: 'bg.png' }, tint: tint(), texts: [text({ touched: true, bgInk: ink, patchFs: 14 })] }),
    );
    expect(plan.find((it) => it.kind === 'patch')).toEqual({
      kind: 'patch',
      text: 0,
      plate: 'bg.png',
      nbox: ink,
      coverPx: r(40, 20, 80, 20),
      fs: 14,
      fill: '#ff0000',
    });
  });

  it('splits the tint at half the stage width', () => {
    const tints = paintPlan(scene({ W: 300, tint: tint({ split: true }) })).filter((it) => it.kind === 'tint');
    expect(tints.map((t) => t.kind === 'tint' && [t.rect, t.color])).toEqual([
      [r(0, 0, 150, 200), '#ff0000'],
      [r(150, 0, 150, 200), '#00ff00'],
    ]);
  });

  it.each([
    [3, 0.5],
    [0.4, 0.2],
    [-1, 0],
  ])('noise %s is drawn at opacity %s', (noise, alpha) => {
    expect(noiseAlpha(noise)).toBeCloseTo(alpha);
  });
});
