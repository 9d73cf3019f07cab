// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createPlateCache } from '../../render/plates';
import type { Template } from '../../templates';
import { useFittedPlates } from './fittedPlates';
import type { ShownSpread } from '../rules/shownSpread';
import { testRoot } from '../../shared/testRoot';
import { testSpread } from '../../album/testSpreads';

const view = testRoot();

const design: Template = {
  id: 'designed',
  size: '*',
  name: 'designed',
  ratioWH: 3,
  slots: [{ x: 0, y: 0, w: 1, h: 1, ratioWH: 3 }],
  texts: [],
  slotCount: 1,
  bg: 'plate-bg',
  fg: 'plate-fg',
};

function shownOf(letterbox: ShownSpread['letterbox']): ShownSpread {
  return { spread: testSpread('a'), template: { ...design, slots: [] }, design, letterbox };
}

async function platesSeen(shown: ShownSpread, cache: ReturnType<typeof createPlateCache>) {
  const seen: (Template | null)[] = [];
  function Probe() {
    seen.push(useFittedPlates(shown, cache));
    return null;
  }
  await view.render(<Probe />);
  return seen;
}

describe('the plates the workspace draws', () => {
  it('draws a letterboxed design without plates until they are composed at the spread’s shape', async () => {
    let finish: () => void = () => {};
    const gate = new Promise<void>((r) => (finish = r));
    const compose = vi.fn(async (url: string, _rect: unknown) => {
      await gate;
      return `composed-${url}`;
    });
    const cache = createPlateCache(compose, () => {});
    const band = { x: 0, y: 1 / 6, w: 1, h: 2 / 3 };
    const seen = await platesSeen(shownOf(band), cache);
    expect(seen.at(-1)).toMatchObject({ slots: [] });
    expect([seen.at(-1)!.bg, seen.at(-1)!.fg]).toEqual([undefined, undefined]);
    await act(async () => {
      finish();
      await gate;
      await new Promise((r) => setTimeout(r, 0));
    });
    expect([seen.at(-1)!.bg, seen.at(-1)!.fg]).toEqual(['composed-plate-bg', 'composed-plate-fg']);
    expect(compose.mock.calls.map(([url, rect]) => [url, rect])).toEqual([
      ['plate-bg', band],
      ['plate-fg', band],
    ]);
  });

  it('draws a template that fits the spread with its own plates, composing nothing', async () => {
    const compose = vi.fn(async (url: string) => url);
    const shown = shownOf(null);
    const seen = await platesSeen(
      shown,
      createPlateCache(compose, () => {}),
    );
    expect(seen.at(-1)).toBe(shown.template);
    expect(compose).not.toHaveBeenCalled();
  });
});
