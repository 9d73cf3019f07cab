// Sorting thousands of names in a collator's order without asking the
// collator for every comparison. A name of printable ASCII gets two keys made
// of per-character weights read from the collator itself: its letters and
// signs (case ignored), then its case. Keys compare as plain strings; only
// names with other characters, and names whose keys tie, go to the collator.
// The result is exactly the collator's order.

interface AsciiWeights {
  // Indexed by character code; -1 where a character leaves the fast path.
  primary: Int16Array;
  case: Int16Array;
}

const FIRST = 0x20;
const LAST = 0x7e;

// Languages whose collation leaves plain ASCII as the root order has it (no
// letter pairs sorting as one letter, as Czech "ch" or Danish "aa" do).
const ROOT_ORDER_FOR_ASCII = new Set(['en', 'vi', 'fr', 'de', 'it', 'pt', 'nl', 'id', 'und']);

const weightsFor = new WeakMap<Intl.Collator, AsciiWeights | null>();

// Each printable character's place among the others: first its weight as a
// letter or sign (case ignored; the first level of the collator), then its
// case's place among the characters of that weight. Two neighbours x < y
// differ only in case when x + "b" still sorts after y + "a": the second
// letter decided, so the first level held them equal.
function readWeights(collator: Intl.Collator): AsciiWeights | null {
  const options = collator.resolvedOptions();
  const language = options.locale.split('-')[0];
  if (!ROOT_ORDER_FOR_ASCII.has(language) || options.collation !== 'default') return null;
  if (options.ignorePunctuation || options.numeric) return null;
  const compare = (a: string, b: string) => collator.compare(a, b);
  const chars = Array.from({ length: LAST - FIRST + 1 }, (_, i) => String.fromCharCode(FIRST + i));
  // A character the collator ignores counts for nothing in a name: keys cannot show that.
  const counted = chars.filter((c) => compare(c, '') !== 0).sort(compare);
  const primary = new Int16Array(LAST + 1).fill(-1);
  const caseOf = new Int16Array(LAST + 1).fill(-1);
  let weight = 0;
  let caseWeight = 0;
  counted.forEach((c, i) => {
    const prev = counted[i - 1];
    if (prev !== undefined && compare(prev, c) !== 0) {
      if (compare(prev + 'b', c + 'a') > 0) caseWeight++;
      else {
        weight++;
        caseWeight = 0;
      }
    }
    primary[c.charCodeAt(0)] = weight;
    caseOf[c.charCodeAt(0)] = caseWeight;
  });
  return { primary, case: caseOf };
}

function weights(collator: Intl.Collator): AsciiWeights | null {
  if (!weightsFor.has(collator)) weightsFor.set(collator, readWeights(collator));
  return weightsFor.get(collator)!;
}

interface Keyed<T> {
  item: T;
  name: string;
  // Null for a name the keys cannot order.
  primary: string | null;
  case: string;
}

function keyed<T>(item: T, name: string, w: AsciiWeights | null): Keyed<T> {
  if (!w) return { item, name, primary: null, case: '' };
  const primary: number[] = [];
  const cases: number[] = [];
  for (let i = 0; i < name.length; i++) {
    const code = name.charCodeAt(i);
    const p = code <= LAST ? w.primary[code] : -1;
    if (p < 0) return { item, name, primary: null, case: '' };
    primary.push(p + 1);
    cases.push(w.case[code] + 1);
  }
  return { item, name, primary: String.fromCharCode(...primary), case: String.fromCharCode(...cases) };
}

/** A new array of the items in the collator's order of their names (a stable sort). */
export function sortByName<T>(items: readonly T[], nameOf: (item: T) => string, collator: Intl.Collator): T[] {
  const w = weights(collator);
  const list = items.map((item) => keyed(item, nameOf(item), w));
  list.sort((a, b) => {
    if (a.primary !== null && b.primary !== null) {
      if (a.primary !== b.primary) return a.primary < b.primary ? -1 : 1;
      if (a.case !== b.case) return a.case < b.case ? -1 : 1;
    }
    return collator.compare(a.name, b.name);
  });
  return list.map((k) => k.item);
}
