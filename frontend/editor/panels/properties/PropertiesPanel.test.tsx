// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { AddedText, Spread } from '../../../album/model';
import type { ImageMeta } from '../../../shared/records';
import { useAlbum } from '../../../album/store';
import { testSpread } from '../../../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../../../host/memory';
import { useFonts } from '../../../shared/fontStore';
import { translate } from '../../../shared/translate';
import { CollapsibleGroup } from '../controls/panelControls';
import { LockNote } from './PropertiesPanel';
import { TextToolbar, type TextValues } from '../text/TextToolbar';
import { FontPicker } from '../text/FontPicker';
import { useTextSelection } from '../../text/textHelpers';
import { testRoot } from '../../../shared/testRoot';

const view = testRoot();
const initial = useAlbum.getState();
let host: MemoryHost;
beforeEach(() => {
  host = installMemoryHost();
});
afterEach(() => {
  useAlbum.setState(initial, true);
  useFonts.setState({ index: [], fonts: [] });
  useTextSelection.getState().clear();
  localStorage.clear();
});

const $ = <T extends Element = HTMLElement>(selector: string) => document.body.querySelector(selector) as T | null;
const $$ = (selector: string) => [...document.body.querySelectorAll<HTMLElement>(selector)];

// Types into a React-controlled field, as a user does: the whole text at once.
async function type(el: HTMLInputElement | HTMLTextAreaElement, text: string) {
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const leave = (el: HTMLElement) =>
  act(async () => void el.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
const click = (el: Element) => act(async () => void el.dispatchEvent(new MouseEvent('click', { bubbles: true })));
const byTitle = (title: string) => $(`[title="${translate(title)}"]`)!;
const currentSpread = () => useAlbum.getState().spreads[0];

const PHOTO: ImageMeta = {
  id: 'img_1',
  path: '/p/1.jpg',
  name: '1.jpg',
  width: 6000,
  height: 4000,
  ratio: 1.5,
  capturedAt: '',
  thumb: '',
  isBw: false,
};

// A 30 × 30 album: a spread of 60 × 30 cm with one extra frame holding a photo.
function album(spread: Partial<Spread>, selection: Partial<ReturnType<typeof useAlbum.getState>> = {}) {
  useAlbum.setState({
    size: '30x30',
    spreads: [
      testSpread('sp', { slotRects: { 0: { x: 0.1, y: 0.2, w: 0.5, h: 0.5 } }, imageIds: ['img_1'], ...spread }),
    ],
    currentIndex: 0,
    images: [PHOTO],
    ...selection,
  });
}

describe('the background block', () => {
  it('sits in the layout section and in the frame section of the layout mode', async () => {
    album({}, {});
    await view.render(<LockNote />);
    expect($('[data-section="layout"] [data-testid="background-panel"]')).not.toBeNull();
    album({}, { selectedSlot: 0, spreadSelected: true });
    await view.render(<LockNote />);
    expect($('[data-section="frame"]')).not.toBeNull();
    // Its group starts closed; opened, it holds the background block.
    const group = $$('[data-section="frame"] .cg-head').find((b) =>
      b.querySelector('.cg-title')?.textContent?.startsWith(translate('Layout')),
    );
    await click(group!);
    expect($('[data-section="frame"] [data-testid="background-panel"]')).not.toBeNull();
  });
});

describe('the frame section', () => {
  it('shows the frame in centimetres on the spread and stores a typed width', async () => {
    album({}, { selectedSlot: 0, spreadSelected: true });
    await view.render(<LockNote />);
    const field = (f: string) => $<HTMLInputElement>(`[data-testid="frame-${f}"]`)!;
    expect(['x', 'y', 'w', 'h'].map((f) => field(f).value)).toEqual(['6', '6', '30', '15']);
    await type(field('w'), '12.5');
    await leave(field('w'));
    expect(currentSpread().slotRects![0].w).toBeCloseTo(12.5 / 60, 6);
    expect(field('w').value).toBe('12.5');
  });

  it.each(['', 'abc', '-4', '0', '61'])('keeps the last width for %j and shows it again', async (entry) => {
    album({}, { selectedSlot: 0, spreadSelected: true });
    await view.render(<LockNote />);
    const w = $<HTMLInputElement>('[data-testid="frame-w"]')!;
    const before = currentSpread();
    await type(w, entry);
    await leave(w);
    expect(currentSpread()).toBe(before);
    expect(w.value).toBe('30');
  });

  it('moves the frame through the padding: x in centimetres from the spread edge', async () => {
    album({ padding: 0.05 }, { selectedSlot: 0, spreadSelected: true });
    await view.render(<LockNote />);
    const x = $<HTMLInputElement>('[data-testid="frame-x"]')!;
    // 1.5 cm of padding plus 0.1 of the 57 cm inner width
    expect(x.value).toBe('7.2');
    await type(x, '10');
    await leave(x);
    expect(currentSpread().slotRects![0].x).toBeCloseTo(8.5 / 57, 6);
    expect(currentSpread().slotRects![0].w).toBe(0.5);
  });

  it('shows the printed size and the resolution of the photo', async () => {
    album({ margin: 0.02 }, { selectedSlot: 0 });
    await view.render(<LockNote />);
    // 0.5 × 60 cm less the 0.6 cm gap, 0.5 × 30 cm less the gap
    expect($('[data-testid="frame-size-cm"]')!.textContent).toBe('29.4 × 14.4 cm');
    // cover: the 6000 px width over 29.4 cm decides
    expect($('[data-testid="frame-ppi"]')!.textContent).toBe(String(Math.round(6000 / (29.4 / 2.54))));
  });

  it('shows no resolution for a photo without a size', async () => {
    album({}, { selectedSlot: 0, images: [{ ...PHOTO, width: 0 }] });
    await view.render(<LockNote />);
    expect($('[data-testid="frame-ppi"]')).toBeNull();
    expect($('[data-testid="frame-size-cm"]')).not.toBeNull();
  });
});

describe('the group and lock', () => {
  const three = {
    slotRects: {
      0: { x: 0, y: 0, w: 0.2, h: 0.2 },
      1: { x: 0.3, y: 0, w: 0.2, h: 0.2 },
      2: { x: 0.6, y: 0, w: 0.2, h: 0.2 },
    },
  };
  it.each([
    [['s0', 's1'], true],
    [['s0', 's1', 's2'], false],
  ])('with %j the distribute buttons are disabled: %s', async (keys, disabled) => {
    album(three, { multiSel: keys });
    await view.render(<LockNote />);
    expect((byTitle('Equal HORIZONTAL spacing between items (keep the outermost)') as HTMLButtonElement).disabled).toBe(
      disabled,
    );
  });

  it('shows a content lock, disables the panel, and unlocks all three kinds', async () => {
    album({ locks: { s0: { content: true, position: true, all: true } } }, { selectedSlot: 0 });
    await view.render(<LockNote />);
    expect($('.lock-note')!.textContent).toContain(translate('This layer is fully locked.'));
    expect($<HTMLFieldSetElement>('fieldset')!.disabled).toBe(true);
    await click([...$$('.lock-note button')][0]);
    expect(currentSpread().locks?.s0).toBeUndefined();
    expect($<HTMLFieldSetElement>('fieldset')!.disabled).toBe(false);
  });

  it('remembers an opened group across mounts', async () => {
    await view.render(
      <CollapsibleGroup title="G" id="test-group">
        <span className="inside" />
      </CollapsibleGroup>,
    );
    expect($('.inside')).toBeNull();
    await click($('.cg-head')!);
    expect(localStorage.getItem('folioforge2.pc.test-group')).toBe('1');
    await view.render(<div />);
    await view.render(
      <CollapsibleGroup title="G" id="test-group">
        <span className="inside" />
      </CollapsibleGroup>,
    );
    expect($('.inside')).not.toBeNull();
  });
});

describe('the added text section', () => {
  const text: AddedText = {
    id: 'at1',
    content: 'Hello world',
    font: '',
    color: '#222222',
    sizeFrac: 0.05,
    align: 'center',
    valign: 'top',
    tracking: 0,
    lineHeight: 1.12,
    caps: 'none',
    opacity: 1,
    rotDeg: 0,
    scaleX: 1,
    scaleY: 1,
    x: 0.1,
    y: 0.1,
  };
  const added = () => currentSpread().addedTexts[0];

  it('toggles bold and sets the size in points', async () => {
    album({ addedTexts: [text] }, { selectedText: { kind: 'added', id: 'at1' } });
    await view.render(<LockNote />);
    await click($('[data-testid="text-bold"]')!);
    expect(added().bold).toBe(true);
    const size = $<HTMLInputElement>('[data-testid="font-size"]')!;
    // 0.05 of a 30 cm page is 42.52 pt
    const pagePt = (30 / 2.54) * 72;
    expect(size.value).toBe('42.5');
    await type(size, '85');
    await leave(size);
    expect(added().sizeFrac).toBeCloseTo(85 / pagePt, 9);
    await click(byTitle('Larger'));
    expect(added().sizeFrac).toBeCloseTo(86 / pagePt, 9);
  });

  it.each([
    [0.6, null],
    [-37.4, { style: 'arc', bend: -37 }],
  ])('a bend of %d stores the warp %j', async (bend, warp) => {
    album({ addedTexts: [text] }, { selectedText: { kind: 'added', id: 'at1' } });
    await view.render(<LockNote />);
    const field = $<HTMLInputElement>(`[title="${translate('Bend %')}"] input`)!;
    await type(field, String(bend));
    await leave(field);
    expect(added().warp ?? null).toEqual(warp);
  });
});

const VALUES: TextValues = {
  content: 'Hello world',
  font: '',
  color: '#222222',
  tracking: 0,
  lineHeight: 1.12,
  caps: false,
  bold: false,
  italic: false,
  vertical: false,
  opacity: 1,
  scaleX: 1,
  scaleY: 1,
  align: 'center',
  valign: 'top',
  bend: 0,
};

describe('the text toolbar', () => {
  it('styles only the selected characters with bold, and the whole text with the line height', async () => {
    const whole: object[] = [];
    const ranges: unknown[][] = [];
    useTextSelection.getState().set('a1', 0, 5);
    await view.render(
      <TextToolbar
        title="T"
        values={VALUES}
        sizeControl={null}
        selKey="a1"
        onChange={(p) => whole.push(p)}
        onDelete={() => {}}
        onRangeStyle={(...args) => ranges.push(args)}
      />,
    );
    expect($('.tt-range')!.textContent).toContain('Hello');
    await click($('[data-testid="text-bold"]')!);
    expect(ranges).toEqual([[0, 5, { bold: true }]]);
    expect(whole).toEqual([]);
    const leading = $<HTMLInputElement>(
      `[title="${translate('Leading — line spacing, as a multiple of the font size')}"] input`,
    )!;
    await type(leading, '1.5');
    expect(whole).toEqual([{ lineHeight: 1.5 }]);
  });

  it('passes tracking typed as 5000 on the way and clamps it on leaving', async () => {
    const seen: number[] = [];
    await view.render(
      <TextToolbar
        title="T"
        values={VALUES}
        sizeControl={null}
        onChange={(p) => seen.push(p.tracking!)}
        onDelete={() => {}}
      />,
    );
    const field = $<HTMLInputElement>(
      `[title="${translate('Tracking — letter spacing (Photoshop units, /1000)')}"] input`,
    )!;
    for (const text of ['5', '50', '500', '5000']) await type(field, text);
    await leave(field);
    expect(seen).toEqual([0.005, 0.05, 0.5, 2]);
  });
});

describe('the font picker', () => {
  const index = Array.from({ length: 300 }, (_, i) => ({
    family: `Font ${String(i).padStart(3, '0')}`,
    postscript: `Font${i}`,
    path: `/fonts/f${i}.ttf`,
    hasVietnamese: i % 2 === 0,
  }));

  it('mounts only the rows near the view, follows the scroll to the last font, and filters by a typed name', async () => {
    useFonts.setState({ index });
    await view.render(<FontPicker value="" onPick={() => {}} />);
    expect($('[data-testid="font-picker"]')!.textContent).toBe(translate('(default)'));
    await click($('[data-testid="font-picker"]')!);
    const names = () => $$('.fp-item').map((e) => e.dataset.font);
    expect(names()).toEqual(Array.from({ length: 20 }, (_, i) => `Font ${String(i).padStart(3, '0')}`));
    expect($('.fp-foot')!.textContent).toBe(translate('{n} fonts in the library', { n: 300 }));
    // The list is as tall as all its rows (26 px each), whichever are mounted.
    const list = $('.fp-list')!;
    const height = () =>
      [...list.children].reduce(
        (sum, el) => sum + (el.matches('.fp-item') ? 26 : parseFloat((el as HTMLElement).style.height)),
        0,
      );
    expect(height()).toBe(300 * 26);
    Object.defineProperties(list, {
      clientHeight: { value: 320 },
      scrollTop: { value: 300 * 26 - 320, writable: true },
    });
    await act(async () => void list.dispatchEvent(new Event('scroll')));
    expect(names()).toEqual(Array.from({ length: 19 }, (_, i) => `Font ${281 + i}`));
    expect(height()).toBe(300 * 26);
    await type($<HTMLInputElement>('.fp-search input')!, 'font 12');
    expect(list.scrollTop).toBe(0);
    expect(names()).toEqual(Array.from({ length: 10 }, (_, i) => `Font 12${i}`));
    expect($('.fp-foot')!.textContent).toBe(translate('{n} fonts matched', { n: 10 }));
  });

  it('loads a font once however often it is hovered, and picks it once loaded', async () => {
    useFonts.setState({ index: index.slice(0, 3) });
    host.handle('load_fonts', (args) =>
      (args.paths as string[]).map((p) => ({
        family: 'Font 001',
        postscript: 'Font1',
        dataUri: 'data:,',
        hasVietnamese: false,
        file: p,
      })),
    );
    const picked: string[] = [];
    await view.render(<FontPicker value="" onPick={(n) => picked.push(n)} />);
    await click($('[data-testid="font-picker"]')!);
    const item = $$('.fp-item').find((e) => e.dataset.font === 'Font 001')!;
    for (let i = 0; i < 3; i++)
      await act(async () => void item.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    await click(item);
    expect(picked).toEqual(['Font 001']);
    expect(host.calls.filter((c) => c.cmd === 'load_fonts')).toHaveLength(1);
    expect(useFonts.getState().fonts.map((f) => f.family)).toEqual(['Font 001']);
    expect($('.fp-pop')).toBeNull();
  });

  // A hover preview whose font arrives late must not outlive the hover that asked for it.
  it.each([
    ['the picker closed', 'close'],
    ['another font was picked', 'pick'],
    ['the pointer left the list', 'leave'],
  ])('drops a late font load once %s', async (_, ending) => {
    useFonts.setState({ index: index.slice(0, 3) });
    const pending = new Map<string, () => void>();
    host.handle(
      'load_fonts',
      (args) =>
        new Promise((done) => {
          const paths = args.paths as string[];
          const font = (p: string) => index.find((f) => f.path === p)!;
          pending.set(paths[0], () =>
            done(
              paths.map((p) => ({
                family: font(p).family,
                postscript: font(p).postscript,
                dataUri: 'data:,',
                hasVietnamese: false,
                file: p,
              })),
            ),
          );
        }),
    );
    await view.render(<FontPicker value="" onPick={() => {}} />);
    await click($('[data-testid="font-picker"]')!);
    const item = (name: string) => $$('.fp-item').find((e) => e.dataset.font === name)!;
    await act(async () => void item('Font 001').dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    if (ending === 'close')
      await act(async () => void document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    if (ending === 'pick') {
      await click(item('Font 002'));
      await act(async () => pending.get('/fonts/f2.ttf')!());
    }
    if (ending === 'leave')
      await act(
        async () =>
          void $('.fp-list')!.dispatchEvent(
            new MouseEvent('mouseout', { bubbles: true, relatedTarget: document.body }),
          ),
      );
    expect($('.fp-pop') === null).toBe(ending !== 'leave');
    await act(async () => pending.get('/fonts/f1.ttf')!());
    expect(useAlbum.getState().previewFont).toBeNull();
  });

  it('shows a missing font in brackets with help, never an empty name', async () => {
    useFonts.setState({ index: index.slice(0, 3) });
    await view.render(<FontPicker value="Gone Sans" onPick={() => {}} />);
    const button = $('[data-testid="font-picker"]')!;
    expect(button.textContent).toBe('⚠ [Gone Sans]');
    expect(button.title).toBe(translate('Missing font "{name}" — using a fallback', { name: 'Gone Sans' }));
    expect($('.fp-missing code')!.textContent).toBe('Gone Sans');
    await click(button);
    expect($$('.fp-item')[0].textContent).toContain('[Gone Sans]');
  });
});
