// Sorting thousands of names in a collator's order without asking the
// collator for every comparison. Where a plain transform of a name (itself,
// or in lower case) orders the name's characters just as the collator's first
// level does, names made only of such characters compare as plain strings of
// that transform, and only ties and other names go to the collator. The
// result is exactly the collator's order.

const FIRST = 0x20;
const LAST = 0x7e;

// Languages whose collation leaves plain ASCII as the root order has it (no
// letter pairs sorting as one letter, as Czech "ch" or Danish "aa" do).
const ROOT_ORDER_FOR_ASCII = new Set(['en', 'vi', 'fr', 'de', 'it', 'pt', 'nl', 'id', 'und']);

type Transform = (name: string) => string;
const TRANSFORMS: readonly Transform[] = [(n) => n.toLowerCase(), (n) => n];

interface PlainKeys {
  // The names whose transform orders them.
  fits: RegExp;
  key: Transform;
}

const keysFor = new WeakMap<Intl.Collator, PlainKeys | null>();

// Each printable character's weight at the collator's first level (case and
// accents aside). Two neighbours x < y share it when x + "b" still sorts after
// y + "a": the second letter decided.
function firstLevelWeights(collator: Intl.Collator): Map<string, number> {
  const compare = (a: string, b: string) => collator.compare(a, b);
  const chars = Array.from({ length: LAST - FIRST + 1 }, (_, i) => String.fromCharCode(FIRST + i));
  // A character the collator ignores counts for nothing in a name: a key cannot show that.
  const counted = chars.filter((c) => compare(c, '') !== 0).sort(compare);
  const weights = new Map<string, number>();
  let weight = 0;
  counted.forEach((c, i) => {
    const prev = counted[i - 1];
    if (prev !== undefined && compare(prev, c) !== 0 && compare(prev + 'b', c + 'a') < 0) weight++;
    weights.set(c, weight);
  });
  return weights;
}

// The characters a transform orders as the weights do, letters and digits
// first, then each sign that keeps the order with all taken so far.
function fittingChars(weights: Map<string, number>, key: Transform): string[] {
  const chars = [...weights.keys()].sort((a, b) => Number(/[^0-9A-Za-z ]/.test(a)) - Number(/[^0-9A-Za-z ]/.test(b)));
  const taken: string[] = [];
  const cmp = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
  for (const c of chars)
    if (taken.every((d) => Math.sign(weights.get(c)! - weights.get(d)!) === cmp(key(c), key(d)))) taken.push(c);
  return taken;
}

function readPlainKeys(collator: Intl.Collator): PlainKeys | null {
  const options = collator.resolvedOptions();
  const language = options.locale.split('-')[0];
  if (!ROOT_ORDER_FOR_ASCII.has(language) || options.collation !== 'default') return null;
  if (options.ignorePunctuation || options.numeric) return null;
  const weights = firstLevelWeights(collator);
  const [best, key] = TRANSFORMS.map((t) => [fittingChars(weights, t), t] as const).reduce((a, b) =>
    b[0].length > a[0].length ? b : a,
  );
  if (best.length === 0) return null;
  const escaped = best.map((c) => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0')).join('');
  return { fits: new RegExp(`^[${escaped}]*$`), key };
}

function plainKeys(collator: Intl.Collator): PlainKeys | null {
  if (!keysFor.has(collator)) keysFor.set(collator, readPlainKeys(collator));
  return keysFor.get(collator)!;
}

interface Keyed<T> {
  item: T;
  name: string;
  // Null for a name the key cannot order.
  key: string | null;
}

/** A new array of the items in the collator's order of their names (a stable sort). */
export function sortByName<T>(items: readonly T[], nameOf: (item: T) => string, collator: Intl.Collator): T[] {
  const plain = plainKeys(collator);
  const list: Keyed<T>[] = items.map((item) => {
    const name = nameOf(item);
    return { item, name, key: plain?.fits.test(name) ? plain.key(name) : null };
  });
  list.sort((a, b) => {
    if (a.key !== null && b.key !== null && a.key !== b.key) return a.key < b.key ? -1 : 1;
    return collator.compare(a.name, b.name);
  });
  return list.map((k) => k.item);
}
