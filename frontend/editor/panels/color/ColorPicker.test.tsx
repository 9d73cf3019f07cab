// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAlbum } from '../../../album/store';
import { translate } from '../../../shared/translate';
import { testRoot } from '../../../shared/testRoot';
import { testSpread } from '../../../album/testSpreads';
import { colorDragActive, onColorDragEnd } from '../../../album/colorDrag';
import { ColorButton, ColorPopover } from './ColorPicker';

const view = testRoot();
const { render } = view;
const initial = useAlbum.getState();

afterEach(() => {
  useAlbum.setState(initial, true);
  vi.useRealTimers();
});
const $ = <T extends Element = HTMLElement>(selector: string) => document.body.querySelector(selector) as T | null;

// Types into a React-controlled input.
function type(input: HTMLInputElement, text: string) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

// A control 200 × 100 at (10, 20) on screen.
function placed(el: HTMLElement) {
  el.getBoundingClientRect = () => ({
    left: 10,
    top: 20,
    right: 210,
    bottom: 120,
    width: 200,
    height: 100,
    x: 10,
    y: 20,
    toJSON: () => ({}),
  });
  return el;
}
const pointer = (el: Element, kind: string, x: number, y: number) =>
  act(
    () => void el.dispatchEvent(new MouseEvent(`pointer${kind}`, { bubbles: true, clientX: x, clientY: y, button: 0 })),
  );

describe('ColorButton', () => {
  it('shows the colour, opens the popover on a click and closes it on the next', async () => {
    await render(<ColorButton value="#336699" onChange={() => {}} />);
    const button = view.container.querySelector('button')!;
    expect(button.className).toBe('swatch cin-btn');
    expect(button.title).toBe(translate('Color'));
    expect((button.querySelector('.cin-fill') as HTMLElement).style.background).toBe('rgb(51, 102, 153)');
    await act(async () => button.click());
    expect($('.cin-pop')).not.toBeNull();
    expect($('.cin-pop')!.parentElement).toBe(document.body);
    await act(async () => button.click());
    expect($('.cin-pop')).toBeNull();
  });

  it('calls the latest onChange the parent gave', async () => {
    const first = vi.fn();
    const second = vi.fn();
    await render(<ColorButton value="#336699" onChange={first} className="mine" title="Border" />);
    expect(view.container.querySelector('button')!.className).toBe('mine cin-btn');
    await act(async () => view.container.querySelector('button')!.click());
    await render(<ColorButton value="#336699" onChange={second} className="mine" title="Border" />);
    await act(async () => type($<HTMLInputElement>('.cin-hex')!, '00ff00'));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith('#00ff00');
  });
});

