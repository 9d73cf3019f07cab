import { describe, expect, it } from 'vitest';
import type { TextRun } from './model';
import {
  editRunsText,
  hasSeveralRuns,
  matchRunsToText,
  mergeAdjacentRuns,
  normalizeNewlines,
  restyleRuns,
  styleRunRange,
} from './textRuns';

const bold = (text: string): TextRun => ({ text, bold: true });
const plain = (text: string): TextRun => ({ text });

describe('restyleRuns', () => {
  const runs: TextRun[] = [
    { text: 'a', sizeFrac: 0.1 },
    { text: 'b', color: '#000000' },
  ];

  it.each([
    [
      { color: '#ff0000' },
      [
        { text: 'a', sizeFrac: 0.1, color: '#ff0000' },
        { text: 'b', color: '#ff0000' },
      ],
    ],
    [
      { sizeMul: 2 },
      [
        { text: 'a', sizeFrac: 0.2 },
        { text: 'b', color: '#000000' },
      ],
    ],
    [
      { color: '#00ff00', sizeMul: 0.5 },
      [
        { text: 'a', sizeFrac: 0.05, color: '#00ff00' },
        { text: 'b', color: '#00ff00' },
      ],
    ],
  ])('applies %j', (change, expected) => {
    expect(restyleRuns(runs, change)).toEqual(expected);
    expect(runs[0]).toEqual({ text: 'a', sizeFrac: 0.1 });
  });

  it.each([[{}], [{ sizeMul: 1 }], [{ sizeMul: 1 + 5e-7 }], [{ color: '' }]])(
    'gives the same runs back for %j',
    (change) => {
      expect(restyleRuns(runs, change)).toBe(runs);
    },
  );

  it('leaves missing and empty runs alone', () => {
    expect(restyleRuns(undefined, { color: '#fff' })).toBeUndefined();
    const none: TextRun[] = [];
    expect(restyleRuns(none, { color: '#fff' })).toBe(none);
  });
});

describe('normalizeNewlines', () => {
  it.each([
    ['a\r\nb\rc\nd', 'a\nb\nc\nd'],
    ['\r\r\n', '\n\n'],
    ['plain', 'plain'],
  ])('turns %j into %j', (text, normal) => {
    expect(normalizeNewlines(text)).toBe(normal);
  });
});

describe('run editing', () => {
  it.each([
    [[], false],
    [[plain('a')], false],
    [[plain('a'), bold('b')], true],
  ])('%j has several runs: %s', (runs, several) => {
    expect(hasSeveralRuns(runs)).toBe(several);
    expect(hasSeveralRuns(undefined)).toBe(false);
  });

  it('merges neighbours of equal style and drops empty runs, as copies', () => {
    const runs = [
      plain('a'),
      plain(''),
      plain('b'),
      bold('c'),
      { bold: true, text: 'd' },
      { text: 'e', color: '#1', bold: true },
    ];
    const merged = mergeAdjacentRuns(runs);
    expect(merged).toEqual([plain('ab'), bold('cd'), { text: 'e', color: '#1', bold: true }]);
    expect(runs[0]).toEqual(plain('a'));
    // Field order is part of a style: the same fields in another order stay apart.
    expect(
      mergeAdjacentRuns([
        { text: 'x', bold: true, italic: true },
        { text: 'y', italic: true, bold: true },
      ]),
    ).toHaveLength(2);
  });

  it.each([
    [[bold('ab'), plain('\r\ncd')], 'ab\ncd', [bold('ab'), plain('\ncd')]],
    [[bold('ab'), plain('cd')], 'abce', [plain('abce')]],
    [[], 'x', [plain('x')]],
    [undefined, 'a\rb', [plain('a\nb')]],
    [[bold('ab')], '', []],
  ])('matches %j to %j', (runs, text, expected) => {
    expect(matchRunsToText(runs, text)).toEqual(expected);
  });

  it.each([
    // start after end styles the same range
    [[plain('abcdefg')], 5, 2, [plain('ab'), bold('cde'), plain('fg')]],
    [
      [plain('abc'), { text: 'def', color: '#1' }],
      1,
      5,
      [plain('a'), bold('bc'), { text: 'de', color: '#1', bold: true }, { text: 'f', color: '#1' }],
    ],
    [[plain('ab'), bold('cd')], 0, 2, [bold('abcd')]],
    [[plain('abc')], -3, 99, [bold('abc')]],
  ])('styles %j from %s to %s bold: %j', (runs, start, end, expected) => {
    expect(styleRunRange(runs, start, end, { bold: true })).toEqual(expected);
  });

  it('returns the runs for an empty range', () => {
    const runs = [plain('abc')];
    expect(styleRunRange(runs, 2, 2, { bold: true })).toBe(runs);
  });

  it.each([
    // the inserted comma takes the style of the letter before it
    [[bold('Hello'), plain(' world')], 'Hello world', 'Hello, world', [bold('Hello,'), plain(' world')]],
    // typed at the very start: the style of the first character after the change
    [[bold('ab'), plain('cd')], 'abcd', 'Xabcd', [bold('Xab'), plain('cd')]],
    [[plain('ab'), bold('cd')], 'abcd', 'abcdX', [plain('ab'), bold('cdX')]],
    // a replaced middle takes the style before it
    [[plain('ab'), bold('cd'), plain('ef')], 'abcdef', 'abXYef', [plain('abXYef')]],
    [[bold('ab'), plain('cd')], 'abcd', 'ad', [bold('a'), plain('d')]],
    [[bold('ab')], 'ab', '', []],
    [[bold('ab')], 'ab', 'xyz', [bold('xyz')]],
    // characters are whole code points: a replaced emoji shares no half with the old one
    [[bold('😀'), plain('x')], '😀x', '😃x', [plain('😃x')]],
    [[], '', 'new', [plain('new')]],
    [undefined, 'old', '', []],
    // runs that do not spell the old text count as one plain run
    [[bold('zz')], 'ab', 'abc', [plain('abc')]],
    [[bold('a'), plain('\r\nb')], 'a\r\nb', 'a\nbc', [bold('a'), plain('\nbc')]],
  ])('edits %j from %j to %j: %j', (runs, oldText, newText, expected) => {
    expect(editRunsText(runs, oldText, newText)).toEqual(expected);
  });
});
