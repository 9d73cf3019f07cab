// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installAltTracking, isAltHeld } from './altKey';
import { lockFlagsOf } from '../nodes/layerContexts';
import { guidePusher, onGuides, onMeasure, useSnapGuides } from './snapGuides';
import { styleRotateAnchor } from '../nodes/handleStyle';

describe('the Alt flag', () => {
  // The module installs itself on the page's window; a second window of our own shows the rules.
  const uninstall: (() => void)[] = [];
  afterEach(() => uninstall.splice(0).forEach((fn) => fn()));

  it('follows the Alt key, every pointer move and the loss of focus', () => {
    const fire = (event: Event) => window.dispatchEvent(event);
    fire(new KeyboardEvent('keydown', { key: 'Alt' }));
    expect(isAltHeld()).toBe(true);
    fire(new KeyboardEvent('keyup', { key: 'Alt' }));
    expect(isAltHeld()).toBe(false);
    fire(new MouseEvent('mousemove', { altKey: true }));
    expect(isAltHeld()).toBe(true);
    // A release in another window never arrives: losing the focus clears it.
    fire(new Event('blur'));
    expect(isAltHeld()).toBe(false);
    fire(new KeyboardEvent('keydown', { key: 'Alt' }));
    fire(new MouseEvent('mousemove', { altKey: false }));
    expect(isAltHeld()).toBe(false);
  });

  it('is installed once', () => {
    expect(installAltTracking(window)).toBeTypeOf('function');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Alt' }));
    expect(isAltHeld()).toBe(true);
    window.dispatchEvent(new KeyboardEvent('keyup', { key: 'Alt' }));
  });
});

describe('layer locks as node flags', () => {
  it.each([
    [undefined, undefined],
    [{ all: true }, { pos: true, content: true }],
    [
      { position: true, content: true },
      { pos: true, content: true },
    ],
    [{ position: true }, { pos: true, content: false }],
    [{ content: true }, { pos: false, content: true }],
  ] as const)('%j gives %j', (lock, flags) => {
    expect(lockFlagsOf(lock)).toEqual(flags);
  });
});

describe('the guide pusher', () => {
  afterEach(() => vi.useRealTimers());

  it('sends the latest guides and box once per frame, and clears at once', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
    const pusher = guidePusher(onGuides, onMeasure);
    const box = { x: 1, y: 2, w: 3, h: 4 };
    pusher.push({ v: [{ p: 5, page: true }], h: [] }, box, 's0');
    pusher.push({ v: [{ p: 6 }], h: [] }, box, 's0');
    expect(useSnapGuides.getState().guides).toBeNull();
    vi.advanceTimersByTime(20);
    expect(useSnapGuides.getState()).toEqual({ guides: { v: [{ p: 6 }], h: [] }, rect: box, key: 's0' });
    // No targets used: no guides, the box is still measured.
    pusher.push({ v: [], h: [] }, box, 's0');
    vi.advanceTimersByTime(20);
    expect(useSnapGuides.getState().guides).toBeNull();
    pusher.push({ v: [{ p: 7 }], h: [] }, box, 's0');
    pusher.clear();
    vi.advanceTimersByTime(20);
    expect(useSnapGuides.getState()).toEqual({ guides: null, rect: null, key: null });
  });
});

describe('the rotation handle', () => {
  it('styles only the anchor named "rotater"', () => {
    const anchor = (name: string) => {
      const attrs: Record<string, unknown> = {};
      return {
        attrs,
        name: () => name,
        setAttrs: (a: Record<string, unknown>) => Object.assign(attrs, a),
        fillPatternImage: (img: unknown) => (attrs.pattern = img),
        fillPatternRepeat: (r: string) => (attrs.repeat = r),
        fillPatternScale: (s: unknown) => (attrs.scale = s),
        getLayer: () => null,
      };
    };
    const rotater = anchor('rotater _anchor');
    const corner = anchor('top-left _anchor');
    styleRotateAnchor(rotater as never);
    styleRotateAnchor(corner as never);
    expect(rotater.attrs).toMatchObject({
      width: 22,
      height: 22,
      offsetX: 11,
      offsetY: 11,
      cornerRadius: 11,
      strokeEnabled: false,
    });
    // The icon itself is given once its pixels are made (handleStyle.browser.test.ts).
    expect(corner.attrs).toEqual({});
  });
});
