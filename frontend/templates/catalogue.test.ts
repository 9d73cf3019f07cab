import { describe, expect, it } from 'vitest';
import {
  COVER_TEMPLATES,
  generatedSizeCount,
  isGenerated,
  LOOKUP_FAMILY_LIMIT,
  NAMED_TEMPLATES,
  PRINT_FAMILY_SIZES,
  slugOf,
  smartBasicsFor,
  printTemplates,
  withoutDuplicates,
} from './catalogue';
import type { Template } from './model';
import { getTemplate } from './lookup';

const close = (actual: number, expected: number) => expect(actual).toBeCloseTo(expected, 4);

function expectFrame(t: Template | undefined, i: number, x: number, y: number, w: number, h: number) {
  expect(t).toBeDefined();
  const s = t!.slots[i];
  close(s.x, x);
  close(s.y, y);
  close(s.w, w);
  close(s.h, h);
}

describe('generated families', () => {
  it.each([
    ['30x30', 213, 203, 2],
    ['25x35', 213, 193, 50 / 35],
  ])('%s: %i spread templates, %i left after duplicates', (size, all, kept, ratio) => {
    const family = smartBasicsFor(size);
    expect(family).toHaveLength(all);
    expect(family.map((t) => t.id)).toEqual(Array.from({ length: all }, (_, i) => `sm/${size}/${i + 1}`));
    expect(printTemplates().filter((t) => t.size === size)).toHaveLength(kept);
    for (const t of family) {
      expect(t.ratioWH).toBeCloseTo(ratio, 10);
      expect(t.source).toBe('basic');
      expect(t.slotCount).toBe(t.slots.length);
      for (const s of t.slots) close(s.ratioWH, (s.w / s.h) * ratio);
    }
  });

  it('lists 30x30 before 25x35 in the print templates', () => {
    expect(printTemplates()[0].id).toBe('sm/30x30/1');
    expect(printTemplates().findIndex((t) => t.size === '25x35')).toBe(203);
  });

  it('generates 57 single-page templates with ss, sf and sc ids from one counter', () => {
    const family = smartBasicsFor('1080x1350px');
    expect(family).toHaveLength(57);
    const prefix = (k: number) => (k <= 40 ? 'ss' : k <= 47 ? 'sf' : 'sc');
    expect(family.map((t) => t.id)).toEqual(
      Array.from({ length: 57 }, (_, i) => `${prefix(i + 1)}/1080x1350px/${i + 1}`),
    );
    expect(family.find((t) => t.id === 'sc/1080x1350px/48')!.slotCount).toBe(15);
    expect(family.find((t) => t.id === 'sf/1080x1350px/45')!.slotCount).toBe(12);
  });

  it('answers nothing for a size that does not parse', () => {
    expect(smartBasicsFor('30X30')).toEqual([]);
    expect(smartBasicsFor('big')).toEqual([]);
  });
});

describe('worked geometry', () => {
  it('places the portrait "1 · dọc giữa" on 30x30 and its mirror', () => {
    const t = getTemplate('sm/30x30/6');
    expect(t!.name).toBe('1 · dọc giữa');
    expectFrame(t, 0, 0.1167, 0.1, 0.2667, 0.8);
    const m = getTemplate('sm/30x30/7');
    expect(m!.name).toBe('1 · dọc giữa (đảo)');
    expectFrame(m, 0, 0.6167, 0.1, 0.2667, 0.8);
  });

  it('fills pages with the bleed template and its mirror; whole-spread templates have no mirror', () => {
    expectFrame(getTemplate('sm/30x30/1'), 0, 0, 0, 0.5, 1);
    expectFrame(getTemplate('sm/30x30/2'), 0, 0.5, 0, 0.5, 1);
    expect(getTemplate('sm/30x30/3')!.name).toBe('1 · tràn cả spread');
    expectFrame(getTemplate('sm/30x30/3'), 0, 0, 0, 1, 1);
    expect(getTemplate('sm/30x30/12')!.name).toBe('2 · tràn cả hai');
    expect(getTemplate('sm/30x30/13')!.name).toBe('2 · tràn + dọc');
  });

  it('leaves out a template with the frames of an earlier mirror, while its id resolves', () => {
    const stackedThenBleed = getTemplate('sm/30x30/45')!;
    expect(stackedThenBleed.name).toBe('3 · 2 chồng + tràn');
    expect(printTemplates().some((t) => t.id === 'sm/30x30/45')).toBe(false);
    expect(printTemplates().some((t) => t.id === 'sm/30x30/34')).toBe(true);
    const key = (t: Template) =>
      t.slots
        .map((s) => [s.x, s.y, s.w, s.h].map((v) => Math.round(v * 100)).join())
        .sort()
        .join(';');
    expect(key(stackedThenBleed)).toBe(key(getTemplate('sm/30x30/34')!));
  });

  it('centres the tall single frame on 1080x1350px', () => {
    expectFrame(getTemplate('ss/1080x1350px/2'), 0, 0.1417, 0.07, 0.7167, 0.86);
  });

  it('centres the moodboard across a page narrower than 2:3', () => {
    const board = smartBasicsFor('1080x1920px').find((t) => t.id === 'sc/1080x1920px/54')!;
    // "2 · đôi sát nhau": frames at 2 % and 50 % of a board 1 wide and 0.84375 high from y 0.078125.
    expectFrame(board, 0, 0.02, 0.078125 + 0.18 * 0.84375, 0.47, 0.47 * 0.84375);
    expectFrame(board, 1, 0.5, 0.078125 + 0.18 * 0.84375, 0.47, 0.47 * 0.84375);
  });
});

