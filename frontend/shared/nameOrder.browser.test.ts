import { describe, expect, it } from 'vitest';
import { sortByName } from './nameOrder';

// Names as font families come: mixed case, signs, digits, Vietnamese and other accented letters.
const NAMES = [
  'Bench Sans 12',
  'bench sans 12',
  'Bench sans 12',
  'Bench Sans 2',
  'Bench-Sans',
  'Bench_Sans',
  'Bench Sans',
  'BenchSans',
  'benchsans',
  'BENCHSANS',
  'Arial',
  'arial',
  'Ärial',
  'Ấu Cơ',
  'Au Co',
  'Âu Cơ',
  'Đình',
  'Dinh',
  'dinh',
  'Ðinh',
  'SVN-Gotham',
  'SVN Gotham',
  'SVN-GothamBold',
  'iCielGotham-Medium',
  'ICielGotham',
  '000CCDigitalDeliveryTeddyBear',
  '0abc',
  'a0',
  '(Paren)',
  '#Hash',
  '~tilde',
  'Zapf',
  'zapf',
  'Ư',
  'u',
  'Thư Pháp',
  'Thu Phap',
  'Thư pháp',
  'Việt',
  'Viet',
  'viet',
  'VIET',
  'Viêt',
  'a b',
  'ab',
  'a-b',
  'a.b',
  "a'b",
  'A&B',
  'café',
  'cafe',
  'Cafe',
  'CAFÉ',
  'Ｆｕｌｌ',
  'Ω Greek',
];

// Every name of one to three characters from a small alphabet: each sign, digit and case against each other.
const ALPHABET = [' ', '-', '_', '.', '&', '0', '9', 'a', 'A', 'b', 'c', 'h', 'H', 'z', 'Z', 'ă', 'Đ'];
const SHORT = ALPHABET.flatMap((x) => ['', ...ALPHABET].flatMap((y) => ['', ...ALPHABET].map((z) => x + y + z)));
const DISTINCT = [...new Set([...NAMES, ...SHORT])];

const COLLATORS: [string, Intl.Collator][] = [
  ['the default locale', new Intl.Collator()],
  ['English', new Intl.Collator('en')],
  ['Vietnamese', new Intl.Collator('vi')],
  ['English, upper case first', new Intl.Collator('en', { caseFirst: 'upper' })],
  ['Danish (letter pairs)', new Intl.Collator('da')],
  ['Czech (letter pairs)', new Intl.Collator('cs')],
];

describe('names in a collator’s order', () => {
  it.each(COLLATORS)('gives exactly the collator’s order under %s', (_, collator) => {
    const byCollator = [...DISTINCT].sort((a, b) => collator.compare(a, b));
    expect(sortByName(DISTINCT, (n) => n, collator)).toEqual(byCollator);
    expect(sortByName([...DISTINCT].reverse(), (n) => n, collator)).toEqual(
      [...DISTINCT].reverse().sort((a, b) => collator.compare(a, b)),
    );
  });

  it('orders names of letters, digits and spaces without asking the collator', () => {
    const real = new Intl.Collator('en');
    let asked = 0;
    const counting = {
      compare: (a: string, b: string) => {
        asked++;
        return real.compare(a, b);
      },
      resolvedOptions: () => real.resolvedOptions(),
    } as Intl.Collator;
    // One name of each spelling that differs in case alone: those ties go to the collator.
    const plain = [
      ...new Map(DISTINCT.filter((n) => /^[0-9A-Za-z ]*$/.test(n)).map((n) => [n.toLowerCase(), n])).values(),
    ];
    sortByName(['b', 'a'], (n) => n, counting);
    asked = 0;
    const sorted = sortByName(plain, (n) => n, counting);
    expect(asked).toBe(0);
    expect(sorted).toEqual([...plain].sort((a, b) => real.compare(a, b)));
  });

  it('keeps the items with their names', () => {
    const items = [{ family: 'b' }, { family: 'A' }, { family: 'a' }];
    expect(sortByName(items, (i) => i.family, new Intl.Collator('en'))).toEqual([
      { family: 'a' },
      { family: 'A' },
      { family: 'b' },
    ]);
  });
});
