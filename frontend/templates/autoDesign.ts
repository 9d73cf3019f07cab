// Automatic design: turns an ordered set of photos into spread plans, each a
// layout template and the photo of every slot. Pure: it reads the catalogue
// once per run and returns plans; the album store turns them into spreads.

import { suggestionTemplates } from './lookup';
import type { Template } from './model';
import { collatorOnFirstUse } from '../shared/collator';

/** The fields of a photo record the engine reads. */
export interface DesignPhoto {
  id: string;
  name: string;
  ratio: number;
  capturedAt: string;
  isBw?: boolean;
  width?: number;
  height?: number;
}

/** One proposed spread: `imageIds` is indexed by slot, an empty id is an empty slot. */
export interface SpreadPlan {
  templateId: string;
  imageIds: string[];
}

type DesignDensity = 'thua' | 'can' | 'day';
type DesignOrder = 'date' | 'name';
export type ReuseLevel = 'low' | 'medium' | 'high';
type Ratings = Readonly<Record<string, number>>;
/** A uniform number in [0, 1), as Math.random gives. */
export type RandomSource = () => number;

export interface Grouping {
  timeBlocks?: boolean;
  blackWhite?: boolean;
  metadata?: boolean;
}

interface RunOptions {
  order?: DesignOrder;
  ratings?: Ratings;
  /** Where every random choice comes from; Math.random when not given. */
  random?: RandomSource;
  /** The templates to choose from; the size's suggestion list when not given. */
  templates?: readonly Template[];
  /** A five-star photo opens a spread that prefers a dominant slot. */
  starsHero?: boolean;
}

export interface DensityOptions extends RunOptions {
  density?: DesignDensity;
  fullBleedPct?: number;
}

export interface SpreadsOptions extends RunOptions {
  spreads?: number;
  range?: readonly [number, number];
  reuse?: ReuseLevel;
  grouping?: Grouping;
}

const DENSITY_COUNTS: Readonly<Record<DesignDensity, readonly number[]>> = {
  thua: [1, 2],
  can: [3, 4],
  day: [5, 6, 7, 8],
};
const REUSE_PENALTY: Readonly<Record<ReuseLevel, number>> = { low: 2, medium: 0.6, high: 0 };
const TIME_GAP_MS = 20 * 60 * 1000;
const HERO_THRESHOLD = 1.35;
const HERO_STARS = 4;
const FIVE_STARS = 5;
const FULL_BLEED_WINDOW = 6;

type Orientation = 'L' | 'P' | 'S';

function orientationOf(ratio: number): Orientation {
  return ratio > 1.15 ? 'L' : ratio < 0.87 ? 'P' : 'S';
}

const isPositive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

// A photo whose size could not be read has no usable ratio: it counts as
// square rather than as a division by zero.
function photoRatio(photo: Pick<DesignPhoto, 'ratio' | 'width' | 'height'>): number {
  if (isPositive(photo.ratio)) return photo.ratio;
  if (isPositive(photo.width) && isPositive(photo.height)) return photo.width / photo.height;
  return 1;
}

const slotRatio = (slot: { ratioWH?: number }) => (isPositive(slot.ratioWH) ? slot.ratioWH : 1);
const slotArea = (slot: { w: number; h: number }) => slot.w * slot.h;

/** @internal Read by tests. */
export function heroRatio(template: Pick<Template, 'slots'>): number {
  const slots = template.slots;
  if (slots.length < 2) return 1;
  const areas = slots.map(slotArea);
  const mean = areas.reduce((sum, a) => sum + a, 0) / areas.length;
  return mean === 0 ? 1 : Math.max(...areas) / mean;
}

const signature = (ratios: readonly number[]) => ratios.map(orientationOf).sort().join('');

function signatureScore(a: string, b: string): number {
  let score = 0;
  for (let i = Math.min(a.length, b.length) - 1; i >= 0; i--) if (a[i] === b[i]) score++;
  return score;
}

// Uniform pick; the clamp keeps a source that answers 1 inside the list.
const pick = <T>(list: readonly T[], random: RandomSource): T =>
  list[Math.min(list.length - 1, Math.floor(random() * list.length))];