describe('ColorPopover', () => {
  const open = (value: string, onChange = vi.fn(), onClose = vi.fn()) =>
    render(<ColorPopover at={{ x: 5000, y: -20 }} value={value} onChange={onChange} onClose={onClose} />);

  it('stays inside the window', async () => {
    await open('#336699');
    const pop = $('.cin-pop')!;
    expect(pop.style.left).toBe(`${window.innerWidth - 244 - 8}px`);
    expect(pop.style.top).toBe('8px');
  });

  it.each([
    ['AABBCC', '#aabbcc', 'AABBCC'],
    ['  #a1B2c3 ', '#a1b2c3', '#a1B2c3'],
    ['ABCDE', undefined, 'ABCDE'],
  ])('reads %j typed in the hex field', async (typed, colour, shown) => {
    const onChange = vi.fn();
    await open('#336699', onChange);
    const field = $<HTMLInputElement>('.cin-hex')!;
    await act(async () => type(field, typed));
    expect(field.value).toBe(shown);
    expect(onChange.mock.calls).toEqual(colour ? [[colour]] : []);
  });

  it('offers the design colours once, near twins left out, and marks the current one', async () => {
    useAlbum.setState({
      spreads: [testSpread('a', { addedTexts: [{ color: '#FEFEFE' } as never, { color: '#ff0000' } as never] })],
      currentIndex: 0,
      bgColor: '#ffffff',
    });
    const onChange = vi.fn();
    await open('#FF0000', onChange);
    const swatches = [...document.body.querySelectorAll<HTMLButtonElement>('.cin-swatch')];
    // the album's white background lies one step from #fefefe
    expect(swatches.map((s) => s.title)).toEqual(['#FEFEFE', '#FF0000']);
    expect(swatches.map((s) => s.classList.contains('on'))).toEqual([false, true]);
    expect($('.cin-title')!.textContent).toBe(translate('Colours in this design'));
    await act(async () => swatches[0].click());
    expect(onChange.mock.calls).toEqual([['#fefefe']]);
  });

  it('closes on a press of the backdrop, not of the popover', async () => {
    const onClose = vi.fn();
    await open('#336699', vi.fn(), onClose);
    await act(async () => void $('.cin-pop')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => void $('.cin-backdrop')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('sends a hue drag at most once per frame, then the exact release colour, as one gesture', async () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    const ended = vi.fn();
    const off = onColorDragEnd(ended);
    await open('#ff0000', onChange);
    const hue = placed($('.cin-hue')!);
    await pointer(hue, 'down', 10 + 200 / 3, 30);
    expect(colorDragActive()).toBe(true);
    await pointer(hue, 'move', 10 + 100, 30);
    await pointer(hue, 'move', 10 + 200 * (2 / 3), 30);
    expect(onChange).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(20));
    // one call for the frame, with the latest point: hue 240
    expect(onChange.mock.calls).toEqual([['#0000ff']]);
    await pointer(hue, 'move', 10 + 200 * (5 / 6), 30);
    await pointer(hue, 'up', 10 + 100, 30);
    expect(onChange.mock.calls).toEqual([['#0000ff'], ['#00ffff']]);
    await act(async () => void vi.advanceTimersByTime(20));
    expect(onChange).toHaveBeenCalledTimes(2);
    expect(colorDragActive()).toBe(false);
    expect(ended).toHaveBeenCalledOnce();
    off();
  });

  it('keeps hue and saturation when dragged to black, and drops them when black is chosen', async () => {
    let value = '#336699';
    const onChange = vi.fn((c: string) => (value = c));
    const rerender = () =>
      render(<ColorPopover at={{ x: 0, y: 0 }} value={value} onChange={onChange} onClose={() => {}} />);
    await rerender();
    const knob = () => $('.cin-sv .cin-knob') as HTMLElement;
    expect(parseFloat(knob().style.left)).toBeCloseTo(66.67, 1);
    const square = placed($('.cin-sv')!);
    await pointer(square, 'down', 10 + 100, 20 + 100);
    await pointer(square, 'up', 10 + 100, 20 + 100);
    expect(value).toBe('#000000');
    await rerender();
    expect(knob().style.left).toBe('50%');
    await act(async () => type($<HTMLInputElement>('.cin-hex')!, '000000'));
    expect(knob().style.left).toBe('0%');
  });

  it('follows a new value from outside in the field', async () => {
    await open('#336699');
    await open('#00ff00');
    expect($<HTMLInputElement>('.cin-hex')!.value).toBe('#00ff00');
  });

  it('without a stage, the eyedropper samples nothing and cancels back to the popover with the field colour', async () => {
    const onChange = vi.fn();
    await open('#336699', onChange);
    await act(async () => $<HTMLButtonElement>('.cin-drop')!.click());
    const overlay = $('.cin-eye')!;
    expect($('.cin-pop')).toBeNull();
    expect($('.cin-hint')!.textContent).toBe(
      translate('Hold and drag over the page to sample · release to pick · Esc to cancel'),
    );
    await act(
      async () =>
        void overlay.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, clientX: 5, clientY: 5 })),
    );
    expect(colorDragActive()).toBe(true);
    await act(
      async () =>
        void overlay.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0, clientX: 5, clientY: 5 })),
    );
    expect(colorDragActive()).toBe(false);
    expect($('.cin-eye')).toBeNull();
    expect($('.cin-pop')).not.toBeNull();
    expect(onChange.mock.calls).toEqual([['#336699']]);
  });

  it('takes Escape before anything else sees it, ending a press in progress', async () => {
    await open('#336699');
    await act(async () => $<HTMLButtonElement>('.cin-drop')!.click());
    const elsewhere = vi.fn();
    window.addEventListener('keydown', elsewhere);
    try {
      await act(
        async () => void $('.cin-eye')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })),
      );
      expect(colorDragActive()).toBe(true);
      await act(
        async () => void document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
      );
      expect(elsewhere).not.toHaveBeenCalled();
      expect(colorDragActive()).toBe(false);
      expect($('.cin-eye')).toBeNull();
    } finally {
      window.removeEventListener('keydown', elsewhere);
    }
  });
});