describe('duplicate removal', () => {
  const t = (id: string, frames: number[][]): Template => ({
    id,
    size: 'x',
    name: id,
    ratioWH: 2,
    texts: [],
    slots: frames.map(([x, y, w, h]) => ({ x, y, w, h, ratioWH: 1 })),
    slotCount: frames.length,
  });

  it('compares slot counts and rectangle sets rounded half up to whole percents, keeping the first', () => {
    const kept = withoutDuplicates([
      t('a', [
        [0.1, 0.2, 0.3, 0.4],
        [0.5, 0.5, 0.2, 0.2],
      ]),
      t('same set in another order', [
        [0.5, 0.5, 0.2, 0.2],
        [0.1, 0.2, 0.3, 0.4],
      ]),
      t('rounds to the same', [
        [0.104, 0.2, 0.3, 0.4],
        [0.5, 0.5, 0.2, 0.2],
      ]),
      t('half rounds up', [
        [0.105, 0.2, 0.3, 0.4],
        [0.5, 0.5, 0.2, 0.2],
      ]),
      t('one frame fewer', [[0.1, 0.2, 0.3, 0.4]]),
    ]);
    expect(kept.map((k) => k.id)).toEqual(['a', 'half rounds up', 'one frame fewer']);
  });
});

describe('named family and covers', () => {
  it.each([
    ['Bìa tràn', 'b-a-tr-n'],
    ['Lưới 2×2', 'l-i-2-2'],
    ['Đôi ngang', '-i-ngang'],
    ['1 trên 2 dưới', '1-tr-n-2-d-i'],
    ['Bìa dưới (chừa tiêu đề)', 'b-a-d-i-ch-a-ti-u-'],
  ])('slug of %s is %s', (name, slug) => {
    expect(slugOf(name)).toBe(slug);
  });

  it('makes ids from slug and frame count, covers in their order', () => {
    expect(COVER_TEMPLATES.map((c) => c.id)).toEqual([
      'cover/b-a-tr-n-1',
      'cover/b-a-gi-a-1',
      'cover/b-a-d-i-ch-a-ti-u--1',
      'cover/m-t-tr-c-ph-i-b-a-m--1',
      'cover/b-a-i-2',
    ]);
    for (const c of COVER_TEMPLATES) expect([c.kind, c.size, c.ratioWH]).toEqual(['cover', '*', 1.43]);
    const ids = NAMED_TEMPLATES.map((n) => n.id);
    expect(ids).toHaveLength(58);
    expect(new Set(ids).size).toBe(58);
    expect(ids.slice(0, 4)).toEqual([
      'basic/tr-n-trang-1',
      'basic/trung-t-m-1',
      'basic/l-ch-ph-i-1',
      'basic/-i-ngang-2',
    ]);
    expect(getTemplate('basic/l-i-4-3-12')!.name).toBe('Lưới 4×3');
  });

  it('builds segments and lattices with 0.02 gaps', () => {
    const pair = getTemplate('basic/-i-ngang-2')!;
    expectFrame(pair, 0, 0.05, 0.05, 0.44, 0.9);
    expectFrame(pair, 1, 0.51, 0.05, 0.44, 0.9);
    const grid = getTemplate('basic/l-i-3-2-6')!;
    expectFrame(grid, 5, 0.05 + 2 * (0.86 / 3 + 0.02), 0.51, 0.86 / 3, 0.44);
    const bigLeft = getTemplate('basic/l-n-tr-i-4-ph-i-5')!;
    expectFrame(bigLeft, 1, 0.585, 0.05, 0.44 * 0.44, 0.44);
  });

  it('finds the listed Vamu ids only', () => {
    expect(getTemplate('basic/vamu141-02')!.slotCount).toBe(4);
    expect(getTemplate('basic/vamu141-01')).toBeUndefined();
    expect(getTemplate('basic/vamu141-05')).toBeUndefined();
  });
});

describe('sizes not listed', () => {
  it('generate their family when one of their ids is looked up', () => {
    expect(isGenerated('sm/20x20/5')).toBe(false);
    const t = getTemplate('sm/20x20/5');
    expect(t).toBeDefined();
    expect(t!.name).toBe(smartBasicsFor('20x20')[4].name);
    expect(t!.ratioWH).toBe(2);
    expect(getTemplate('ss/800x600px/3')!.name).toBe('1 · ngang giữa');
    expect(getTemplate('sm/20x20/999')).toBeUndefined();
    expect(getTemplate('sm/nonsense/1')).toBeUndefined();
  });

  it('are held only for a bounded number of sizes when many are named', () => {
    getTemplate('sm/21x21/5');
    for (let i = 0; i < 200; i++) getTemplate(`sm/${100 + i}x${50 + i}/3`);
    expect(generatedSizeCount()).toBeLessThanOrEqual(PRINT_FAMILY_SIZES.length + LOOKUP_FAMILY_LIMIT);
    // A size dropped from the store is generated again when asked for.
    expect(getTemplate('sm/21x21/5')!.name).toBe(smartBasicsFor('30x30')[4].name);
    // The print sizes stay.
    expect(isGenerated('sm/30x30/5')).toBe(true);
    expect(isGenerated('sm/25x35/5')).toBe(true);
  });
});