const starsOf = (ratings: Ratings, id: string) => ratings[id] ?? 0;

/** The template list of one run with what the choices need worked out once. */
class DesignCatalogue {
  readonly counts: number[];
  private readonly byCount = new Map<number, { template: Template; signature: string; hero: number }[]>();

  constructor(readonly templates: readonly Template[]) {
    for (const template of templates) {
      const entry = { template, signature: signature(template.slots.map(slotRatio)), hero: heroRatio(template) };
      const list = this.byCount.get(template.slotCount);
      if (list) list.push(entry);
      else this.byCount.set(template.slotCount, [entry]);
    }
    this.counts = [...this.byCount.keys()].sort((a, b) => a - b);
  }

  withCount(count: number) {
    return this.byCount.get(count) ?? [];
  }

  /** The available count closest to n, the smaller on a tie; 0 when there is none. */
  nearestCount(n: number): number {
    let best = 0;
    let distance = Infinity;
    for (const c of this.counts) {
      if (Math.abs(c - n) < distance) {
        best = c;
        distance = Math.abs(c - n);
      }
    }
    return best;
  }

  /** The single-slot template with the largest slot, the first among equals. */
  fullBleed(): Template | undefined {
    let best: Template | undefined;
    for (const { template } of this.withCount(1)) {
      if (template.slots.length > 0 && (!best || slotArea(template.slots[0]) > slotArea(best.slots[0])))
        best = template;
    }
    return best;
  }
}

function catalogueFor(size: string, options: RunOptions): DesignCatalogue {
  return new DesignCatalogue(options.templates ?? suggestionTemplates(size));
}

// Best score wins; the tie set is chosen from uniformly.
function bestOf<T>(entries: readonly T[], score: (entry: T) => number, random: RandomSource): T | undefined {
  let best: T[] = [];
  let bestScore = -Infinity;
  for (const entry of entries) {
    const s = score(entry);
    if (s > bestScore) {
      best = [entry];
      bestScore = s;
    } else if (s === bestScore) best.push(entry);
  }
  return best.length > 0 ? pick(best, random) : undefined;
}

const photoSignature = (photos: readonly DesignPhoto[]) => signature(photos.map(photoRatio));

function pickTemplate(
  catalogue: DesignCatalogue,
  count: number,
  photos: readonly DesignPhoto[],
  wantHero: boolean,
  random: RandomSource,
): Template | undefined {
  const sig = photoSignature(photos);
  return bestOf(heroFirst(catalogue, count, wantHero), (c) => signatureScore(sig, c.signature), random)?.template;
}

// The templates of a count, only those with a dominant slot when a hero is wanted and there are some.
function heroFirst(catalogue: DesignCatalogue, count: number, wantHero: boolean) {
  const candidates = catalogue.withCount(count);
  if (!wantHero || count <= 1) return candidates;
  const heroes = candidates.filter((c) => c.hero >= HERO_THRESHOLD);
  return heroes.length > 0 ? heroes : candidates;
}

function pickTemplateWithReuse(
  catalogue: DesignCatalogue,
  count: number,
  photos: readonly DesignPhoto[],
  usage: Map<string, number>,
  penalty: number,
  random: RandomSource,
  wantHero: boolean,
): Template | undefined {
  const sig = photoSignature(photos);
  const chosen = bestOf(
    heroFirst(catalogue, count, wantHero),
    (c) => signatureScore(sig, c.signature) - penalty * (usage.get(c.template.id) ?? 0),
    random,
  )?.template;
  if (chosen) usage.set(chosen.id, (usage.get(chosen.id) ?? 0) + 1);
  return chosen;
}

// Stable sort by a numeric key, largest first.
const widestFirst = <T>(list: readonly T[], key: (item: T) => number) =>
  list
    .map((item, index) => ({ item, index, k: key(item) }))
    .sort((a, b) => b.k - a.k || a.index - b.index)
    .map((e) => e.item);

