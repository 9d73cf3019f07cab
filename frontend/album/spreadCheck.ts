// The structural check of spreads read from files (projects, saved templates).
// A file may be old, hand-edited or damaged: what the editor and renderer would
// trip over later is mended here, field by field, before `normalizeSpread`.
// Entries that are not objects are dropped, a spread without a text id gets a
// new one, a field of the wrong JSON type gets its default (required fields)
// or is removed (optional ones), and numbers that are not finite go the same way.
import { isElementFilePath } from './elementPaths';
import { newId, type Spread } from './model';

type Json = unknown;
type Check = (value: Json) => { ok: true; value: Json } | { ok: false };

const isRecord = (v: Json): v is Record<string, Json> => typeof v === 'object' && v !== null && !Array.isArray(v);
const ok = (value: Json) => ({ ok: true as const, value });
const bad = { ok: false as const };

const str: Check = (v) => (typeof v === 'string' ? ok(v) : bad);
const num: Check = (v) => (typeof v === 'number' && Number.isFinite(v) ? ok(v) : bad);
const bool: Check = (v) => (typeof v === 'boolean' ? ok(v) : bad);
const nullable =
  (inner: Check): Check =>
  (v) =>
    v === null ? ok(null) : inner(v);
const oneOf =
  (...allowed: Json[]): Check =>
  (v) =>
    allowed.includes(v) ? ok(v) : bad;
const strList: Check = (v) => (Array.isArray(v) ? ok(v.filter((x) => typeof x === 'string')) : bad);
const intList: Check = (v) => (Array.isArray(v) ? ok(v.filter((x) => Number.isInteger(x))) : bad);
// Slot-indexed photo ids keep their positions: a hole stays an empty slot.
const slotIds: Check = (v) => (Array.isArray(v) ? ok(v.map((x) => (typeof x === 'string' ? x : ''))) : bad);

// Files nest no deeper than the program's record readers allow.
export const MAX_NESTING = 127;

// A file whose data nest deeper than MAX_NESTING: refused, never walked.
export class NestingTooDeepError extends Error {
  constructor() {
    super(`nested deeper than ${MAX_NESTING} levels`);
  }
}

type Container = Json[] | Record<string, Json>;

// The empty container a value is copied into, the scalar itself (a non-finite number
// becomes undefined: it is left out).
function shallow(v: Json): Json | undefined {
  if (typeof v === 'number') return Number.isFinite(v) ? v : undefined;
  if (Array.isArray(v)) return [];
  if (isRecord(v)) return {};
  return v;
}

// Whatever JSON it holds, with non-finite numbers removed (effects and extra
// fields the page does not know keep their values). Copied with a list of its own
// instead of recursion, so depth cannot overflow the stack; past MAX_NESTING it throws
// NestingTooDeepError.
function scrub(root: Json): Json | undefined {
  const top = shallow(root);
  if (typeof top !== 'object' || top === null) return top;
  const pending: { from: Container; to: Container; depth: number }[] = [
    { from: root as Container, to: top as Container, depth: 1 },
  ];
  for (let job = pending.pop(); job; job = pending.pop()) {
    if (job.depth > MAX_NESTING) throw new NestingTooDeepError();
    const { from, to, depth } = job;
    const entries: [string, Json][] = Array.isArray(from) ? from.map((x, i) => [String(i), x]) : Object.entries(from);
    for (const [key, value] of entries) {
      const copy = shallow(value);
      if (copy === undefined) continue;
      if (Array.isArray(to)) to.push(copy);
      else to[key] = copy;
      if (typeof copy === 'object' && copy !== null)
        pending.push({ from: value as Container, to: copy as Container, depth: depth + 1 });
    }
  }
  return top;
}

interface Field {
  check: Check;
  // Required fields get this value when theirs is missing or of the wrong kind.
  fallback?: () => Json;
}
type Shape = Record<string, Field>;

const opt = (check: Check): Field => ({ check });
const req = (check: Check, fallback: () => Json): Field => ({ check, fallback });

function object(shape: Shape): Check {
  return (v) => {
    if (!isRecord(v)) return bad;
    const out = scrub(v) as Record<string, Json>;
    for (const [key, field] of Object.entries(shape)) {
      const has = Object.prototype.hasOwnProperty.call(v, key) && v[key] !== undefined;
      const checked = has ? field.check(v[key]) : bad;
      if (checked.ok) out[key] = checked.value;
      else if (field.fallback) out[key] = field.fallback();
      else delete out[key];
    }
    return ok(out);
  };
}

