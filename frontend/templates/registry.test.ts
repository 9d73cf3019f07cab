// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { templateFromJson } from './registry';

describe('templateFromJson', () => {
  it('reads slots, texts, elements and the canvas ratio of a layout file', () => {
    const t = templateFromJson(
      'pack/rose',
      'rose',
      {
        canvas: { w: 4000, h: 2000, ratioWH: 2.5 },
        photoSlots: [{ x: 0.1, y: 0.1, w: 0.3, h: 0.8, ratioWH: 0.9, mask: 'rose.m.png', extra: 1 }],
        texts: [
          { x: 0, y: 0, w: 1, h: 0.1, content: 'A', font: ' “Playfair Display’ ' },
          { x: 0, y: 0, w: 1, h: 1 },
        ],
        elements: [
          { src: 'rose__e0.png', x: 0, y: 0, w: 0.1, h: 0.1 },
          { src: '', x: 0, y: 0, w: 0.1, h: 0.1 },
          { src: 'rose__e2.png', x: 0, y: 0, w: 0.1, h: '0.1' },
        ],
        bgHasText: true,
        fg: false,
        textBg: true,
      },
      'cover',
      'data:image/jpeg;base64,AA==',
      '30x30',
    );
    expect(t).toMatchObject({
      id: 'pack/rose',
      name: 'rose',
      size: '30x30',
      ratioWH: 2.5,
      kind: 'cover',
      source: 'kalemo',
    });
    expect(t.bgHasText).toBe(true);
    expect(t.bg).toBe('data:image/jpeg;base64,AA==');
    expect(t.fg).toBeUndefined();
    expect(t.slotCount).toBe(1);
    expect(t.slots[0]).toMatchObject({ mask: 'rose.m.png', extra: 1, ratioWH: 0.9 });
    expect(t.texts.map((x) => x.font)).toEqual(['Playfair Display', undefined]);
    expect(t.elements!.map((e) => e.src)).toEqual(['rose__e0.png']);
  });

  it('takes ratio 2, no slots and no element list when the file says nothing', () => {
    const t = templateFromJson('a', 'a', { canvas: { w: 1 }, elements: [{ src: '' }] }, 'spread');
    expect(t).toMatchObject({ ratioWH: 2, slots: [], texts: [], slotCount: 0, size: '*', bgHasText: false });
    expect('elements' in t).toBe(false);
    expect(templateFromJson('b', 'b', 'not an object', 'spread').slotCount).toBe(0);
  });
});

describe('custom layouts', () => {
  beforeEach(() => {
    vi.resetModules();
    localStorage.clear();
    vi.restoreAllMocks();
  });

  const load = () => import('./registry');
  const slot = { x: 0.1, y: 0.1, w: 0.5, h: 0.5, ratioWH: 1 };

  it('reads the stored list once, marking every entry custom and refusing broken ones', async () => {
    localStorage.setItem(
      'folioforge2.customLayouts',
      JSON.stringify([
        { id: 'c1', size: '30x30', slots: [slot], slotCount: 9 },
        { id: 'c2', slots: [{ x: 'a' }] },
        { slots: [] },
      ]),
    );
    const registry = await load();
    expect(registry.customLayouts().map((t) => [t.id, t.source, t.slotCount])).toEqual([['c1', 'custom', 1]]);
  });

  it.each(['not json', '{"a":1}', ''])('starts empty from the stored value %j', async (raw) => {
    localStorage.setItem('folioforge2.customLayouts', raw);
    expect((await load()).customLayouts()).toEqual([]);
  });

  it('imports valid entries with new ids and writes the list back', async () => {
    const registry = await load();
    const text = JSON.stringify([
      { id: 'n1', size: '30x30', name: 'one', slots: [slot] },
      { id: 'n1', slots: [slot] },
      { id: 7, slots: [slot] },
      { id: 'bad', slots: [{ ...slot, w: null }] },
      { id: 'noslots' },
      'text',
    ]);
    expect(registry.importCustomsJson(text)).toBe(1);
    expect(registry.importCustomsJson(text)).toBe(0);
    expect(registry.importCustomsJson('{"id":"x"}')).toBe(0);
    expect(registry.importCustomsJson('nope')).toBe(0);
    const stored = JSON.parse(localStorage.getItem('folioforge2.customLayouts')!);
    expect(stored.map((t: { id: string; source: string }) => [t.id, t.source])).toEqual([['n1', 'custom']]);
    expect(JSON.parse(registry.customsJson())).toEqual(stored);
    expect(registry.customsJson()).toContain('\n  {');
  });

  it('keeps a layout the user made, once, tells its watchers and stores it', async () => {
    const registry = await load();
    const heard: number[] = [];
    const stop = registry.watchCustomLayouts(() => heard.push(registry.customLayoutsVersion()));
    const mine = { id: 'my1', size: '30x30', name: 'Mine', ratioWH: 2, slots: [slot, slot], texts: [], slotCount: 0 };
    expect(registry.addCustomLayout(mine)).toMatchObject({ id: 'my1', source: 'custom', slotCount: 2 });
    expect(registry.addCustomLayout(mine)).toBeNull();
    expect(registry.addCustomLayout({ ...mine, id: 'empty', slots: [] })).toBeNull();
    expect(registry.addCustomLayout({ ...mine, id: 'broken', slots: [{ ...slot, x: Number.NaN }] })).toBeNull();
    stop();
    expect(heard).toHaveLength(1);
    expect(registry.customLayout('my1')?.name).toBe('Mine');
    const stored = JSON.parse(localStorage.getItem('folioforge2.customLayouts')!);
    expect(stored.map((t: { id: string; slotCount: number }) => [t.id, t.slotCount])).toEqual([['my1', 2]]);
  });

  it('tells the user when the list cannot be stored', async () => {
    const registry = await load();
    const failures: string[] = [];
    registry.setCustomLayoutsFailureHandler((err) => failures.push(err));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota exceeded');
    });
    expect(registry.importCustomsJson(JSON.stringify([{ id: 'q', slots: [slot] }]))).toBe(1);
    expect(failures).toEqual(['quota exceeded']);
  });

  it('offers custom layouts of the album size after the built-ins', async () => {
    localStorage.setItem(
      'folioforge2.customLayouts',
      JSON.stringify([
        {
          id: 'mine',
          size: '30x30',
          name: 'm',
          ratioWH: 2,
          texts: [],
          slots: [slot, slot, slot, slot, slot, slot, slot, slot, slot],
        },
      ]),
    );
    const lookup = await import('./lookup');
    const list = lookup.templatesForSize('30x30');
    expect(list[list.length - 1].id).toBe('mine');
    expect(list.some((t) => t.source === 'basic' && t.slotCount === 9)).toBe(false);
    expect(lookup.templatesForSize('25x35').some((t) => t.id === 'mine')).toBe(false);
    expect(lookup.getTemplate('mine')!.source).toBe('custom');
  });
});
