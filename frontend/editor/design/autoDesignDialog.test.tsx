// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImageMeta } from '../../shared/records';
import { setAlbumNotifier } from '../../album/notices';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { translate } from '../../shared/translate';
import { getTemplate, setPreferredSource } from '../../templates';
import { AutoDesignDialog } from './AutoDesignDialog';
import { LayoutDock } from './LayoutDock';
import { testRoot } from '../../shared/testRoot';

const view = testRoot();
const photo = (i: number): ImageMeta => ({
  id: `img_${i}`,
  path: `/p/${i}.jpg`,
  name: `${i}.jpg`,
  width: 3,
  height: 2,
  ratio: i % 3 ? 1.5 : 0.67,
  capturedAt: `2024-01-01 10:00:${String(i % 60).padStart(2, '0')}`,
  thumb: '',
  isBw: false,
});
const q = <T extends Element>(sel: string) => view.container.querySelector<T>(sel)!;
const placed = () => useAlbum.getState().spreads.flatMap((s) => s.imageIds.filter((id) => id));

beforeEach(() => {
  vi.useFakeTimers();
  setPreferredSource('all');
  setAlbumNotifier(() => {});
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30' });
});
afterEach(() => vi.useRealTimers());

describe('the auto-design dialog', () => {
  it('suggests a spread count and builds an album that uses every photo once', async () => {
    useAlbum.setState({ images: Array.from({ length: 100 }, (_, i) => photo(i)) });
    const onClose = vi.fn();
    await view.render(<AutoDesignDialog onClose={onClose} />);
    const slider = q<HTMLInputElement>('[data-testid="spread-count"]');
    expect([slider.min, slider.max, slider.value]).toEqual(['13', '100', '29']);
    await act(async () => q<HTMLButtonElement>('[data-testid="auto-design-run"]').click());
    expect(onClose).toHaveBeenCalled();
    expect([...placed()].sort()).toEqual(
      useAlbum
        .getState()
        .images.map((p) => p.id)
        .sort(),
    );
  });

  it('waits for a changing count to settle before a build may start', async () => {
    useAlbum.setState({ images: [photo(0), photo(1), photo(2)], selectedPhotos: ['img_1'] });
    await view.render(<AutoDesignDialog onClose={() => {}} />);
    const source = (value: string) =>
      [...view.container.querySelectorAll<HTMLButtonElement>('.segments button')].find(
        (b) => b.dataset.value === value,
      )!;
    // Nothing is starred: that source cannot be chosen.
    expect(source('starred').disabled).toBe(true);
    const selected = source('selected');
    await act(async () => selected.click());
    expect(q<HTMLButtonElement>('[data-testid="auto-design-run"]').disabled).toBe(true);
    await act(async () => vi.advanceTimersByTime(400));
    expect(q<HTMLButtonElement>('[data-testid="auto-design-run"]').disabled).toBe(false);
    await act(async () => q<HTMLButtonElement>('[data-testid="auto-design-run"]').click());
    expect(placed()).toEqual(['img_1']);
  });

  it('fills the existing spreads in fill mode, keeping their layouts', async () => {
    const layouts = [testSpread('cv', { isCover: true, pages: 2 }), testSpread('a', { templateId: 'sm/30x30/12' })];
    useAlbum.setState({ images: [photo(0), photo(1), photo(2)], spreads: layouts });
    await view.render(<AutoDesignDialog onClose={() => {}} />);
    const fill = [...view.container.querySelectorAll<HTMLButtonElement>('.segments button')].find(
      (b) => b.dataset.value === 'fill',
    )!;
    await act(async () => fill.click());
    await act(async () => q<HTMLButtonElement>('[data-testid="auto-design-run"]').click());
    const [, filled] = useAlbum.getState().spreads;
    expect(filled.templateId).toBe('sm/30x30/12');
    expect(filled.imageIds).toEqual(['img_0', 'img_1']);
  });
});

describe('the layout dock', () => {
  it('previews a layout on hover and applies it on click', async () => {
    useAlbum.setState({
      images: [photo(1), photo(2)],
      spreads: [testSpread('a', { templateId: 'sm/30x30/12', imageIds: ['img_1', 'img_2'] })],
    });
    await view.render(<LayoutDock onClose={() => {}} />);
    const thumbs = [...view.container.querySelectorAll<HTMLButtonElement>('.dock-thumb')];
    expect(thumbs.length).toBeGreaterThan(0);
    expect(thumbs.every((t) => getTemplate(t.dataset.template)?.slotCount === 2)).toBe(true);
    const other = thumbs.find((t) => t.dataset.template !== 'sm/30x30/12')!;
    await act(async () => other.dispatchEvent(new MouseEvent('pointerover', { bubbles: true })));
    expect(useAlbum.getState().previewTemplateId).toBe(other.dataset.template);
    await act(async () => other.click());
    const spread = useAlbum.getState().spreads[0];
    expect(spread.templateId).toBe(other.dataset.template);
    expect(spread.imageIds).toEqual(['img_1', 'img_2']);
    expect(useAlbum.getState().previewTemplateId).toBeNull();
  });

  it('takes the canvas preview away when it closes', async () => {
    useAlbum.setState({ spreads: [testSpread('e')] });
    await view.render(<LayoutDock onClose={() => {}} />);
    const thumb = q<HTMLButtonElement>('.dock-thumb');
    await act(async () => thumb.dispatchEvent(new MouseEvent('pointerover', { bubbles: true })));
    expect(useAlbum.getState().previewTemplateId).toBe(thumb.dataset.template);
    await view.render(null);
    expect(useAlbum.getState().previewTemplateId).toBeNull();
  });

  it('offers every layout, fewest slots first, for an empty spread', async () => {
    useAlbum.setState({ spreads: [testSpread('e')] });
    await view.render(<LayoutDock onClose={() => {}} />);
    expect(q('.dock-bar b').textContent).toBe(translate('All layouts'));
    const counts = [...view.container.querySelectorAll<HTMLButtonElement>('.dock-thumb')].map(
      (t) => getTemplate(t.dataset.template)!.slotCount,
    );
    expect(counts.length).toBeGreaterThan(50);
    expect(counts).toEqual([...counts].sort((a, b) => a - b));
  });
});
