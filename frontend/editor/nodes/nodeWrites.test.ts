import { describe, expect, it } from 'vitest';
import type { AddedText, ElementRef } from '../../album/model';
import {
  addedTextTransformed,
  elementTransformed,
  templateTextOffset,
  templateTextTransformed,
  typoTransformed,
} from './nodeWrites';

const stage = { W: 1000, H: 500 };
const added: AddedText = {
  id: 'a1',
  content: 'Hi',
  font: '',
  color: '#000',
  sizeFrac: 0.05,
  align: 'center',
  valign: 'top',
  tracking: 0,
  lineHeight: 1.12,
  caps: 'none',
  opacity: 1,
  boxW: 0.3,
  runs: [{ text: 'H', sizeFrac: 0.04 }, { text: 'i' }],
  rotDeg: 0,
  scaleX: 1,
  scaleY: 1,
  x: 0.1,
  y: 0.2,
};

describe('what a finished transform of an added text writes', () => {
  it('folds a uniform scale of 2 into the size, the box and the runs, leaving the scale at 1', () => {
    const w = addedTextTransformed(added, { xPx: 100, yPx: 100, scaleX: 2, scaleY: 2, rotDeg: 15, nodeDX: 30 }, stage);
    expect(w.sizeFrac).toBeCloseTo(0.1, 9);
    expect(w.boxW).toBeCloseTo(0.6, 9);
    expect(w.runs).toEqual([{ text: 'H', sizeFrac: 0.08 }, { text: 'i' }]);
    expect([w.scaleX, w.scaleY, w.rotDeg]).toEqual([1, 1, 15]);
    // The node's own offset grows with the text, so the box start moves back by it.
    expect(w.x).toBeCloseTo((100 + 30 * (1 - 2)) / 1000, 9);
    expect(w.y).toBeCloseTo(0.2, 9);
  });

  it.each([
    ['a non-uniform scale', { scaleX: 2, scaleY: 1.5, nodeDX: 30 }],
    ['a scale within 0.001 of 1', { scaleX: 1.0005, scaleY: 1.0005, nodeDX: 30 }],
    ['a node that gives no offset (arc or rich text)', { scaleX: 2, scaleY: 2 }],
  ])('stores %s as the scale itself', (_, t) => {
    const w = addedTextTransformed(added, { xPx: 250, yPx: 50, rotDeg: 0, ...t }, stage);
    expect(w).toEqual({ scaleX: t.scaleX, scaleY: t.scaleY, rotDeg: 0, x: 0.25, y: 0.1 });
  });
});

describe('what a finished transform of an element or typo writes', () => {
  const shape: ElementRef = { id: 'e1', elementId: '', x: 0, y: 0, w: 0.2, vector: { shape: 'rect' } as never };
  it('takes a vector shape scaled by (2, 1) into its width and ratio of sides, leaving the scale at 1', () => {
    const w = elementTransformed(shape, { xPx: 10, yPx: 20, scaleX: 2, scaleY: 1, rotDeg: 0 }, 1.5, stage);
    expect(w).toEqual({ w: 0.4, ratioWH: 3, scaleX: 1, scaleY: 1, rotDeg: 0, x: 0.01, y: 0.04 });
  });

  it('keeps a flipped vector shape positive and never divides by a zero scale', () => {
    const w = elementTransformed(shape, { xPx: 0, yPx: 0, scaleX: -2, scaleY: 0, rotDeg: 0 }, 1, stage);
    expect('w' in w && w.w).toBeCloseTo(0.4, 9);
    expect('ratioWH' in w && Number.isFinite(w.ratioWH)).toBe(true);
  });

  it('stores the scale of a picture element and of a typo as given', () => {
    const t = { xPx: 500, yPx: 250, scaleX: 1.5, scaleY: 0.5, rotDeg: 90 };
    const picture = { ...shape, vector: undefined };
    expect(elementTransformed(picture, t, 1, stage)).toEqual({ scaleX: 1.5, scaleY: 0.5, rotDeg: 90, x: 0.5, y: 0.5 });
    expect(typoTransformed(t, stage)).toEqual({ scaleX: 1.5, scaleY: 0.5, rotDeg: 90, x: 0.5, y: 0.5 });
  });
});

describe('what a moved template text writes', () => {
  const text = { x: 0.2, y: 0.3, w: 0.4, h: 0.1 };
  it('stores its offset from the template place, less the shift that lines live text up with the picture', () => {
    expect(templateTextOffset(text, { x: 260, y: 155 }, { x: 10, y: -5 }, stage)).toEqual({
      dx: 0.25 - 0.2,
      dy: 0.32 - 0.3,
    });
    const w = templateTextTransformed(
      text,
      { xPx: 200, yPx: 150, scaleX: 1.2, scaleY: 1.2, rotDeg: 30 },
      { x: 0, y: 0 },
      stage,
    );
    expect(w.scaleX).toBe(1.2);
    expect(w.rotDeg).toBe(30);
    expect(w.dx).toBeCloseTo(0, 9);
    expect(w.dy).toBeCloseTo(0, 9);
  });
});
