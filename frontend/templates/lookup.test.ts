import { afterEach, describe, expect, it } from 'vitest';
import { COVER_TEMPLATES, printTemplates } from './catalogue';
import {
  availableSlotCounts,
  coverTemplates,
  equalTemplate,
  getTemplate,
  nearestSlotCount,
  nextTemplateAny,
  nextTemplateSameCount,
  randomTemplate,
  setPreferredSource,
  suggestionTemplates,
  templatesForSize,
} from './lookup';
import type { Template } from './model';
import { clearLibraryTemplates, forgetLibraryTemplate, registerLibraryTemplate } from './registry';

function lib(id: string, slots: number, extra: Partial<Template> = {}): Template {
  return {
    id,
    name: id.slice(id.lastIndexOf('/') + 1),
    size: '*',
    ratioWH: 2,
    texts: [],
    slots: Array.from({ length: slots }, (_, i) => ({ x: i * 0.1, y: 0, w: 0.1, h: 0.5, ratioWH: 0.4 })),
    slotCount: slots,
    source: 'kalemo',
    kind: 'spread',
    ...extra,
  };
}

afterEach(() => {
  clearLibraryTemplates();
  setPreferredSource('all');
});

// A small seeded generator (mulberry32), so picks are repeatable.
function seeded(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe('getTemplate', () => {
  it('answers nothing for an empty or unknown id', () => {
    expect(getTemplate('')).toBeUndefined();
    expect(getTemplate(undefined)).toBeUndefined();
    expect(getTemplate('abc/nothing')).toBeUndefined();
  });

  it('finds built-ins before library templates, and a library template by the last segment', () => {
    registerLibraryTemplate(lib('sm/30x30/1', 1, { name: 'impostor' }));
    expect(getTemplate('sm/30x30/1')!.source).toBe('basic');
    registerLibraryTemplate(lib('pack/rose', 2));
    expect(getTemplate('abc/rose')!.id).toBe('pack/rose');
    expect(getTemplate('cover/b-a-tr-n-1')).toBe(COVER_TEMPLATES[0]);
  });

  // The update rules ask for every spread's template on every change, so a
  // look-up must not walk the library: reading a template's id counts a step.
  it('finds library templates by id and by name without walking the library', () => {
    let reads = 0;
    const counted = (t: Template): Template => {
      const id = t.id;
      return Object.defineProperty({ ...t }, 'id', { get: () => (reads++, id), enumerable: true });
    };
    for (let i = 0; i < 50; i++) registerLibraryTemplate(counted(lib(`pack/t${i}`, 2)));
    reads = 0;
    for (let i = 0; i < 50; i++) getTemplate('pack/t49');
    getTemplate('other/t7');
    getTemplate('pack/none');
    expect(reads).toBe(0);
    expect(getTemplate('pack/t49')!.name).toBe('t49');
    expect(getTemplate('other/t7')!.name).toBe('t7');
  });

  it('sees templates registered, replaced and forgotten after a look-up', () => {
    expect(getTemplate('pack/late')).toBeUndefined();
    registerLibraryTemplate(lib('pack/late', 2));
    expect(getTemplate('pack/late')!.slotCount).toBe(2);
    expect(getTemplate('x/late')!.id).toBe('pack/late');
    registerLibraryTemplate(lib('pack/late', 3));
    expect(getTemplate('pack/late')!.slotCount).toBe(3);
    forgetLibraryTemplate('pack/late');
    expect(getTemplate('pack/late')).toBeUndefined();
    expect(getTemplate('x/late')).toBeUndefined();
  });
});

describe('templatesForSize', () => {
  it('lets library slot counts replace generated ones', () => {
    registerLibraryTemplate(lib('a/two', 2));
    registerLibraryTemplate(lib('a/three', 3));
    registerLibraryTemplate(lib('a/cover', 1, { kind: 'cover' }));
    registerLibraryTemplate(lib('a/empty', 0));
    const list = templatesForSize('25x35');
    const generated = list.filter((t) => t.source === 'basic');
    expect(generated.length).toBeGreaterThan(0);
    expect(generated.every((t) => t.size === '25x35' && t.slotCount !== 2 && t.slotCount !== 3)).toBe(true);
    expect(generated.length).toBe(
      printTemplates().filter((t) => t.size === '25x35' && t.slotCount !== 2 && t.slotCount !== 3).length,
    );
    expect(list.filter((t) => t.source !== 'basic').map((t) => t.id)).toEqual(['a/two', 'a/three']);
  });

  it.each([
    ['social', '1080x1350px', true],
    ['social', '30x30', false],
    ['1080x1350px', '1080x1080px', false],
  ])('a library template of size %s is offered for %s: %s', (templateSize, albumSize, offered) => {
    registerLibraryTemplate(lib('s/x', 1, { size: templateSize }));
    expect(templatesForSize(albumSize).some((t) => t.id === 's/x')).toBe(offered);
  });

  it('generates the single-page family for a pixel size of no print template', () => {
    const list = templatesForSize('1080x1080px');
    expect(list).toHaveLength(57);
    expect(list[0].id).toBe('ss/1080x1080px/1');
  });
});

describe('source preference', () => {
  it('falls back to basic templates, then to everything', () => {
    registerLibraryTemplate(lib('a/two', 2));
    setPreferredSource('custom');
    const basic = suggestionTemplates('30x30');
    expect(basic.length).toBeGreaterThan(0);
    expect(basic.every((t) => t.source === 'basic')).toBe(true);
    setPreferredSource('kalemo');
    expect(suggestionTemplates('30x30').map((t) => t.id)).toEqual(['a/two']);
    // A size with nothing generated and only a library template: everything is offered.
    setPreferredSource('custom');
    expect(suggestionTemplates('nonsense').map((t) => t.id)).toEqual(['a/two']);
    setPreferredSource('all');
    expect(coverTemplates()).toEqual(COVER_TEMPLATES);
  });

  it('filters covers by the preference too', () => {
    registerLibraryTemplate(lib('bia/one', 1, { kind: 'cover' }));
    setPreferredSource('kalemo');
    expect(coverTemplates().map((t) => t.id)).toEqual(['bia/one']);
  });
});

describe('choosers', () => {
  it('lists slot counts and picks the nearest, the smaller on a tie', () => {
    registerLibraryTemplate(lib('a/two', 2));
    registerLibraryTemplate(lib('a/four', 4));
    setPreferredSource('kalemo');
    expect(availableSlotCounts('30x30')).toEqual([2, 4]);
    expect(nearestSlotCount('30x30', 3)).toBe(2);
    expect(nearestSlotCount('30x30', 9)).toBe(4);
    expect(availableSlotCounts('30x30', true)).toEqual([1, 2]);
    clearLibraryTemplates();
    expect(nearestSlotCount('nonsense', 3)).toBe(0);
  });

  it('steps to the next template by id, wrapping, within the slot count', () => {
    for (const id of ['x/b', 'x/a', 'x/c']) registerLibraryTemplate(lib(id, 2));
    registerLibraryTemplate(lib('x/solo', 3));
    setPreferredSource('kalemo');
    expect(nextTemplateSameCount('30x30', 'x/a')!.id).toBe('x/b');
    expect(nextTemplateSameCount('30x30', 'x/c')!.id).toBe('x/a');
    expect(nextTemplateSameCount('30x30', 'x/solo')!.id).toBe('x/solo');
    expect(nextTemplateSameCount('30x30', 'x/none')).toBeUndefined();
    expect(nextTemplateAny('30x30', 'x/c')!.id).toBe('x/solo');
    expect(nextTemplateAny('30x30', 'x/solo')!.id).toBe('x/a');
    expect(nextTemplateAny('30x30', 'gone')!.id).toBe('x/a');
    // A cover steps among the one-frame covers, sorted by id.
    expect(nextTemplateSameCount('30x30', 'cover/b-a-tr-n-1')!.id).toBe('cover/m-t-tr-c-ph-i-b-a-m--1');
  });

  it('picks the most even template, ties by id', () => {
    registerLibraryTemplate(
      lib('e/uneven', 2, {
        slots: [
          { x: 0, y: 0, w: 0.1, h: 0.5, ratioWH: 1 },
          { x: 0.5, y: 0, w: 0.4, h: 0.5, ratioWH: 1 },
        ],
      }),
    );
    registerLibraryTemplate(lib('e/b-even', 2));
    registerLibraryTemplate(lib('e/a-even', 2));
    setPreferredSource('kalemo');
    expect(equalTemplate('30x30', 2)!.id).toBe('e/a-even');
    expect(equalTemplate('30x30', 7)).toBeUndefined();
  });

  it('counts rounding noise as a tie, so the id decides', () => {
    // Three equal frames of 0.1 give a variance of about 1e-34 through rounding;
    // three of 0.25 give exactly 0. Both are perfectly even.
    const equalFrames = (side: number) =>
      Array.from({ length: 3 }, (_, i) => ({ x: i * 0.3, y: 0, w: side, h: side, ratioWH: 2 }));
    registerLibraryTemplate(lib('e/b-exact', 3, { slots: equalFrames(0.25) }));
    registerLibraryTemplate(lib('e/a-noisy', 3, { slots: equalFrames(0.1) }));
    setPreferredSource('kalemo');
    expect(equalTemplate('30x30', 3)!.id).toBe('e/a-noisy');
  });

  it('picks uniformly with the given random source, avoiding the excluded id', () => {
    for (const id of ['r/a', 'r/b', 'r/c']) registerLibraryTemplate(lib(id, 2));
    setPreferredSource('kalemo');
    expect(randomTemplate('30x30', 2, 'r/a', false, () => 0)!.id).toBe('r/b');
    expect(randomTemplate('30x30', 2, 'r/a', false, () => 0.999999)!.id).toBe('r/c');
    const random = seeded(7);
    const counts = new Map<string, number>();
    for (let i = 0; i < 3000; i++) {
      const id = randomTemplate('30x30', 2, null, false, random)!.id;
      counts.set(id, (counts.get(id) ?? 0) + 1);
    }
    expect([...counts.keys()].sort()).toEqual(['r/a', 'r/b', 'r/c']);
    for (const n of counts.values()) expect(n).toBeGreaterThan(850);
    expect(randomTemplate('30x30', 5, null)).toBeUndefined();
  });

  it('keeps the excluded template when it is the only one', () => {
    registerLibraryTemplate(lib('r/only', 6));
    setPreferredSource('kalemo');
    expect(randomTemplate('30x30', 6, 'r/only', false, seeded(1))!.id).toBe('r/only');
  });
});