const listOf =
  (item: Check): Check =>
  (v) => {
    if (!Array.isArray(v)) return bad;
    const out: Json[] = [];
    for (const x of v) {
      const c = item(x);
      if (c.ok) out.push(c.value);
    }
    return ok(out);
  };

const recordOf =
  (item: Check): Check =>
  (v) => {
    if (!isRecord(v)) return bad;
    const out: Record<string, Json> = {};
    for (const [k, x] of Object.entries(v)) {
      const c = item(x);
      if (c.ok) out[k] = c.value;
    }
    return ok(out);
  };

// Records identified by a text id: one without it is not kept.
const withId = (shape: Shape): Check => {
  const inner = object(shape);
  return (v) => (isRecord(v) && typeof v.id === 'string' ? inner(v) : bad);
};

const run = object({
  text: req(str, () => ''),
  font: opt(str),
  color: opt(str),
  sizeFrac: opt(num),
  tracking: opt(num),
  caps: opt(str),
  bold: opt(bool),
  italic: opt(bool),
});
const warp = nullable(object({ style: req(oneOf('arc'), () => 'arc'), bend: req(num, () => 0) }));

const textStyle: Shape = {
  font: opt(str),
  color: opt(str),
  align: opt(str),
  valign: opt(str),
  tracking: opt(num),
  lineHeight: opt(num),
  caps: opt(oneOf('all', 'none')),
  bold: opt(bool),
  italic: opt(bool),
  vertical: opt(bool),
  opacity: opt(num),
  runs: opt(listOf(run)),
  warp: opt(warp),
  rotDeg: opt(num),
  scaleX: opt(num),
  scaleY: opt(num),
};

const textEdit = object({
  ...textStyle,
  content: opt(str),
  sizeScale: opt(num),
  dx: opt(num),
  dy: opt(num),
  deleted: opt(bool),
});

const addedText = withId({
  ...textStyle,
  content: req(str, () => ''),
  font: req(str, () => ''),
  color: req(str, () => '#000000'),
  sizeFrac: req(num, () => 0.05),
  align: req(str, () => 'center'),
  valign: req(str, () => 'top'),
  tracking: req(num, () => 0),
  lineHeight: req(num, () => 1.2),
  caps: req(oneOf('all', 'none'), () => 'none'),
  opacity: req(num, () => 1),
  boxW: opt(num),
  wrap: opt(bool),
  rotDeg: req(num, () => 0),
  scaleX: req(num, () => 1),
  scaleY: req(num, () => 1),
  x: req(num, () => 0.5),
  y: req(num, () => 0.5),
});

const typo: Check = (v) =>
  isRecord(v) && typeof v.id === 'string' && typeof v.typoId === 'string'
    ? object({
        x: req(num, () => 0.5),
        y: req(num, () => 0.5),
        w: req(num, () => 0.3),
        color: req(nullable(str), () => null),
        rotDeg: opt(num),
        scaleX: opt(num),
        scaleY: opt(num),
        part: opt(str),
        editText: opt(bool),
      })(v)
    : bad;

const vector = object({
  shape: req(str, () => 'rect'),
  fill: req(nullable(str), () => null),
  stroke: req(nullable(str), () => null),
  strokeFrac: req(num, () => 0),
  radiusFrac: req(num, () => 0),
});

// An element's own file: an absolute path of an element image, nothing else on the machine.
const elementFile: Check = (v) => (typeof v === 'string' && isElementFilePath(v) ? ok(v) : bad);

const element: Check = (v) =>
  isRecord(v) && typeof v.id === 'string' && typeof v.elementId === 'string'
    ? object({
        x: req(num, () => 0.5),
        y: req(num, () => 0.5),
        w: req(num, () => 0.3),
        ratioWH: opt(num),
        opacity: opt(num),
        rotDeg: opt(num),
        scaleX: opt(num),
        scaleY: opt(num),
        vector: opt(vector),
        src: opt(str),
        srcPath: opt(elementFile),
        fromTemplate: opt(str),
        underPhotos: opt(bool),
      })(v)
    : bad;

