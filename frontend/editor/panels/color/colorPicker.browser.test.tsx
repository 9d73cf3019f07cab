// The picker reading a real canvas stage in WebKitGTK: the design palette and
// the eyedropper sample what the stage draws.
import Konva from 'konva';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../../../shared/translate';
import { testRoot } from '../../../shared/testRoot';
import { colorDragActive } from '../../../album/colorDrag';
import { ColorPopover } from './ColorPicker';
import { openStageSampler, setPickerStage, stageImageColors, type PickerStage } from './pickerStage';

const view = testRoot();
let holder: HTMLDivElement;
let stage: Konva.Stage;

// A 200 × 100 stage at (100, 50) on screen: red on its left 140 pixels, blue on the rest.
beforeEach(() => {
  holder = document.createElement('div');
  holder.style.cssText = 'position: fixed; left: 100px; top: 50px; width: 200px; height: 100px';
  document.body.append(holder);
  stage = new Konva.Stage({ container: holder, width: 200, height: 100 });
  const layer = new Konva.Layer();
  layer.add(new Konva.Rect({ x: 0, y: 0, width: 140, height: 100, fill: '#ff0000' }));
  layer.add(new Konva.Rect({ x: 140, y: 0, width: 60, height: 100, fill: '#0000ff' }));
  stage.add(layer);
  layer.draw();
});

afterEach(() => {
  setPickerStage(null);
  stage.destroy();
  holder.remove();
});

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const mouse = (el: Element, type: string, x: number, y: number, button = 0) =>
  act(
    async () =>
      void el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button })),
  );

describe('the picker stage', () => {
  it('finds the colours that dominate the stage, most first', () => {
    expect(stageImageColors(stage).slice(0, 2)).toEqual(['#ff0000', '#0000ff']);
    expect(stageImageColors(null)).toEqual([]);
  });

  it('samples screen points inside the stage only', () => {
    const sampler = openStageSampler(stage);
    expect(sampler.sample(110, 60)).toBe('#ff0000');
    expect(sampler.sample(299, 149)).toBe('#0000ff');
    expect(sampler.sample(99, 60)).toBeNull();
    expect(sampler.sample(300, 60)).toBeNull();
  });

  it('reads nothing from a stage that fails to draw', () => {
    const broken: PickerStage = {
      width: () => 200,
      container: () => holder,
      toCanvas: () => {
        throw new Error('tainted');
      },
    };
    expect(stageImageColors(broken)).toEqual([]);
    expect(openStageSampler(broken).sample(110, 60)).toBeNull();
  });
});

describe('the eyedropper', () => {
  async function openPicker(onChange: (c: string) => void) {
    setPickerStage(stage);
    await view.render(<ColorPopover at={{ x: 400, y: 200 }} value="#336699" onChange={onChange} onClose={() => {}} />);
  }

  it('offers the stage colours among the swatches', async () => {
    await openPicker(() => {});
    const titles = [...document.body.querySelectorAll<HTMLButtonElement>('.cin-swatch')].map((s) => s.title);
    // the album's white background first, then the stage's red and blue
    expect(titles.slice(0, 3)).toEqual(['#FFFFFF', '#FF0000', '#0000FF']);
  });

  it('previews while held, and picks the last sampled colour when released outside the page', async () => {
    const onChange = vi.fn();
    await openPicker(onChange);
    await act(async () => document.body.querySelector<HTMLButtonElement>('.cin-drop')!.click());
    const overlay = document.body.querySelector('.cin-eye')!;
    const chip = document.body.querySelector('.cin-chip')!;
    await mouse(overlay, 'mousemove', 20, 20);
    await act(frame);
    expect(chip.classList.contains('off')).toBe(true);
    expect(chip.textContent).toBe(translate('Outside the page'));
    await mouse(overlay, 'mousedown', 150, 100);
    expect(colorDragActive()).toBe(true);
    await mouse(overlay, 'mousemove', 270, 100);
    await act(frame);
    expect(chip.classList.contains('off')).toBe(false);
    expect(chip.textContent).toBe('#0000FF');
    await mouse(overlay, 'mouseup', 20, 20);
    expect(colorDragActive()).toBe(false);
    expect(onChange.mock.calls.at(-1)).toEqual(['#0000ff']);
    expect(onChange.mock.calls.flat()).toContain('#ff0000');
    expect(document.body.querySelector('.cin-eye')).toBeNull();
    expect(document.body.querySelector<HTMLInputElement>('.cin-hex')!.value).toBe('#0000ff');
  });

  it('picks the colour under the release point, and cancels when nothing was ever sampled', async () => {
    const onChange = vi.fn();
    await openPicker(onChange);
    await act(async () => document.body.querySelector<HTMLButtonElement>('.cin-drop')!.click());
    let overlay = document.body.querySelector('.cin-eye')!;
    await mouse(overlay, 'mousedown', 20, 20);
    await mouse(overlay, 'mouseup', 20, 20);
    // cancelled: the popover is back and commits the colour of its field
    expect(document.body.querySelector('.cin-eye')).toBeNull();
    expect(onChange.mock.calls).toEqual([['#336699']]);
    await act(async () => document.body.querySelector<HTMLButtonElement>('.cin-drop')!.click());
    overlay = document.body.querySelector('.cin-eye')!;
    await mouse(overlay, 'mousedown', 20, 20);
    await mouse(overlay, 'mouseup', 120, 60);
    expect(onChange.mock.calls.at(-1)).toEqual(['#ff0000']);
  });
});
