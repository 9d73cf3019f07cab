// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAlbum } from '../../../album/store';
import { installMemoryHost } from '../../../host/memory';
import { translate } from '../../../shared/translate';
import { testRoot } from '../../../shared/testRoot';
import { AlbumSizeSettings } from './AlbumWidgets';

const view = testRoot();
const initial = useAlbum.getState();
let resized: string[];
let asked: string[];
let alerts: string[];
beforeEach(() => {
  installMemoryHost();
  resized = [];
  asked = [];
  alerts = [];
  useAlbum.setState({ size: '25x35', resizeKeepDesign: (id: string) => void resized.push(id) });
  vi.spyOn(window, 'confirm').mockImplementation((text) => (asked.push(String(text)), true));
  vi.spyOn(window, 'alert').mockImplementation((text) => void alerts.push(String(text)));
});
afterEach(() => {
  useAlbum.setState(initial, true);
  vi.restoreAllMocks();
});

const $ = <T extends Element = HTMLElement>(selector: string) => document.body.querySelector(selector) as T | null;

// Types into a React-controlled field without leaving it, as a user who goes straight to Apply.
async function type(el: HTMLInputElement, text: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('the custom album size', () => {
  const outside = translate('One-page size must be {lo}–{hi} cm.', { lo: 5, hi: 60 });
  it.each([
    ['4.96', '30', '5x30'],
    ['60.04', '30', '60x30'],
    ['27.5', '30', '27.5x30'],
    ['30,25', '20', '30.3x20'],
    ['4.94', '30', null],
    ['25', '60.05', null],
    ['abc', '30', null],
    ['', '30', null],
  ])('applies %s × %s cm as %s', async (w, h, id) => {
    await view.render(<AlbumSizeSettings />);
    const select = $<HTMLSelectElement>('[data-testid="album-size"]')!;
    await act(async () => {
      select.value = '__custom';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await type($<HTMLInputElement>('[data-testid="custom-w"]')!, w);
    await type($<HTMLInputElement>('[data-testid="custom-h"]')!, h);
    const apply = [...document.querySelectorAll('button')].find((b) => b.textContent === translate('Apply'))!;
    await act(async () => void apply.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    if (id === null) {
      expect(alerts).toEqual([outside]);
      expect(asked).toEqual([]);
      expect(resized).toEqual([]);
      return;
    }
    const [cw, ch] = id.split('x');
    expect(alerts).toEqual([]);
    expect(asked).toHaveLength(1);
    expect(asked[0].split('\n')[0]).toBe(
      translate('Change size to {label}?', { label: translate('{w}×{h} cm (custom)', { w: cw, h: ch }) }),
    );
    expect(resized).toEqual([id]);
  });
});