// Effect records keep the parts of the right kind; ranges are the renderer's to clamp.
const grain = object({ amount: opt(num), size: opt(num), rough: opt(num) });
const bw = object({
  on: opt(bool),
  red: opt(num),
  yellow: opt(num),
  green: opt(num),
  cyan: opt(num),
  blue: opt(num),
  magenta: opt(num),
});
const gradient = object({ dir: opt(oneOf('down', 'up', 'left', 'right', 'radial')), start: opt(num), end: opt(num) });

const slotTransform = object({
  zoom: opt(num),
  panX: opt(num),
  panY: opt(num),
  rot: opt(num),
  flipH: opt(bool),
  flipV: opt(bool),
  fit: opt(oneOf('cover', 'contain')),
  borderPt: opt(num),
  borderColor: opt(str),
  radiusPt: opt(num),
  opacity: opt(num),
  blur: opt(num),
  grain: opt(grain),
  bw: opt(bw),
  gradient: opt(gradient),
  brightness: opt(num),
  contrast: opt(num),
});

const slotRect = object({ x: opt(num), y: opt(num), w: opt(num), h: opt(num), rotDeg: opt(num), shape: opt(str) });
const lock = object({ position: opt(oneOf(true)), content: opt(oneOf(true)), all: opt(oneOf(true)) });
const group = withId({ name: req(str, () => ''), keys: req(strList, () => []), collapsed: opt(bool) });
const background = object({ color: opt(str), colorB: opt(str), split: opt(bool), opacity: opt(num), noise: opt(num) });

const spreadShape = object({
  id: req(str, () => newId('sp')),
  templateId: req(str, () => ''),
  isCover: opt(bool),
  pages: opt(oneOf(1, 2)),
  margin: req(num, () => 0),
  padding: opt(num),
  imageIds: req(slotIds, () => []),
  transforms: req(recordOf(slotTransform), () => ({})),
  slotRects: opt(recordOf(slotRect)),
  deletedSlots: opt(intList),
  bgImageId: opt(nullable(str)),
  bgTransform: opt(nullable(object({}))),
  bg: opt(background),
  textEdits: req(recordOf(textEdit), () => ({})),
  addedTexts: req(listOf(addedText), () => []),
  typos: req(listOf(typo), () => []),
  elements: opt(listOf(element)),
  elementsFrom: opt(str),
  zOrder: opt(strList),
  hidden: opt(strList),
  locks: opt(recordOf(lock)),
  blend: opt(recordOf(oneOf('multiply', 'screen', 'color'))),
  groups: opt(listOf(group)),
  layerNames: opt(recordOf(str)),
  layerColors: opt(recordOf(str)),
});

function mended(raw: unknown): Spread | null {
  const checked = spreadShape(raw);
  return checked.ok ? (checked.value as unknown as Spread) : null;
}

// One spread from a file, mended; null when the entry is not an object or nests too deep.
export function checkSpread(raw: unknown): Spread | null {
  try {
    return mended(raw);
  } catch (error) {
    if (error instanceof NestingTooDeepError) return null;
    throw error;
  }
}

// Spread ids key the store's comparisons, so a repeated id gets a new one. A spread that
// nests too deep refuses the whole file: throws NestingTooDeepError.
export function checkSpreads(raw: readonly unknown[]): Spread[] {
  const out: Spread[] = [];
  const seen = new Set<string>();
  for (const entry of raw) {
    const spread = mended(entry);
    if (!spread) continue;
    if (seen.has(spread.id)) spread.id = newId('sp');
    seen.add(spread.id);
    out.push(spread);
  }
  return out;
}

// The records an action may put into a spread, by kind.
const PART_CHECKS = {
  slotTransform,
  slotRect,
  bgTransform: nullable(object({})),
  textEdit,
  addedText,
  run,
  typo,
  element,
  group,
} satisfies Record<string, Check>;
export type SpreadPart = keyof typeof PART_CHECKS;

// Whether the check would keep the record exactly as it is. Actions refuse a
// record it would mend, so no edit leaves a spread that reads back otherwise.
export function isSoundPart(kind: SpreadPart, value: unknown): boolean {
  try {
    const checked = PART_CHECKS[kind](value);
    return checked.ok && JSON.stringify(checked.value) === JSON.stringify(value);
  } catch (error) {
    if (error instanceof NestingTooDeepError) return false;
    throw error;
  }
}
