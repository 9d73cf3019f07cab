// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../../album/catalog', () => import('../../../album/testCatalog'));
import { album, currentSpread, loadLayeredAlbum } from '../../../album/testSpreads';
import { useAlbum } from '../../../album/store';
import { clearUndoHistory, installUndoHistory, undoAlbum } from '../../../album/history';
import { LayersPanel } from './LayersPanel';
import { testRoot } from '../../../shared/testRoot';
import { installMemoryHost } from '../../../host/memory';

const view = testRoot();
const rowKeys = () =>
  [...view.container.querySelectorAll<HTMLElement>('.layer-row[data-layer-key]')].map((r) => r.dataset.layerKey);
const row = (key: string) => view.container.querySelector<HTMLElement>(`.layer-row[data-layer-key="${key}"]`)!;
const click = (el: Element, init: MouseEventInit = {}) =>
  act(async () => void el.dispatchEvent(new MouseEvent('click', { bubbles: true, ...init })));

let stopHistory: () => void = () => {};
beforeEach(async () => {
  loadLayeredAlbum();
  stopHistory = installUndoHistory();
  clearUndoHistory();
  await view.render(<LayersPanel />);
});
afterEach(() => stopHistory());

describe('the layers panel', () => {
  it("shows an inline picture's thumbnail once its file is read", async () => {
    const host = installMemoryHost();
    host.handle('read_element_image', (args) => {
      if (args.path !== '/psd/leaf.png') throw new Error('no file');
      return 'data:image/png;base64,bGVhZg==';
    });
    const [element] = currentSpread().elements ?? [];
    await act(async () => album().updateElement(element.id, { src: undefined, srcPath: '/psd/leaf.png' }));
    await vi.waitFor(() =>
      expect(row(`e${element.id}`).querySelector('.layer-thumb img')?.getAttribute('src')).toBe(
        'data:image/png;base64,bGVhZg==',
      ),
    );
    host.reset();
  });

  it('lists the layers of the current spread top first, with the count', () => {
    // Three template frames, two extra frames, two template texts, an added text, a typo, an element.
    expect(rowKeys()).toEqual(['ee1', 'yy1', 'aa1', 't1', 't0', 's4', 's3', 's2', 's1', 's0']);
    expect(view.container.querySelector('.lbar-count')!.textContent).toBe('10 lớp');
  });

  it.each([
    ['a layer', () => row('t0')],
    ['the background', () => view.container.querySelector<HTMLElement>('.layers-bg-row')!],
  ])('renames %s with a double click on its name, Enter storing it', async (_, rowOf) => {
    await act(
      async () =>
        void rowOf()
          .querySelector('.layer-name')!
          .dispatchEvent(new MouseEvent('dblclick', { bubbles: true })),
    );
    const field = rowOf().querySelector<HTMLInputElement>('.layer-rename')!;
    expect(field).not.toBeNull();
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(field, 'Paper');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => void field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(rowOf().querySelector('.layer-name')!.textContent).toBe('Paper');
  });

  it('solos a layer with Alt on its eye, and shows all again', async () => {
    await click(row('t0').querySelector('.layer-eye')!, { altKey: true });
    expect(new Set(currentSpread().hidden)).toEqual(new Set(rowKeys().filter((k) => k !== 't0')));
    await click(row('t0').querySelector('.layer-eye')!, { altKey: true });
    expect(currentSpread().hidden ?? []).toEqual([]);
    await click(row('s1').querySelector('.layer-eye')!);
    expect(currentSpread().hidden).toEqual(['s1']);
  });

  // The kind filter narrows the list, not what the group's eye reaches.
  it.each([
    ['hides', [], ['s1', 't0']],
    ['shows', ['s1', 't0'], []],
    ['hides (one hidden already)', ['s1'], ['s1', 't0']],
  ])('%s every member of a group from its eye while a kind filter lists only some', async (_, before, after) => {
    await act(async () => {
      useAlbum.getState().groupLayers(['s1', 't0']);
      useAlbum.getState().setLayersHidden([...before]);
    });
    await click(view.container.querySelector('.lf-kind')!);
    expect(rowKeys()).not.toContain('t0');
    await click(view.container.querySelector('.lg-head .layer-eye')!);
    expect([...(currentSpread().hidden ?? [])].sort()).toEqual(after);
  });

  it('locks the selected layers and deletes an extra frame with one undo step', async () => {
    await click(row('s3'));
    expect(album().selectedSlot).toBe(3);
    await click(view.container.querySelector('[data-lock="position"]')!);
    expect(currentSpread().locks?.s3).toEqual({ position: true });
    expect(row('s3').querySelector('.layer-lock')).not.toBeNull();
    await click(row('s3').querySelector('.layer-lock')!);
    expect(currentSpread().locks?.s3).toBeUndefined();
    // An extra frame is removed, not kept as an empty template frame.
    const before = currentSpread().imageIds;
    await click(view.container.querySelector('[data-testid="layers-delete"]')!);
    expect(currentSpread().imageIds).toEqual(['p1', 'p2', '', 'p4']);
    // The deletion is one step: a single undo brings the frame and its photo back.
    expect(undoAlbum()).toBe(true);
    expect(currentSpread().imageIds).toEqual(before);
  });

  it('shows "—" for a selection of mixed blend modes, and "Normal" clears both', async () => {
    await act(async () => {
      useAlbum.getState().setLayerBlend(['s0'], 'multiply');
      useAlbum.getState().setMultiSel(['s0', 'aa1']);
    });
    const select = view.container.querySelector<HTMLSelectElement>('.lo-blend')!;
    expect(select.value).toBe('');
    expect(select.options[0].textContent).toBe('—');
    // Opacity wants one layer.
    expect(view.container.querySelector<HTMLInputElement>('.lo-opacity input')!.disabled).toBe(true);
    await act(async () => {
      select.value = 'normal';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(currentSpread().blend).toBeUndefined();
  });

  it('selects a range with Shift from the anchor', async () => {
    await click(row('aa1'));
    await click(row('t0'), { shiftKey: true });
    expect(album().multiSel).toEqual(['aa1', 't1', 't0']);
  });
});