/** The photo of each slot: a well-rated photo into the largest slot, the rest paired by ratio. */
/** @internal Read by tests. */
export function fillSlots(template: Template, photos: readonly DesignPhoto[], ratings: Ratings = {}): string[] {
  const imageIds = Array.from({ length: template.slotCount }, () => '');
  let slots = template.slots.slice(0, template.slotCount).map((slot, index) => ({ slot, index }));
  let rest = [...photos];
  let best: DesignPhoto | undefined;
  for (const photo of rest)
    if (starsOf(ratings, photo.id) >= 1 && (!best || starsOf(ratings, photo.id) > starsOf(ratings, best.id)))
      best = photo;
  if (best && starsOf(ratings, best.id) >= HERO_STARS && slots.length > 1) {
    let largest = slots[0];
    for (const s of slots) if (slotArea(s.slot) > slotArea(largest.slot)) largest = s;
    imageIds[largest.index] = best.id;
    slots = slots.filter((s) => s !== largest);
    rest = rest.filter((p) => p !== best);
  }
  const sortedSlots = widestFirst(slots, (s) => slotRatio(s.slot));
  const sortedPhotos = widestFirst(rest, photoRatio);
  for (let i = 0; i < Math.min(sortedSlots.length, sortedPhotos.length); i++) {
    imageIds[sortedSlots[i].index] = sortedPhotos[i].id;
  }
  return imageIds;
}

const nameCollator = collatorOnFirstUse({ numeric: true, sensitivity: 'base' });

/** The photos in design order; a stable sort, so equal keys keep the caller's order. */
/** @internal Read by benchmarks. */
export function sortPhotos<P extends DesignPhoto>(photos: readonly P[], order: DesignOrder = 'date'): P[] {
  const keyed = photos.map((photo) => ({
    photo,
    key: order === 'name' ? String(photo.name ?? '').normalize('NFD') : String(photo.capturedAt ?? ''),
  }));
  const compare =
    order === 'name'
      ? (a: string, b: string) => nameCollator().compare(a, b)
      : (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
  return keyed.sort((a, b) => compare(a.key, b.key)).map((e) => e.photo);
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));
const roundHalfUp = (n: number) => Math.floor(n + 0.5);

export function designByDensity(
  size: string,
  photos: readonly DesignPhoto[],
  options: DensityOptions = {},
): SpreadPlan[] {
  const random = options.random ?? Math.random;
  const ratings = options.ratings ?? {};
  const catalogue = catalogueFor(size, options);
  const counts = DENSITY_COUNTS[options.density ?? 'can'] ?? DENSITY_COUNTS.can;
  const bleedPct = clamp(Number(options.fullBleedPct) || 0, 0, 100);
  const remaining = sortPhotos(photos, options.order);
  const plans: SpreadPlan[] = [];
  let bleed = 0;
  // Every pass takes at least one photo, so the photo count bounds the passes.
  for (let pass = 0; remaining.length > 0 && pass <= photos.length; pass++) {
    bleed += bleedPct;
    if (bleed >= 100) {
      bleed -= 100;
      const full = catalogue.fullBleed();
      if (full) {
        const window = remaining.slice(0, FULL_BLEED_WINDOW);
        let chosen = 0;
        window.forEach((p, i) => {
          if (starsOf(ratings, p.id) > starsOf(ratings, window[chosen].id)) chosen = i;
        });
        const [photo] = remaining.splice(chosen, 1);
        const imageIds = Array.from({ length: full.slotCount }, () => '');
        imageIds[0] = photo.id;
        plans.push({ templateId: full.id, imageIds });
        continue;
      }
    }
    const offered = counts.filter((c) => catalogue.counts.includes(c));
    let count =
      offered.length > 0 ? pick(offered, random) : catalogue.nearestCount(counts[Math.floor(counts.length / 2)]);
    if (count > remaining.length) count = catalogue.nearestCount(remaining.length);
    if (options.starsHero) {
      const p = remaining.findIndex((photo, i) => i >= 1 && starsOf(ratings, photo.id) === FIVE_STARS);
      if (p > 0 && p < count) {
        // Only a count the catalogue has: cutting to a count without a
        // template would leave the photos before the star unplaced.
        const below = catalogue.counts.filter((c) => c <= p);
        if (below.length > 0) count = below[below.length - 1];
      }
    }
    if (count <= 0) break;
    const taken = remaining.splice(0, count);
    const wantHero = !!options.starsHero && taken.some((p) => starsOf(ratings, p.id) === FIVE_STARS);
    const template = pickTemplate(catalogue, count, taken, wantHero, random);
    if (template) plans.push({ templateId: template.id, imageIds: fillSlots(template, taken, ratings) });
  }
  return plans;
}

