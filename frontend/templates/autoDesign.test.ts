import { describe, expect, it } from 'vitest';
import {
  designByDensity,
  designBySpreads,
  fillSlots,
  groupPhotos,
  heroRatio,
  shareSpreads,
  type DesignPhoto,
  type SpreadPlan,
} from './autoDesign';
import type { Template } from './model';

// A fixed random source: the same run gives the same album.
function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A template of equal side-by-side frames, or frames of the given ratios and areas.
function tpl(id: string, ratios: number[], areas?: number[]): Template {
  const slots = ratios.map((ratioWH, i) => {
    const w = areas ? Math.sqrt(areas[i]) : 1 / ratios.length;
    return { x: i / ratios.length, y: 0, w, h: areas ? Math.sqrt(areas[i]) : 1, ratioWH };
  });
  return { id, size: '30x30', name: id, ratioWH: 2, slots, texts: [], slotCount: slots.length, source: 'basic' };
}

const grid = (id: string, n: number) =>
  tpl(
    id,
    Array.from({ length: n }, () => 1),
  );
// One template of every count 1..8.
const counts = (max = 8) => Array.from({ length: max }, (_, i) => grid(`g${i + 1}`, i + 1));

const photo = (i: number, over: Partial<DesignPhoto> = {}): DesignPhoto => ({
  id: `p${i}`,
  name: `IMG_${i}.jpg`,
  ratio: [1.5, 0.67, 1][i % 3],
  capturedAt: `2024-05-01 10:${String(Math.floor(i / 60)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`,
  ...over,
});
const photos = (n: number) => Array.from({ length: n }, (_, i) => photo(i));

const placedIds = (plans: SpreadPlan[]) => plans.flatMap((p) => p.imageIds.filter((id) => id));
const photosPerSpread = (plans: SpreadPlan[]) => plans.map((p) => p.imageIds.filter((id) => id).length);

