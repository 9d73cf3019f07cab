// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../../album/catalog', () => import('../../../album/testCatalog'));
import { clearFixtureTemplates, registerFixtureTemplate } from '../../../album/testCatalog';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../../album/store';
import { layeredSpread, testPhoto, THREE_FRAMES } from '../../../album/testSpreads';
import { installMemoryHost } from '../../../host/memory';
import { translate } from '../../../shared/translate';
import { testRoot } from '../../../shared/testRoot';
import { PhotoProperties } from './PhotoProperties';

const view = testRoot();
afterEach(() => clearFixtureTemplates());

// The frame's turn as the slider shows it: the template's own unless the frame has one of its own.
describe('the rotation slider', () => {
  it.each([
    ['the template turns the frame', undefined, '12°'],
    ['the frame was turned here', { x: 0, y: 0, w: 0.3, h: 1, rotDeg: -30 }, '-30°'],
    ['the frame was moved, keeping its turn unset', { x: 0.1, y: 0, w: 0.3, h: 1 }, '12°'],
  ])('shows the frame turn when %s', async (_, own, shown) => {
    installMemoryHost();
    const turned = registerFixtureTemplate({
      ...THREE_FRAMES,
      id: 'fx/turned',
      slots: THREE_FRAMES.slots.map((s, i) => (i === 0 ? { ...s, rotDeg: 12 } : s)),
    });
    useAlbum.setState({
      ...initialAlbumDocument(),
      ...initialEditorState(),
      size: '30x30',
      spreads: [layeredSpread('A', { templateId: turned.id, slotRects: own ? { 0: own } : undefined })],
      images: ['p1', 'p2', 'p3', 'p4'].map(testPhoto),
    });
    await view.render(<PhotoProperties slot={0} header={false} />);
    const row = [...view.container.querySelectorAll('.ps-slider')].find(
      (r) => r.querySelector('.ps-label')!.textContent === translate('Rotation:'),
    )!;
    expect(row.querySelector('.ps-value')!.textContent).toBe(shown);
    expect(row.querySelector<HTMLInputElement>('input')!.value).toBe(shown.slice(0, -1));
  });
});
