import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../album/catalog', () => import('../../album/testCatalog'));
import { peekClipboard } from '../../album/clipboard';
import { album, currentSpread, layeredSpread, loadLayeredAlbum, testSpread } from '../../album/testSpreads';
import { useAlbum } from '../../album/store';
import { objectMenu, slotMenu, spreadMenu, type MenuEntry, type MenuItem } from './canvasMenuEntries';
import { layersUnder } from './CanvasMenus';
import { deleteSpreadsAfterQuestion } from '../pages/spreadDeletion';
import { registerActions, type Action } from '../../shared/actions/registry';
import { LAYER_ACTIONS } from '../tools/canvasActions';

// The menus run the canvas's actions, which the frame registers at start-up
// with its own (the questions name the undo key).
const UNDO: Action = { id: 'undo', label: 'Undo', keys: ['ctrl+z'], run: () => {} };
let unregister = () => {};
beforeAll(() => (unregister = registerActions([...LAYER_ACTIONS, UNDO])));
afterAll(() => unregister());

const labels = (items: MenuItem[]) => items.filter((i): i is MenuEntry => i !== 'sep').map((i) => i.label);
const entry = (items: MenuItem[], label: string) => {
  const found = items.find((i): i is MenuEntry => i !== 'sep' && i.label.includes(label));
  if (!found) throw new Error(`no entry ${label} in ${labels(items).join(' | ')}`);
  return found;
};

beforeEach(() => loadLayeredAlbum());

describe('the frame menu', () => {
  it('offers the image editor only for a photo with a path, and deleting only extra frames', () => {
    // Frames 0–2 come from the template, 3 and 4 are extra; frame 2 is empty.
    const template = labels(slotMenu(album(), 0));
    expect(template[0]).toBe('✎ Sửa trong trình chỉnh ảnh');
    expect(template).not.toContain('Xoá khung này');
    expect(labels(slotMenu(album(), 2))[0]).not.toContain('✎');
    const extra = labels(slotMenu(album(), 3));
    expect(extra.at(-1)).toBe('Xoá khung này');
  });

  it('acts on its own frame: rotate, reset, copy even with another layer selected, delete the extra frame', () => {
    entry(slotMenu(album(), 1), 'Xoay 90°').run();
    expect(currentSpread().transforms[1]?.rot).toBe(90);
    entry(slotMenu(album(), 0), 'Đặt lại khung').run();
    expect(currentSpread().transforms[0]).toEqual({ zoom: 1, panX: 0, panY: 0, fit: 'cover' });
    useAlbum.getState().selectElement('e1');
    entry(slotMenu(album(), 1), 'Chép').run();
    const clip = peekClipboard();
    expect(JSON.stringify(clip)).toContain('p2');
    expect(JSON.stringify(clip)).not.toContain('e1');
    entry(slotMenu(album(), 3), 'Xoá khung này').run();
    expect(currentSpread().imageIds).toEqual(['p1', 'p2', '', 'p4']);
  });
});

describe('the object and spread menus', () => {
  it('copies a template text as an image only for template texts, and deletes by kind', () => {
    expect(labels(objectMenu('t0')).join('|')).toContain('Chép thành ảnh');
    expect(labels(objectMenu('aa1')).join('|')).not.toContain('Chép thành ảnh');
    entry(objectMenu('yy1'), 'Xoá').run();
    expect(currentSpread().typos).toEqual([]);
    entry(objectMenu('t0'), 'Xoá').run();
    expect(currentSpread().textEdits[0]?.deleted).toBe(true);
  });

  it('offers the background photo entries only with a background photo', () => {
    expect(labels(spreadMenu(album())).join('|')).not.toContain('ảnh nền');
    useAlbum.setState({ spreads: [layeredSpread('A', { bgImageId: 'p1' }), album().spreads[1]] });
    expect(labels(spreadMenu(album())).filter((l) => l.includes('ảnh nền'))).toHaveLength(3);
  });
});

describe('deleting spreads after the question', () => {
  it('asks only for a spread with content', async () => {
    const ask = vi.fn(() => true);
    useAlbum.setState({ spreads: [testSpread('x', { imageIds: ['', ''] }), layeredSpread('A'), testSpread('y')] });
    await deleteSpreadsAfterQuestion([0], ask);
    expect(ask).not.toHaveBeenCalled();
    expect(album().spreads.map((s) => s.id)).toEqual(['A', 'y']);
    await deleteSpreadsAfterQuestion([0], ask);
    expect(ask).toHaveBeenCalledWith('Xoá spread này? Ảnh của spread vẫn nằm trong khay ảnh. (Ctrl+Z để hoàn tác)');
  });

  it('deletes the spread that was asked about, found by id after the album changed', async () => {
    useAlbum.setState({ spreads: [testSpread('x'), layeredSpread('A'), testSpread('y')], currentIndex: 1 });
    let answer: (yes: boolean) => void = () => {};
    const pending = deleteSpreadsAfterQuestion([1], () => new Promise<boolean>((r) => (answer = r)));
    // While the question is open a spread is added in front.
    useAlbum.getState().addSpreadAfter(0);
    const before = album().spreads.map((s) => s.id);
    answer(true);
    await pending;
    expect(album().spreads.map((s) => s.id)).toEqual(before.filter((id) => id !== 'A'));
  });

  it('deletes nothing on a No, or when the spread went meanwhile', async () => {
    useAlbum.setState({ spreads: [testSpread('x'), layeredSpread('A'), testSpread('y')] });
    await deleteSpreadsAfterQuestion([1], () => false);
    expect(album().spreads).toHaveLength(3);
    let answer: (yes: boolean) => void = () => {};
    const pending = deleteSpreadsAfterQuestion([1], () => new Promise<boolean>((r) => (answer = r)));
    useAlbum.getState().removeSpread(1);
    answer(true);
    await pending;
    expect(album().spreads.map((s) => s.id)).toEqual(['x', 'y']);
  });
});

describe('the layers under the pointer', () => {
  const boxes: Record<string, { x: number; y: number; w: number; h: number }> = {
    s0: { x: 0, y: 0, w: 100, h: 100 },
    t0: { x: 40, y: 40, w: 20, h: 10 },
    aa1: { x: 200, y: 0, w: 10, h: 10 },
  };
  const under = (x: number, y: number, hidden: string[] = []) =>
    layersUnder({ x, y }, ['s0', 't0', 'aa1'], new Set(hidden), (k) => boxes[k] ?? null);

  it('lists a text over a photo first, leaves hidden layers out and allows 3 px', () => {
    expect(under(45, 45)).toEqual(['t0', 's0']);
    expect(under(45, 45, ['t0'])).toEqual(['s0']);
    expect(under(103, 50)).toEqual(['s0']);
    expect(under(104, 50)).toEqual([]);
    expect(under(197, 13)).toEqual(['aa1']);
  });
});