describe('every photo is placed exactly once', () => {
  const catalogue = counts();
  const cases: [string, (list: DesignPhoto[]) => SpreadPlan[]][] = [
    [
      'spreads, medium reuse',
      (list) => designBySpreads('30x30', list, { spreads: 10, templates: catalogue, random: seeded(1) }),
    ],
    [
      'spreads, grouped by time, day and colour',
      (list) =>
        designBySpreads('30x30', list, {
          spreads: 12,
          grouping: { timeBlocks: true, blackWhite: true, metadata: true },
          templates: catalogue,
          random: seeded(2),
        }),
    ],
    [
      'spreads, more wanted than photos',
      (list) => designBySpreads('30x30', list, { spreads: 5000, templates: catalogue, random: seeded(3) }),
    ],
    [
      'spreads, range 5–8',
      (list) => designBySpreads('30x30', list, { spreads: 2, range: [5, 8], templates: catalogue, random: seeded(4) }),
    ],
    [
      'density thua',
      (list) => designByDensity('30x30', list, { density: 'thua', templates: catalogue, random: seeded(5) }),
    ],
    [
      'density day with full bleed',
      (list) =>
        designByDensity('30x30', list, { density: 'day', fullBleedPct: 30, templates: catalogue, random: seeded(6) }),
    ],
    [
      'density with stars as heroes',
      (list) =>
        designByDensity('30x30', list, {
          starsHero: true,
          ratings: Object.fromEntries(list.filter((_, i) => i % 4 === 1).map((p) => [p.id, 5])),
          templates: catalogue,
          random: seeded(7),
        }),
    ],
    ['the real 30x30 catalogue', (list) => designBySpreads('30x30', list, { spreads: 17, random: seeded(8) })],
    ['the real 25x35 catalogue by density', (list) => designByDensity('25x35', list, { random: seeded(9) })],
  ];
  const bw = (list: DesignPhoto[]) => list.map((p, i) => ({ ...p, isBw: i % 7 < 2 }));
  it.each(cases)('%s', (_name, run) => {
    for (const n of [1, 7, 60, 333]) {
      const list = bw(photos(n));
      const plans = run(list);
      expect([...placedIds(plans)].sort()).toEqual(list.map((p) => p.id).sort());
      for (const plan of plans) expect(plan.templateId).not.toBe('');
    }
  });

  it('keeps the photo order across spreads when no photo is rated', () => {
    const list = photos(40).reverse();
    const plans = designBySpreads('30x30', list, { spreads: 9, templates: counts(), random: seeded(10) });
    // Inside a spread photos go by ratio; the spreads themselves follow capture time.
    const chunks = plans.map((p) => p.imageIds.filter((id) => id).map((id) => Number(id.slice(1))));
    const byTime = [...list].reverse().map((p) => Number(p.id.slice(1)));
    let at = 0;
    for (const chunk of chunks) {
      expect([...chunk].sort((a, b) => a - b)).toEqual(byTime.slice(at, at + chunk.length));
      at += chunk.length;
    }
  });

  it('keeps the import order for equal capture times and sorts names naturally', () => {
    const same = photos(6).map((p) => ({ ...p, capturedAt: '2024-01-01 00:00:00' }));
    const single = [grid('one', 1)];
    expect(placedIds(designBySpreads('30x30', same, { spreads: 6, templates: single }))).toEqual(same.map((p) => p.id));
    const named = [photo(0, { name: 'b10.jpg' }), photo(1, { name: 'b9.jpg' }), photo(2, { name: 'a.jpg' })];
    expect(placedIds(designBySpreads('30x30', named, { order: 'name', spreads: 3, templates: single }))).toEqual([
      'p2',
      'p1',
      'p0',
    ]);
  });

  it.each([
    [
      'density',
      (list: DesignPhoto[]) => designByDensity('30x30', list, { density: 'thua', templates: [grid('one', 1)] }),
    ],
    [
      'one spread asked',
      (list: DesignPhoto[]) => designBySpreads('30x30', list, { spreads: 1, templates: [grid('one', 1)] }),
    ],
  ])('places 5,000 photos of one photo per spread by %s, past any fixed spread limit', (_name, run) => {
    const plans = run(photos(5000));
    expect(plans).toHaveLength(5000);
    expect(new Set(placedIds(plans)).size).toBe(5000);
  });

  it('places photos whose size could not be read', () => {
    const odd = [
      photo(0, { ratio: 0, width: 0, height: 0 }),
      photo(1, { ratio: NaN, width: 0, height: 0 }),
      photo(2, { ratio: Infinity }),
      photo(3, { ratio: undefined as unknown as number, width: 300, height: 0 }),
    ];
    for (const plans of [
      designBySpreads('30x30', odd, { spreads: 2, templates: counts(), random: seeded(12) }),
      designByDensity('30x30', odd, { templates: counts(), random: seeded(13) }),
    ]) {
      expect([...placedIds(plans)].sort()).toEqual(['p0', 'p1', 'p2', 'p3']);
    }
  });
});

describe('an empty catalogue', () => {
  it.each([
    ['spreads', () => designBySpreads('30x30', photos(12), { spreads: 3, templates: [] })],
    [
      'grouped spreads',
      () => designBySpreads('30x30', photos(12), { spreads: 3, grouping: { metadata: true }, templates: [] }),
    ],
    ['density', () => designByDensity('30x30', photos(12), { templates: [], fullBleedPct: 50 })],
    ['no photos', () => designBySpreads('30x30', [], { spreads: 3, templates: counts() })],
    ['no photos by density', () => designByDensity('30x30', [], { templates: counts() })],
  ])('%s gives no plan', (_name, run) => {
    expect(run()).toEqual([]);
  });
});

