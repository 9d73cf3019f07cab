// Texts and elements in the workspace, in WebKitGTK: a double click opens the
// inline editor over the text and leaving it commits by the editor's rules; a
// drag writes the text's new place once; the selected text gets handles by
// its kind; a missing font is told once.
import Konva from 'konva';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AddedText, LayerLock, Spread } from '../../album/model';
import { useTypos } from '../../library/libraryItems';
import { setAlbumNotifier } from '../../album/notices';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { installMemoryHost } from '../../host/memory';
import { SpreadWorkspace } from './SpreadWorkspace';
import { testRoot } from '../../shared/testRoot';
import { EDIT_TAB_EVENT, EDIT_TEXT_EVENT } from '../../shared/events';
import { useFonts } from '../../shared/fontStore';

const view = testRoot();
let area: HTMLDivElement | null = null;
afterEach(() => {
  area?.remove();
  setAlbumNotifier(() => {});
});

const text = (id: string, over: Partial<AddedText> = {}): AddedText => ({
  id,
  content: 'Hello',
  font: '',
  color: '#222222',
  sizeFrac: 0.1,
  align: 'left',
  valign: 'top',
  tracking: 0,
  lineHeight: 1.12,
  caps: 'none',
  opacity: 1,
  boxW: 0.3,
  rotDeg: 0,
  scaleX: 1,
  scaleY: 1,
  x: 0.3,
  y: 0.3,
  ...over,
});

const frames = (n: number) =>
  act(async () => {
    for (let i = 0; i < n; i++) await new Promise<void>((r) => requestAnimationFrame(() => r()));
  });

async function show(texts: AddedText[], over: Partial<Spread> = {}) {
  installMemoryHost();
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [
      testSpread('a', { templateId: 'gone', addedTexts: texts, ...over }),
      testSpread('b', { templateId: 'gone' }),
    ],
    // In the layout mode already, so selecting a text does not move the stage under the pointer.
    spreadSelected: true,
  });
  area = document.createElement('div');
  area.style.cssText = 'position: relative; width: 856px; height: 596px';
  document.body.append(area);
  await view.render(<SpreadWorkspace />);
  area.append(view.container);
  view.container.style.cssText = 'position: absolute; inset: 0';
  // The stage settles into the area (its size the same over several frames),
  // and the first text answers the pointer where it is drawn.
  let last = '';
  let same = 0;
  await vi.waitFor(
    async () => {
      await frames(1);
      const now = JSON.stringify(stage().size());
      same = now === last ? same + 1 : 0;
      last = now;
      expect(same).toBeGreaterThanOrEqual(5);
      expect(stage().getIntersection(onText(texts[0]))).not.toBeNull();
    },
    { timeout: 20_000, interval: 10 },
  );
}

const stage = () => Konva.stages[Konva.stages.length - 1];
const spreadA = () => useAlbum.getState().spreads[0];
// A point on the first line of a text, in stage pixels.
function onText(t: AddedText) {
  const { width: W, height: H } = stage().size();
  return { x: t.x * W + 10, y: t.y * H + t.sizeFrac * H * 0.5 };
}

function mouse(type: string, p: { x: number; y: number }, on: EventTarget = stage().content) {
  const rect = stage().container().getBoundingClientRect();
  const init = { bubbles: true, cancelable: true, clientX: rect.left + p.x, clientY: rect.top + p.y, button: 0 };
  return act(async () => void on.dispatchEvent(new MouseEvent(type, init)));
}
async function click(p: { x: number; y: number }) {
  await mouse('mousedown', p);
  await mouse('mouseup', p);
}
async function doubleClick(t: AddedText) {
  // A fresh gesture: no click before it may pair with its first click; and
  // its two clicks pair however slowly a loaded machine runs them.
  const window = Konva.dblClickWindow;
  await act(() => new Promise<void>((r) => setTimeout(r, window + 50)));
  Konva.dblClickWindow = 60_000;
  try {
    await click(onText(t));
    await click(onText(t));
  } finally {
    Konva.dblClickWindow = window;
  }
}
const area_ = () => document.querySelector<HTMLTextAreaElement>('textarea.inline-text');
async function type(value: string) {
  const el = area_()!;
  // React listens for the input event of a value set through the element's own setter.
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(el, value);
  await act(async () => void el.dispatchEvent(new Event('input', { bubbles: true })));
}
const key = (k: string, init: KeyboardEventInit = {}) =>
  act(async () => void area_()!.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, ...init })));
const blur = () => act(async () => area_()!.blur());

