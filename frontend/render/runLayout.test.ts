import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { TextRun } from '../album/model';
import { setTextMeasurer } from '../album/measure';
import { layoutRuns, runsHeight, type PlacedRun, type RunLayoutOptions } from './runLayout';
import { FakeMeasurer } from '../album/testMeasurer';

beforeEach(() => setTextMeasurer(new FakeMeasurer()));
afterEach(() => setTextMeasurer(undefined));

const base: RunLayoutOptions = {
  boxW: 100,
  baseFs: 10,
  pageH: 200,
  baseFont: 'Lora',
  baseColor: '#222222',
  lineHeight: 1.5,
};
// What a test compares of each piece: its text, place and width.
const where = (pieces: PlacedRun[]) => pieces.map(({ text, x, y, w }) => [text, x, y, w]);

describe('layoutRuns', () => {
  // At 10 px a letter is 5 wide, a blank 2.5.
  it.each<[string, TextRun[], Partial<RunLayoutOptions>, unknown[]]>([
    [
      'one line at the left',
      [{ text: 'ab cd' }],
      {},
      [
        ['ab ', 0, 0, 12.5],
        ['cd', 12.5, 0, 10],
      ],
    ],
    [
      'wrapped at the box',
      [{ text: 'aaa bbb' }],
      { boxW: 20, wrap: true },
      [
        ['aaa ', 0, 0, 17.5],
        ['bbb', 0, 15, 15],
      ],
    ],
    [
      'not wrapped without wrap',
      [{ text: 'aaa bbb' }],
      { boxW: 20 },
      [
        ['aaa ', 0, 0, 17.5],
        ['bbb', 17.5, 0, 15],
      ],
    ],
    // the second blank is a piece of its own that would start the next line: dropped
    [
      'a blank at a wrapped line start dropped',
      [{ text: 'aaa  bbb' }],
      { boxW: 18, wrap: true },
      [
        ['aaa ', 0, 0, 17.5],
        ['bbb', 0, 15, 15],
      ],
    ],
    [
      'hyphens end a token',
      [{ text: 'ab-cd' }],
      { boxW: 16, wrap: true },
      [
        ['ab-', 0, 0, 15],
        ['cd', 0, 15, 10],
      ],
    ],
    [
      'line breaks, CR and CRLF too',
      [{ text: 'a\r\nb\rc' }],
      {},
      [
        ['a', 0, 0, 5],
        ['b', 0, 15, 5],
        ['c', 0, 30, 5],
      ],
    ],
    [
      'an empty line keeps its height',
      [{ text: 'a\n\nb' }],
      {},
      [
        ['a', 0, 0, 5],
        ['b', 0, 30, 5],
      ],
    ],
    // the trailing blank of "ab " does not count: the line is 10 wide
    [
      'right aligned without trailing blanks',
      [{ text: 'ab ' }, { text: ' ' }],
      { align: 'right' },
      [
        ['ab ', 90, 0, 12.5],
        [' ', 102.5, 0, 2.5],
      ],
    ],
    ['centred', [{ text: 'abcd' }], { align: 'center' }, [['abcd', 40, 0, 20]]],
    [
      'a line wider than the box starts at 0',
      [{ text: 'a'.repeat(30) }],
      { align: 'center' },
      [['a'.repeat(30), 0, 0, 150]],
    ],
    ['justify lays out from the left', [{ text: 'ab' }], { align: 'justify' }, [['ab', 0, 0, 10]]],
    ['capitals of the options', [{ text: 'ab' }], { caps: true }, [['AB', 0, 0, 10]]],
    ['tracking per UTF-16 unit', [{ text: '😀', tracking: 0.1 }], {}, [['😀', 0, 0, 7]]],
  ])('%s', (_what, runs, options, expected) => {
    expect(where(layoutRuns(runs, { ...base, ...options }))).toEqual(expected);
  });

  it('gives each piece its run style, else the base style', () => {
    const runs: TextRun[] = [
      { text: 'ab', font: 'Pacifico', color: '#ff0000', sizeFrac: 0.1, tracking: 0.05, caps: 'all', bold: true },
      { text: 'cd', caps: 'none', italic: true },
    ];
    const [first, second] = layoutRuns(runs, { ...base, caps: true, baseTracking: 0.2, bold: false });
    // 20 px bold: letters 12 wide, plus 1 px tracking each
    expect(first).toEqual({
      text: 'AB',
      font: 'Pacifico',
      fs: 20,
      color: '#ff0000',
      letterSpacing: 1,
      bold: true,
      italic: false,
      x: 0,
      y: 0,
      w: 26,
      lineH: 30,
    });
    expect(second).toEqual({
      text: 'cd',
      font: 'Lora',
      fs: 10,
      color: '#222222',
      letterSpacing: 2,
      bold: false,
      italic: true,
      x: 26,
      y: 0,
      w: 14,
      lineH: 30,
    });
  });

  it('measures a piece with its weight, so bold pieces do not overlap what follows', () => {
    const fake = new FakeMeasurer();
    setTextMeasurer(fake);
    const [bold, plain] = layoutRuns([{ text: 'ab', bold: true }, { text: 'cd' }], base);
    expect(fake.fonts).toContain('bold 10px "Lora", "EB Garamond", Georgia, serif');
    expect(bold.w).toBe(12);
    expect(plain.x).toBe(12);
  });

  it('makes a line as high as its largest run, at least the base size, and tops align', () => {
    const pieces = layoutRuns(
      [
        { text: 'a', sizeFrac: 0.02 },
        { text: 'b\nc', sizeFrac: 0.1 },
      ],
      base,
    );
    expect(pieces.map((p) => [p.text, p.y, p.lineH])).toEqual([
      ['a', 0, 30],
      ['b', 0, 30],
      ['c', 30, 30],
    ]);
    // 0.02 × 200 = 4 px, below the base size: the line is still 10 × 1.5 high
    expect(layoutRuns([{ text: 'a', sizeFrac: 0.02 }], base)[0].lineH).toBe(15);
    expect(runsHeight(pieces)).toBe(60);
    expect(runsHeight([])).toBe(0);
    expect(layoutRuns([{ text: 'a', sizeFrac: 0 }], base)[0].fs).toBe(1);
  });
});