describe('designBySpreads', () => {
  it('shares 10 photos over 3 spreads as 3, 4 and 3', () => {
    const plans = designBySpreads('30x30', photos(10), { spreads: 3, templates: counts(), random: seeded(14) });
    expect(photosPerSpread(plans)).toEqual([3, 4, 3]);
    expect(plans.map((p) => p.templateId)).toEqual(['g3', 'g4', 'g3']);
  });

  it('makes extra spreads when groups outgrow their share', () => {
    // Days of 10, 2 and 30 photos over 8 spreads: shares 1, 1 and 6.
    expect(shareSpreads([10, 2, 30], 8)).toEqual([1, 1, 6]);
    const days = [
      ...Array.from({ length: 10 }, (_, i) =>
        photo(i, { capturedAt: `2024-01-01 10:00:${String(i).padStart(2, '0')}` }),
      ),
      ...Array.from({ length: 2 }, (_, i) => photo(10 + i, { capturedAt: `2024-01-02 10:00:0${i}` })),
      ...Array.from({ length: 30 }, (_, i) =>
        photo(12 + i, { capturedAt: `2024-01-03 10:00:${String(i).padStart(2, '0')}` }),
      ),
    ];
    const plans = designBySpreads('30x30', days, {
      spreads: 8,
      grouping: { metadata: true },
      templates: counts(),
      random: seeded(15),
    });
    expect(photosPerSpread(plans)).toEqual([8, 2, 2, 5, 5, 5, 5, 5, 5]);
  });

  it.each([
    ['as many groups as spreads', [3, 3, 3], 3, []],
    ['no photos', [], 4, []],
    ['a total it can meet', [5, 5], 4, [2, 2]],
    ['single photos cannot take more', [1, 1], 5, []],
  ])('shares with %s', (_name, sizes, total, expected) => {
    expect(shareSpreads(sizes, total)).toEqual(expected);
  });

  it('splits groups on time gaps, days and black and white', () => {
    const list = [
      photo(0, { capturedAt: '2024-01-01 10:00:00' }),
      photo(1, { capturedAt: '2024-01-01 10:20:00' }),
      photo(2, { capturedAt: '2024-01-01 10:40:01' }),
      photo(3, { capturedAt: '2024-01-02 10:40:02' }),
      photo(4, { capturedAt: '2024-01-02 10:40:03', isBw: true }),
    ];
    const ids = (g: DesignPhoto[][]) => g.map((group) => group.map((p) => p.id));
    expect(ids(groupPhotos(list, { timeBlocks: true }))).toEqual([['p0', 'p1'], ['p2'], ['p3', 'p4']]);
    expect(ids(groupPhotos(list, { metadata: true }))).toEqual([
      ['p0', 'p1', 'p2'],
      ['p3', 'p4'],
    ]);
    expect(ids(groupPhotos(list, { blackWhite: true }))).toEqual([['p0', 'p1', 'p2', 'p3'], ['p4']]);
  });

  it('chooses by orientation: LLP photos take the LLS template', () => {
    const lps = tpl('lps', [1.5, 0.6, 1]);
    const lls = tpl('lls', [1.5, 1.5, 1]);
    const list = [photo(0, { ratio: 1.5 }), photo(1, { ratio: 1.4 }), photo(2, { ratio: 0.7 })];
    for (let seed = 0; seed < 20; seed++) {
      expect(designBySpreads('30x30', list, { templates: [lps, lls], random: seeded(seed) })[0].templateId).toBe('lls');
    }
  });

  it('chooses between equal templates by the random source, and reuse lowers a used one', () => {
    const a = grid('a', 2);
    const b = grid('b', 2);
    const two = photos(2);
    expect(designBySpreads('30x30', two, { templates: [a, b], random: () => 0 })[0].templateId).toBe('a');
    expect(designBySpreads('30x30', two, { templates: [a, b], random: () => 0.99 })[0].templateId).toBe('b');
    const run = (reuse: 'low' | 'high') =>
      designBySpreads('30x30', photos(8), { spreads: 4, range: [2, 2], reuse, templates: [a, b], random: () => 0 }).map(
        (p) => p.templateId,
      );
    expect(run('low')).toEqual(['a', 'b', 'a', 'b']);
    expect(run('high')).toEqual(['a', 'a', 'a', 'a']);
  });
});

describe('fillSlots', () => {
  const hero = tpl('hero', [1.5, 0.7, 1], [0.1, 0.5, 0.1]);
  it.each([
    ['4 stars take the largest slot', { p1: 4 }, ['p0', 'p1', 'p2']],
    ['5 stars take the largest slot', { p0: 5 }, ['p1', 'p0', 'p2']],
    ['3 stars pair by ratio only', { p1: 3 }, ['p0', 'p2', 'p1']],
    ['the earliest of equal stars wins', { p2: 4, p1: 4 }, ['p0', 'p1', 'p2']],
  ])('%s', (_name, ratings, expected) => {
    const list = [photo(0, { ratio: 1.5 }), photo(1, { ratio: 1 }), photo(2, { ratio: 0.7 })];
    // Slot 1 is the largest; the rest pair widest photo with widest slot.
    expect(fillSlots(hero, list, ratings)).toEqual(expected);
  });

  it('leaves surplus slots empty and a single slot to the widest photo', () => {
    expect(fillSlots(grid('g3', 3), [photo(0)])).toEqual(['p0', '', '']);
    expect(fillSlots(grid('g1', 1), [photo(1, { ratio: 0.7 }), photo(0, { ratio: 1.5 })], { p1: 5 })).toEqual(['p0']);
  });

  it('measures a dominant slot', () => {
    expect(heroRatio(hero)).toBeCloseTo(0.5 / (0.7 / 3), 6);
    expect(heroRatio(grid('one', 1))).toBe(1);
  });
});

