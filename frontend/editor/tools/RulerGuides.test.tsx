// @vitest-environment jsdom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { RulerGuides } from './RulerGuides';
import type { RulerGuideLists } from '../rules/rulerMath';
import { testRoot } from '../../shared/testRoot';

const view = testRoot();
const $ = (selector: string) => view.container.querySelector(selector) as HTMLElement;
const $$ = (selector: string) => [...view.container.querySelectorAll(selector)].map((el) => el.textContent);

// The stage 400 × 200 sits 30 px right of and 18 px below the overlay's corner.
async function show(guides: RulerGuideLists, onChange = vi.fn()) {
  await view.render(
    <RulerGuides stageW={400} stageH={200} offsetX={30} offsetY={18} guides={guides} onChange={onChange} />,
  );
  return onChange;
}

const pointer = (target: EventTarget, type: string, x: number, y: number) =>
  act(
    async () => void target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 })),
  );

describe('rulers', () => {
  it('numbers the centimetres that fit, 40 px each when the scale is unknown', async () => {
    await show({ v: [], h: [] });
    expect($$('.sa-ruler.top .sa-ruler-num')).toEqual(['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '10']);
    expect($$('.sa-ruler.left .sa-ruler-num')).toEqual(['0', '1', '2', '3', '4', '5']);
    // 0 cm on the stage's left edge: 30 px into the overlay, 12 px into the ruler that starts at 18 px.
    expect($('.sa-ruler.top .sa-ruler-num').style.left).toBe('14px');
  });

  it('pulls a horizontal guide down out of the top ruler', async () => {
    const onChange = await show({ v: [0.2], h: [] });
    await pointer($('.sa-ruler.top'), 'pointerdown', 100, 5);
    await pointer(window, 'pointermove', 100, 60);
    expect($('.sa-guide-live').style.top).toBe('60px');
    await pointer(window, 'pointerup', 100, 118);
    expect(onChange).toHaveBeenCalledWith({ v: [0.2], h: [0.5] });
  });

  it('drops a new guide released over its ruler', async () => {
    const onChange = await show({ v: [], h: [] });
    await pointer($('.sa-ruler.left'), 'pointerdown', 5, 100);
    await pointer(window, 'pointerup', 10, 100);
    expect(onChange).toHaveBeenCalledWith({ v: [], h: [] });
  });

  it('moves a guide, and removes it on a right click', async () => {
    const onChange = await show({ v: [0.25, 0.5], h: [] });
    await pointer(view.container.querySelectorAll('.sa-guide.v')[1], 'pointerdown', 230, 50);
    await pointer(window, 'pointerup', 330, 50);
    expect(onChange).toHaveBeenLastCalledWith({ v: [0.25, 0.75], h: [] });
    await act(async () => void $('.sa-guide.v').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true })));
    expect(onChange).toHaveBeenLastCalledWith({ v: [0.5], h: [] });
  });
});
