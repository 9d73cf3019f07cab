import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { TemplateGeometry, TemplateText } from '../../album/templateTypes';
import { bakedTextBox } from '../../album/templateTexts';
import { setTextMeasurer } from '../../album/measure';
import { FakeMeasurer } from '../../album/testMeasurer';
import { templateTextOpening } from './inlineEditLayout';
import { templateTextView, type TemplateTextFacts } from './templateTextView';

// With the fake measurer "HELLO" at 100 px has 240 px of ink: an image box of
// 144 px fits it at 60 px, 1.2 times the text's own 50 px (0.1 of H).
beforeEach(() => setTextMeasurer(new FakeMeasurer()));
afterEach(() => setTextMeasurer(undefined));

const W = 1000;
const H = 500;
const text: TemplateText = {
  x: 0.2,
  y: 0.3,
  w: 0.3,
  h: 0.12,
  content: 'HELLO',
  fontSizeFrac: 0.1,
  valign: 'middle',
  img: { x: 0.21, y: 0.31, w: 0.144, h: 0.1 },
  imgSrc: 'data:image/png;base64,AAAA',
};
const plated: TemplateGeometry = { id: 'tpl', bg: 'bg.png', textBg: 'text.png', texts: [text] };

const facts = (over: Partial<TemplateTextFacts>): TemplateTextFacts => ({
  template: plated,
  text,
  edit: undefined,
  W,
  H,
  bakedMode: false,
  bgPhoto: false,
  hidden: false,
  underPhoto: false,
  overlapsTouched: false,
  fontMissing: false,
  previewFont: null,
  selected: false,
  ...over,
});

describe('how a template text is shown', () => {
  it('leaves an untouched text to its plate, fitted to its image box, and lets a drag lift it off the plate', () => {
    const view = templateTextView(facts({}));
    expect(view.node.bakedSrc).toBeUndefined();
    expect(view.node.alwaysVector).toBe(false);
    expect(view.node.fs).toBeCloseTo(60, 6);
    expect(view.baseSize).toBeCloseTo(50, 6);
    expect(view.leavesPlateOnDrag).toBe(true);
    expect(view.node.px).toEqual({ x: 200, y: 150, w: 300, h: 60 });
  });

  it('fits a text without an image box to its ink on the background plate', () => {
    const noImage = { ...text, img: undefined, imgSrc: undefined };
    const bgOnly: TemplateGeometry = { id: 'tpl', bg: 'bg.png', texts: [noImage] };
    const at = (bgInk?: { x: number; y: number; w: number; h: number }, over: Partial<TemplateText> = {}) =>
      templateTextView(facts({ template: bgOnly, text: { ...noImage, ...over }, bgInk })).node.fs;
    const ink = { x: 0.2, y: 0.3, w: 0.144, h: 0.1 };
    // No ink found: the text's own size; its ink 144 px wide: 60 px, as an image box of that width.
    expect([at(), at(ink)]).toEqual([50, 60]);
    // A wrapped text is not ink-fitted but still set as wide as its one line of ink.
    expect(at(ink, { wrap: true })).toBeGreaterThan(50);
  });

  it('cuts a lightly edited text out of its text plate and draws it at its new place', () => {
    const view = templateTextView(facts({ edit: { dx: 0.1, dy: 0 } }));
    expect(view.plateCrop).toBe(true);
    expect(view.node.bakedSrc).toBe('text.png');
    expect(view.node.bakedFull).toBe(false);
    expect(view.node.bakedPx).toEqual(bakedTextBox(text, W, H));
    // The picture keeps its place relative to the template origin; the box moved by the offset.
    expect(view.node.origin).toEqual({ x: 200, y: 150 });
    expect(view.node.px.x).toBeCloseTo(300, 9);
    expect(view.leavesPlateOnDrag).toBe(false);
  });

  it('shows the whole baked picture in baked mode, tinted by an edited colour', () => {
    const view = templateTextView(facts({ bakedMode: true, edit: { color: '#ff0000', dx: 0.05 } }));
    expect(view.fullBaked).toBe(true);
    expect(view.node.bakedSrc).toBe(text.imgSrc);
    expect(view.node.bakedFull).toBe(true);
    expect(view.node.bakedTint).toBe('#ff0000');
    expect(view.node.bakedPx).toEqual({ x: 210, y: 155, w: 144, h: 50 });
    expect(view.node.origin!.x).toBeCloseTo(200, 9);
  });

  it('draws changed wording as live text at its nominal size times the size scale', () => {
    const view = templateTextView(facts({ edit: { content: 'Bye', sizeScale: 1.5 } }));
    expect(view.fullBaked || view.plateCrop).toBe(false);
    expect(view.node.bakedSrc).toBeUndefined();
    expect(view.node.fs).toBeCloseTo(75, 6);
    expect(view.node.content).toBe('Bye');
  });

  it.each([
    ['no plates at all', { template: { id: 'bare', texts: [text] } }],
    ['a photo over it', { underPhoto: true }],
    ['a touched text it overlaps', { overlapsTouched: true }],
    ['a background plate without text and no text plate', { template: { id: 'b', bg: 'bg.png', bgHasText: false } }],
  ])('always draws live text with %s', (_, over) => {
    expect(templateTextView(facts(over as Partial<TemplateTextFacts>)).node.alwaysVector).toBe(true);
  });

  it('turns a text rotated by the template about its box centre, width and height swapped near 90°', () => {
    const view = templateTextView(facts({ text: { ...text, rotDeg: 80 } }));
    expect(view.ownRotation).toBe(80);
    expect(view.node.px).toEqual({ x: 320, y: 30, w: 60, h: 300 });
    expect(view.node.warp).toBeNull();
  });
});

describe('the inline editor of a template text', () => {
  it('keeps the fitted look: a text shown 1.2 times its nominal size writes the scale 1.2', () => {
    const opening = templateTextOpening(0, templateTextView(facts({})));
    expect(opening.keepScale).toBeCloseTo(1.2, 6);
    expect(opening.value).toBe('HELLO');
    expect(opening.key).toBe('t0');
  });

  it('writes no scale when the fitted size is within 2 % (1 % here)', () => {
    const near = { ...text, img: { ...text.img!, w: 0.1212 } };
    expect(templateTextOpening(0, templateTextView(facts({ text: near }))).keepScale).toBeUndefined();
  });

  it('opens on the content before capitals, over a box at least as tall as the lines', () => {
    const view = templateTextView(facts({ edit: { content: 'one\ntwo\nthree', caps: 'all' } }));
    const opening = templateTextOpening(0, view);
    expect(opening.value).toBe('one\ntwo\nthree');
    expect(opening.caps).toBe(true);
    expect(opening.box.h).toBeCloseTo(Math.max(60, view.node.fs * 3 * 1.12), 6);
  });
});