describe('designByDensity', () => {
  it('draws the count from what the catalogue offers', () => {
    const upToSix = counts(6);
    const seen = new Set<number>();
    for (let seed = 0; seed < 30; seed++) {
      designByDensity('30x30', photos(40), { density: 'day', templates: upToSix, random: seeded(seed) })
        .slice(0, -1)
        .forEach((p) => seen.add(p.imageIds.length));
    }
    expect([...seen].sort()).toEqual([5, 6]);
    const low = [grid('g3', 3), grid('g4', 4)];
    // No count of 5 to 8: the count nearest to 7.
    expect(
      designByDensity('30x30', photos(8), { density: 'day', templates: low, random: seeded(1) }).map(
        (p) => p.templateId,
      ),
    ).toEqual(['g4', 'g4']);
  });

  it('makes every second spread full-bleed at 50 %, with the best photo of the next six', () => {
    const list = photos(12);
    const plans = designByDensity('30x30', list, {
      density: 'thua',
      fullBleedPct: 50,
      ratings: { p5: 3 },
      templates: [grid('g1', 1), tpl('big', [1], [1.5]), grid('g2', 2)],
      random: () => 0.99,
    });
    expect(plans.map((p) => p.templateId).slice(0, 4)).toEqual(['g2', 'big', 'g2', 'big']);
    expect(plans[1].imageIds).toEqual(['p5']);
  });

  it('lets a five-star photo open its spread, preferring a dominant slot', () => {
    const catalogue = [grid('g1', 1), grid('g3', 3), tpl('hero3', [1, 1, 1], [0.1, 0.5, 0.1])];
    const plans = designByDensity('30x30', photos(4), {
      density: 'can',
      starsHero: true,
      ratings: { p1: 5 },
      templates: catalogue,
      random: () => 0,
    });
    expect(plans[0]).toEqual({ templateId: 'g1', imageIds: ['p0'] });
    expect(plans[1].templateId).toBe('hero3');
    expect(plans[1].imageIds[1]).toBe('p1');
  });

  it('never drops a photo for a five-star cut without a single-slot template', () => {
    const plans = designByDensity('30x30', photos(6), {
      density: 'can',
      starsHero: true,
      ratings: { p1: 5 },
      templates: [grid('g3', 3)],
      random: () => 0,
    });
    expect(photosPerSpread(plans)).toEqual([3, 3]);
    expect(plans[0].imageIds).toContain('p0');
  });
});

describe('"Stars decide the role" with a chosen number of spreads', () => {
  const catalogue = [grid('g1', 1), grid('g2', 2), grid('g3', 3), tpl('hero3', [1, 1, 1], [0.1, 0.5, 0.1])];
  const run = (starsHero: boolean) =>
    designBySpreads('30x30', photos(5), {
      spreads: 2,
      range: [1, 8],
      starsHero,
      ratings: { p2: 5 },
      templates: catalogue,
      random: () => 0,
    });

  it('lets a five-star photo open its spread, preferring a dominant slot', () => {
    const plans = run(true);
    expect(plans[0]).toEqual({ templateId: 'g2', imageIds: ['p0', 'p1'] });
    expect(plans[1].templateId).toBe('hero3');
    expect(plans[1].imageIds[1]).toBe('p2');
  });

  it('without the option splits the photos evenly, the star inside a spread', () => {
    const plans = run(false);
    expect(photosPerSpread(plans)).toEqual([3, 2]);
    expect(plans[0].imageIds).toContain('p2');
  });
});