describe('the inline text editor in the workspace', () => {
  it('opens over a double-clicked text, focused with the whole text selected, and writes the typed text when left', async () => {
    const t = text('t1');
    await show([t]);
    await doubleClick(t);
    const el = area_();
    expect(el).not.toBeNull();
    expect(document.activeElement).toBe(el);
    expect([el!.selectionStart, el!.selectionEnd]).toEqual([0, 5]);
    expect(el!.value).toBe('Hello');
    // It lies over the text, at the text's size.
    const host = document.querySelector('.stage-host')!.getBoundingClientRect();
    const box = el!.getBoundingClientRect();
    const { width: W, height: H } = stage().size();
    expect(box.left - host.left).toBeCloseTo(t.x * W, 0);
    expect(box.top - host.top).toBeCloseTo(t.y * H, 0);
    expect(parseFloat(el!.style.fontSize)).toBeCloseTo(t.sizeFrac * H, 3);
    await type('Good morning');
    expect(spreadA().addedTexts[0].content).toBe('Hello');
    await blur();
    expect(area_()).toBeNull();
    expect(spreadA().addedTexts[0].content).toBe('Good morning');
  });

  it('commits on Escape and on Ctrl+Enter, keeping the text selected; a plain Enter stays in the text', async () => {
    const t = text('t1');
    await show([t]);
    await doubleClick(t);
    await key('Enter');
    expect(area_()).not.toBeNull();
    await type('Bye');
    await key('Escape');
    expect(area_()).toBeNull();
    expect(spreadA().addedTexts[0].content).toBe('Bye');
    expect(useAlbum.getState().selectedText).toEqual({ kind: 'added', id: 't1' });
    await doubleClick(t);
    await type('Again');
    await key('Enter', { ctrlKey: true });
    expect(area_()).toBeNull();
    expect(spreadA().addedTexts[0].content).toBe('Again');
  });

  it('deletes a text left empty, and writes nothing when left unchanged', async () => {
    const t = text('t1');
    await show([t, text('t2', { y: 0.7 })]);
    await doubleClick(t);
    const before = useAlbum.getState().spreads;
    await blur();
    expect(useAlbum.getState().spreads).toBe(before);
    await doubleClick(t);
    await type('  \n ');
    await blur();
    expect(spreadA().addedTexts.map((a) => a.id)).toEqual(['t2']);
  });

  it('commits to its own spread when another spread is shown mid-edit, and closes', async () => {
    const t = text('t1');
    await show([t]);
    await doubleClick(t);
    await type('Kept on A');
    await act(async () => useAlbum.getState().setCurrent(1));
    expect(area_()).toBeNull();
    expect(spreadA().addedTexts[0].content).toBe('Kept on A');
    expect(useAlbum.getState().currentIndex).toBe(1);
  });

  it('opens by itself for a text the page asks to edit', async () => {
    await show([text('t1')]);
    await act(async () => void window.dispatchEvent(new CustomEvent(EDIT_TEXT_EVENT, { detail: 't1' })));
    expect(area_()?.value).toBe('Hello');
  });
});

