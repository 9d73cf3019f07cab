// What one layer's change renders again on the workspace in WebKitGTK: the
// rulers, whose props such a change leaves as they were, are not rendered
// again; a change of the stage's size renders them again.
import { act, type ComponentType } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { RulerGuidesProps } from '../tools/RulerGuides';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testAddedText, testSpread } from '../../album/testSpreads';
import { installMemoryHost } from '../../host/memory';
import { SpreadWorkspace } from './SpreadWorkspace';
import { testRoot } from '../../shared/testRoot';

// The rulers wrapped in a counter that keeps their memo comparison, so what is
// counted is what the workspace renders again. Hoisted with the mock below.
const renders = vi.hoisted(() => ({ rulers: 0 }));
vi.mock('../tools/RulerGuides', async (importOriginal) => {
  const real = await importOriginal<typeof import('../tools/RulerGuides')>();
  const react = await import('react');
  type Rulers = ComponentType<RulerGuidesProps>;
  const memoised = real.RulerGuides as unknown as Rulers & { type?: Rulers; compare?: () => boolean };
  const inner = memoised.type ?? memoised;
  const counted = (props: RulerGuidesProps) => {
    renders.rulers += 1;
    return react.createElement(inner, props);
  };
  return { ...real, RulerGuides: memoised.type ? react.memo(counted, memoised.compare) : counted };
});

const view = testRoot();
const nextFrame = () => new Promise((r) => requestAnimationFrame(r));

async function show() {
  installMemoryHost();
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [
      testSpread('a', {
        templateId: 'gone/for/good',
        slotRects: { 0: { x: 0, y: 0, w: 0.5, h: 1 } },
        addedTexts: [testAddedText('a1', { x: 0.6, y: 0.2 })],
        elements: [
          {
            id: 'e1',
            elementId: 'shape',
            x: 0.6,
            y: 0.6,
            w: 0.1,
            ratioWH: 1,
            vector: { shape: 'rounded', fill: '#ffffff', stroke: '#333333', strokeFrac: 0.02, radiusFrac: 0.2 },
          },
        ],
      }),
    ],
    spreadSelected: true,
    showRuler: true,
  });
  view.container.style.cssText = 'position: relative; width: 856px; height: 596px';
  await view.render(<SpreadWorkspace />);
  await vi.waitFor(() => expect(view.container.querySelector('.sa-rulers')).not.toBeNull());
  for (let i = 0; i < 3; i++) await act(nextFrame);
}

describe('one change on the workspace', () => {
  it.each([
    ['an element moved', false, () => useAlbum.getState().updateElement('e1', { x: 0.4 })],
    ['an added text recoloured', false, () => useAlbum.getState().updateAddedText('a1', { color: '#ff0000' })],
    ['the zoom changed', true, () => useAlbum.getState().setViewZoom(1.5)],
  ])('%s: the rulers are rendered again: %s', async (_, again, change) => {
    await show();
    renders.rulers = 0;
    await act(async () => change());
    for (let i = 0; i < 3; i++) await act(nextFrame);
    expect(renders.rulers > 0).toBe(again);
  });
});