// A capture time in milliseconds, local time; unreadable texts count as 0.
function captureMs(text: string): number {
  const ms = new Date(String(text ?? '').replace(' ', 'T')).getTime();
  return Number.isFinite(ms) ? ms : 0;
}

/** @internal Read by tests. */
export function groupPhotos<P extends DesignPhoto>(photos: readonly P[], grouping: Grouping): P[][] {
  const groups: P[][] = [];
  photos.forEach((b, i) => {
    const a = photos[i - 1];
    const split =
      !!a &&
      ((grouping.metadata && String(a.capturedAt).slice(0, 10) !== String(b.capturedAt).slice(0, 10)) ||
        (grouping.timeBlocks && Math.abs(captureMs(b.capturedAt) - captureMs(a.capturedAt)) > TIME_GAP_MS) ||
        (grouping.blackWhite && !!a.isBw !== !!b.isBw));
    if (groups.length === 0 || split) groups.push([b]);
    else groups[groups.length - 1].push(b);
  });
  return groups;
}

const PASS_LIMIT = 10_000;

/** Spreads per group in proportion to its photos; empty when the total cannot be shared. */
/** @internal Read by tests. */
export function shareSpreads(groupSizes: readonly number[], total: number): number[] {
  const photos = groupSizes.reduce((sum, n) => sum + n, 0);
  if (groupSizes.length === 0 || photos === 0 || groupSizes.length >= total) return [];
  const shares = groupSizes.map((n) => clamp(roundHalfUp((total * n) / photos), 1, n));
  const sum = () => shares.reduce((s, n) => s + n, 0);
  const perSpread = (i: number) => groupSizes[i] / shares[i];
  const choose = (eligible: (i: number) => boolean, better: (a: number, b: number) => boolean) => {
    let chosen = -1;
    shares.forEach((_, i) => {
      if (eligible(i) && (chosen < 0 || better(perSpread(i), perSpread(chosen)))) chosen = i;
    });
    return chosen;
  };
  for (let pass = 0; sum() < total && pass < PASS_LIMIT; pass++) {
    const i = choose(
      (k) => shares[k] < groupSizes[k],
      (a, b) => a > b,
    );
    if (i < 0) break;
    shares[i]++;
  }
  for (let pass = 0; sum() > total && pass < PASS_LIMIT; pass++) {
    const i = choose(
      (k) => shares[k] > 1,
      (a, b) => a < b,
    );
    if (i < 0) break;
    shares[i]--;
  }
  return sum() === total ? shares : [];
}

interface GroupRun {
  catalogue: DesignCatalogue;
  usage: Map<string, number>;
  penalty: number;
  ratings: Ratings;
  random: RandomSource;
  lo: number;
  hi: number;
  // A five-star photo opens a spread that prefers a dominant slot.
  starsHero: boolean;
}