describe('texts on the canvas', () => {
  it('writes a dragged text once, at its new place', async () => {
    const t = text('t1');
    await show([t]);
    const writes: number[] = [];
    const stop = useAlbum.subscribe(
      (s, prev) => s.spreads !== prev.spreads && writes.push(s.spreads[0].addedTexts[0].x),
    );
    const from = onText(t);
    await mouse('mousedown', from);
    for (let i = 1; i <= 6; i++) await mouse('mousemove', { x: from.x + 7 * i, y: from.y + 3 * i }, window);
    await mouse('mouseup', { x: from.x + 42, y: from.y + 18 }, window);
    stop();
    expect(writes).toHaveLength(1);
    const { width: W } = stage().size();
    // Snapping may pull it a few pixels.
    expect(Math.abs((writes[0] - t.x) * W - 42)).toBeLessThan(8);
    expect(useAlbum.getState().selectedText).toEqual({ kind: 'added', id: 't1' });
  });

  it('gives the selected text handles by its kind: corners and sides, the ratio kept', async () => {
    const t = text('t1');
    await show([t]);
    await click(onText(t));
    const tr = stage().find<Konva.Transformer>('Transformer')[0];
    expect(tr?.nodes()).toHaveLength(1);
    expect(new Set(tr.enabledAnchors())).toEqual(
      new Set(['top-left', 'top-right', 'bottom-left', 'bottom-right', 'middle-left', 'middle-right']),
    );
    expect(tr.keepRatio()).toBe(true);
    // One outline only: the handles' own, no second selection box under it.
    expect(
      stage()
        .find('Rect')
        .filter((r) => r.getAttr('stroke') === '#6e76ff' && r.getParent()?.getClassName() !== 'Transformer'),
    ).toEqual([]);
  });

  it('folds a uniform corner scale of 2 into the size, and draws the text at scale 1 from then on', async () => {
    const t = text('t1');
    await show([t]);
    await click(onText(t));
    const node = stage().find<Konva.Transformer>('Transformer')[0].nodes()[0];
    // What the handles leave on the node when a corner drag ends.
    await act(async () => {
      node.scale({ x: 2, y: 2 });
      node.fire('transformend', { target: node });
    });
    const a = spreadA().addedTexts[0];
    expect(a.sizeFrac).toBeCloseTo(0.2, 9);
    expect(a.boxW).toBeCloseTo(0.6, 9);
    expect([a.scaleX, a.scaleY]).toEqual([1, 1]);
    expect([node.scaleX(), node.scaleY()]).toEqual([1, 1]);
  });

  it('re-wraps a text live while a side handle narrows it, and keeps the dragged width at scale 1', async () => {
    // Not wrapping, so the drawn box is narrower than the nominal one.
    const t = text('t1', { content: 'Hello there world', boxW: 0.9 });
    await show([t]);
    await click(onText(t));
    const tr = stage().find<Konva.Transformer>('Transformer')[0];
    const lineCount = () =>
      Math.max(...(tr.nodes()[0] as Konva.Group).find<Konva.Text>('Text').map((n) => n.textArr.length));
    const before = lineCount();
    const drawnW = tr.width();
    const { width: W } = stage().size();
    expect(drawnW).toBeLessThan(0.8 * W);
    const from = tr.findOne('.middle-right')!.getAbsolutePosition();
    // The handles answer the pointer once a frame has drawn them into the hit canvas.
    await vi.waitFor(
      async () => {
        await frames(1);
        expect(stage().getIntersection(from)?.name()).toContain('middle-right');
      },
      { timeout: 20_000, interval: 10 },
    );
    const dx = -0.4 * drawnW;
    await mouse('mousedown', from);
    for (let i = 1; i <= 5; i++) await mouse('mousemove', { x: from.x + (dx * i) / 5, y: from.y }, window);
    expect(lineCount()).toBeGreaterThan(before);
    expect(tr.nodes()[0].scaleX()).toBe(1);
    await mouse('mouseup', { x: from.x + dx, y: from.y }, window);
    const a = spreadA().addedTexts[0];
    // Snapping may pull the edge a few pixels.
    expect(Math.abs(a.boxW! * W - (drawnW + dx))).toBeLessThan(8);
    expect([a.scaleX, a.scaleY, a.wrap]).toEqual([1, 1, true]);
    expect(tr.nodes()[0].scaleX()).toBe(1);
  });

  it('tells a missing font once, however many texts use it', async () => {
    const notices: string[] = [];
    setAlbumNotifier((n) => notices.push(n));
    const family = 'Nowhere Installed Sans 7';
    await show([text('t1', { font: family }), text('t2', { font: family, y: 0.7 })]);
    // A font is missing only once the album's fonts have been loaded for measuring, as at start-up.
    act(() => useFonts.getState().markMeasured());
    await vi.waitFor(() => expect(notices.length).toBeGreaterThan(0));
    expect(notices.filter((n) => n.includes(family))).toHaveLength(1);
  });
});

describe('typos on the canvas', () => {
  it('opens the properties of a double-clicked typo, its content locked or not', async () => {
    const typo = { id: 'kho/typo-1', ratioWH: 2, texts: [{ x: 0, y: 0, w: 1, h: 1, content: 'Love', font: '' }] };
    useTypos.setState({ typos: [{ category: '', preview: '', ...typo } as never] });
    const ref = { id: 'deco', typoId: typo.id, x: 0.1, y: 0.1, w: 0.2, color: null };
    for (const locks of [{}, { ydeco: { content: true } }] as Record<string, LayerLock>[]) {
      await show([text('t1')], { typos: [ref], locks });
      const tabs: string[] = [];
      const listen = (e: Event) => tabs.push((e as CustomEvent<string>).detail);
      window.addEventListener(EDIT_TAB_EVENT, listen);
      try {
        const { width: W, height: H } = stage().size();
        const middle = { x: (ref.x + ref.w / 2) * W, y: ref.y * H + (ref.w * W) / typo.ratioWH / 2 };
        const window_ = Konva.dblClickWindow;
        Konva.dblClickWindow = 60_000;
        try {
          await click(middle);
          await click(middle);
        } finally {
          Konva.dblClickWindow = window_;
        }
        expect(tabs).toContain('layout');
      } finally {
        window.removeEventListener(EDIT_TAB_EVENT, listen);
        area?.remove();
      }
    }
  });
});
