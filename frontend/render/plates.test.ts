import { describe, expect, it, vi } from 'vitest';
import type { Template } from '../templates';
import { createPlateCache, plateCacheKey } from './plates';

const RECT = { x: 0.1425, y: 0, w: 0.715, h: 1 };

function template(id: string, extra: Partial<Template> = {}): Template {
  return {
    id,
    size: '30x30',
    name: id,
    ratioWH: 1.5,
    slots: [{ x: 0, y: 0, w: 0.5, h: 1, ratioWH: 0.75 }],
    texts: [{ x: 0.1, y: 0.1, w: 0.3, h: 0.1, content: 'Hi', img: { x: 0.1, y: 0.1, w: 0.3, h: 0.1 } }],
    slotCount: 1,
    bg: 'data:image/jpeg;base64,AAAA',
    fg: 'data:image/png;base64,BBBB',
    ...extra,
  };
}

describe('plateCacheKey', () => {
  const base = template('kho/a');
  const key = plateCacheKey(base, RECT);

  it.each<[string, Template, typeof RECT]>([
    ['another id', template('kho/b'), RECT],
    ['a background of equal length but other data', template('kho/a', { bg: 'data:image/jpeg;base64,AAAB' }), RECT],
    ['a foreground removed', template('kho/a', { fg: undefined }), RECT],
    ['a text plate added', template('kho/a', { textFg: 'data:image/png;base64,CC' }), RECT],
    ['a text image loaded', template('kho/a', { texts: [{ ...base.texts[0], imgSrc: 'data:x' }] }), RECT],
    ['a rectangle moved in the fifth decimal', base, { ...RECT, x: 0.14251 }],
  ])('changes with %s', (_, other, rect) => {
    expect(plateCacheKey(other, rect)).not.toBe(key);
  });

  it.each<[string, Template, typeof RECT]>([
    ['an equal copy of the template', template('kho/a'), RECT],
    ['another name and slots', template('kho/a', { name: 'other', slots: [] }), RECT],
    ['a rectangle moved below the fifth decimal', base, { ...RECT, x: 0.142501 }],
  ])('stays with %s', (_, other, rect) => {
    expect(plateCacheKey(other, rect)).toBe(key);
  });
});

function harness() {
  let n = 0;
  const compose = vi.fn(async (url: string) => `blob:${url.slice(-4)}-${++n}`);
  const revoke = vi.fn();
  return { cache: createPlateCache(compose, revoke), compose, revoke };
}

describe('plate cache', () => {
  it('composes every plate into the rectangle and maps the design', async () => {
    const { cache, compose } = harness();
    const tpl = await cache.loadPlate(template('a'), RECT);
    expect(compose.mock.calls).toEqual([
      ['data:image/jpeg;base64,AAAA', RECT],
      ['data:image/png;base64,BBBB', RECT],
    ]);
    expect([tpl.bg, tpl.fg, tpl.textBg]).toEqual(['blob:AAAA-1', 'blob:BBBB-2', undefined]);
    expect(tpl.slots[0].x).toBeCloseTo(0.1425, 6);
    expect(tpl.slots[0].w).toBeCloseTo(0.3575, 6);
  });

  it('leaves out a plate that fails and keeps the others', async () => {
    const { cache, compose } = harness();
    compose.mockRejectedValueOnce(new Error('plate load failed'));
    const tpl = await cache.loadPlate(template('a'), RECT);
    expect(tpl.bg).toBeUndefined();
    expect(tpl.fg).toMatch(/^blob:BBBB/);
  });

  it('composes once for concurrent requests and hits the cache afterwards', async () => {
    const { cache, compose } = harness();
    const [one, two] = await Promise.all([cache.loadPlate(template('a'), RECT), cache.loadPlate(template('a'), RECT)]);
    expect(one).toBe(two);
    expect(await cache.loadPlate(template('a'), RECT)).toBe(one);
    expect(compose).toHaveBeenCalledTimes(2);
  });

  it('evicts the least recently used entry past ten and revokes its URLs', async () => {
    const { cache, revoke } = harness();
    for (let i = 0; i < 10; i++) await cache.loadPlate(template(`t${i}`), RECT);
    expect(cache.cachedPlate(template('t0'), RECT)).not.toBeNull(); // t0 is now the newest
    await cache.loadPlate(template('t10'), RECT);
    expect(cache.size()).toBe(10);
    expect(cache.cachedPlate(template('t1'), RECT)).toBeNull();
    expect(cache.cachedPlate(template('t0'), RECT)).not.toBeNull();
    const t1 = revoke.mock.calls.map(([url]) => url);
    expect(t1).toEqual(['blob:AAAA-3', 'blob:BBBB-4']);
  });

  it('answers null from cachedPlate without starting any work', () => {
    const { cache, compose } = harness();
    expect(cache.cachedPlate(template('a'), RECT)).toBeNull();
    expect(compose).not.toHaveBeenCalled();
  });
});