function distributeGroup(photos: readonly DesignPhoto[], n: number, run: GroupRun): SpreadPlan[] {
  const counts = run.catalogue.counts;
  const minC = counts[0] ?? 1;
  const maxC = counts[counts.length - 1] ?? 1;
  const hiC = clamp(run.hi, minC, maxC);
  const loC = clamp(run.lo, minC, hiC);
  const firstAtLeast = (k: number) => counts.find((c) => c >= k) ?? counts[counts.length - 1] ?? Math.max(1, k);
  const nearestInRange = (target: number, from: number, to: number) => {
    if (counts.length === 0) return Math.max(1, Math.round(target));
    let best: number | undefined;
    for (const c of counts) {
      if (c >= from && c <= to && (best === undefined || Math.abs(c - target) < Math.abs(best - target))) best = c;
    }
    if (best !== undefined) return best;
    const below = counts.filter((c) => c <= to);
    return below.length > 0 ? below[below.length - 1] : counts[0];
  };
  // A five-star photo inside the spread ends it before the star, when a count
  // the catalogue has still leaves the later spreads room for the rest.
  const heroCut = (k: number, minTake: number) => {
    if (!run.starsHero) return k;
    const star = photos.slice(next + 1, next + k).findIndex((p) => starsOf(run.ratings, p.id) === FIVE_STARS) + 1;
    if (star <= 0) return k;
    const below = counts.filter((c) => c >= minTake && c <= star);
    return below.length > 0 ? below[below.length - 1] : k;
  };
  const plans: SpreadPlan[] = [];
  const place = (group: readonly DesignPhoto[], k: number) => {
    if (group.length === 0) return;
    const list = run.catalogue.templates;
    const wantHero = run.starsHero && group.some((p) => starsOf(run.ratings, p.id) === FIVE_STARS);
    const template =
      pickTemplateWithReuse(run.catalogue, k, group, run.usage, run.penalty, run.random, wantHero) ??
      list.find((t) => t.slotCount === k) ??
      list[0];
    // Without any template there is nothing to place into.
    if (template) plans.push({ templateId: template.id, imageIds: fillSlots(template, group, run.ratings) });
  };

  let next = 0;
  const spreadsWanted = clamp(n, 1, photos.length);
  for (let i = 0; i < spreadsWanted - 1; i++) {
    const r = photos.length - next;
    const left = spreadsWanted - i;
    const maxTake = r - (left - 1);
    const minTake = Math.max(1, r - (left - 1) * maxC);
    const target = clamp(roundHalfUp(r / left), loC, hiC);
    // The smallest catalogue count may exceed what is left: then the
    // spread takes the rest and keeps empty slots.
    const k = heroCut(nearestInRange(target, minTake, maxTake), minTake);
    const take = Math.min(r, k);
    place(photos.slice(next, next + take), k);
    next += take;
    if (next >= photos.length) return plans;
  }
  let r = photos.length - next;
  if (r <= maxC) {
    place(photos.slice(next), firstAtLeast(r));
    return plans;
  }
  // The rest does not fit one spread: more spreads than the share, each at
  // least one photo, so the photo count bounds the passes.
  for (let pass = 0; r > 0 && pass <= photos.length; pass++) {
    const take = Math.max(1, Math.min(r, maxC));
    place(photos.slice(next, next + take), firstAtLeast(take));
    next += take;
    r -= take;
  }
  return plans;
}

export function designBySpreads(
  size: string,
  photos: readonly DesignPhoto[],
  options: SpreadsOptions = {},
): SpreadPlan[] {
  const sorted = sortPhotos(photos, options.order);
  if (sorted.length === 0) return [];
  const catalogue = catalogueFor(size, options);
  if (catalogue.templates.length === 0) return [];
  const [lo, hi] = options.range ?? [1, 8];
  const run: GroupRun = {
    catalogue,
    usage: new Map(),
    penalty: REUSE_PENALTY[options.reuse ?? 'medium'] ?? REUSE_PENALTY.medium,
    ratings: options.ratings ?? {},
    random: options.random ?? Math.random,
    lo,
    hi,
    starsHero: !!options.starsHero,
  };
  const total = clamp(options.spreads || 1, 1, sorted.length);
  const g = options.grouping;
  if (g && (g.timeBlocks || g.blackWhite || g.metadata)) {
    const groups = groupPhotos(sorted, g);
    const shares = shareSpreads(
      groups.map((group) => group.length),
      total,
    );
    if (shares.length > 0) return groups.flatMap((group, i) => distributeGroup(group, shares[i], run));
  }
  return distributeGroup(sorted, total, run);
}
