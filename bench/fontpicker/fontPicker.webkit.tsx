// The font picker in WebKitGTK with 3,000 indexed fonts: opening its list, timed from the
// click to the end of the frame that draws it (first open over a new index, and open again),
// and filtering it as a name is typed, each character committed by React and laid out.
// The anchor, measured in the same page: a bare list of the same names with a search field,
// mounting as many rows (a star, the name, a sample in the face) as the picker mounts, opened
// and filtered the same way. Ratios are the median of the per-round ratios, with their spread.
// It prints figures and asserts nothing: speed is not a test.
import { it } from 'vitest';
import { useState } from 'react';
import { commands } from 'vitest/browser';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { FontPicker } from '../../frontend/editor/panels/text/FontPicker';
import { installMemoryHost } from '../../frontend/host/memory';
import { fontStack } from '../../frontend/album/fontStack';
import { translate } from '../../frontend/shared/translate';
import { useFonts } from '../../frontend/shared/fontStore';

declare module 'vitest/browser' {
  interface BrowserCommands {
    loadAverage: () => Promise<string>;
  }
}

const FONTS = 3000;
const NAME = 'Bench Serif 2718';
const WORDS = ['Sans', 'Serif', 'Script', 'Display', 'Mono', 'Gothic', 'Grotesk', 'Hand'];

const index = Array.from({ length: FONTS }, (_, i) => ({
  family: `Bench ${WORDS[i % WORDS.length]} ${i}`,
  postscript: `Bench${WORDS[i % WORDS.length]}-${i}`,
  path: `/bench/fonts/${i}.ttf`,
  hasVietnamese: i % 3 === 0,
}));

// The anchor: the same names, filtered and shown `rows` at a time (as many rows as the picker
// mounts), nothing else. Closing it clears its search, as closing the picker does: each open
// starts on the whole list.
function BareList({ rows }: { rows: number }) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const q = query.toLowerCase();
  const shown = open ? index.filter((f) => f.family.toLowerCase().includes(q)).slice(0, rows) : [];
  return (
    <div>
      <button
        type="button"
        data-testid="bare-open"
        onClick={() => {
          setOpen(!open);
          setQuery('');
        }}
      >
        open
      </button>
      {open && (
        <div>
          <input value={query} onChange={(e) => setQuery(e.currentTarget.value)} />
          <div style={{ maxHeight: 320, overflowY: 'auto' }}>
            {shown.map((f) => (
              <div key={f.family} className="bare-item">
                <button type="button">☆</button>
                <span>{f.family}</span>
                <span style={{ fontFamily: fontStack(f.family) }}>{translate('Sample')}</span>
              </div>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

const nextFrame = () => new Promise<number>((r) => requestAnimationFrame(r));
// The end of the next frame: a message posted from its animation-frame callback is handled
// once the page has laid it out and drawn it.
const frameDrawn = () =>
  new Promise<void>((r) =>
    requestAnimationFrame(() => {
      const c = new MessageChannel();
      c.port1.onmessage = () => r();
      c.port2.postMessage(0);
    }),
  );
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (v: number) => v.toFixed(2);

// Sets a field's text as typing does, committed at once and laid out.
function typeInto(input: HTMLInputElement, text: string) {
  flushSync(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  void document.body.offsetHeight;
}

interface Subject {
  // Makes the next open the first over its index, nothing of it kept.
  fresh(): void;
  open(): void;
  close(): void;
  search(): HTMLInputElement;
}

// One round for a subject: the mean of a group of first opens, of opens
// again (each to its drawn frame), and of the characters of a typed name.
// The page's clock is coarse (whole milliseconds), hence the groups.
const GROUP = 5;
async function round(subject: Subject) {
  const openOnce = async () => {
    const start = performance.now();
    subject.open();
    await frameDrawn();
    const took = performance.now() - start;
    subject.close();
    await frameDrawn();
    return took;
  };
  let first = 0;
  let again = 0;
  for (let i = 0; i < GROUP; i++) {
    subject.fresh();
    await frameDrawn();
    first += await openOnce();
    again += await openOnce();
  }
  subject.open();
  const input = subject.search();
  const start = performance.now();
  for (let n = 1; n <= NAME.length; n++) typeInto(input, NAME.slice(0, n));
  const key = (performance.now() - start) / NAME.length;
  subject.close();
  return { first: first / GROUP, open: again / GROUP, key };
}

it('prints the font picker figures', async () => {
  // No program behind the page: every font file read fails at once, as for a missing file.
  const host = installMemoryHost();
  host.handle('load_fonts', () => Promise.reject(new Error('bench: no font files')));
  useFonts.setState({ index, fonts: [] });
  localStorage.clear();

  const area = document.createElement('div');
  Object.assign(area.style, {
    position: 'relative',
    width: '320px',
    height: '800px',
  });
  document.body.append(area);
  const root = createRoot(area);
  // How many rows the picker mounts when it opens: the bare list mounts as many.
  flushSync(() => root.render(<FontPicker value="" onPick={() => {}} />));
  flushSync(() => area.querySelector<HTMLElement>('[data-testid="font-picker"]')!.click());
  const rows = area.querySelectorAll('.fp-item').length;
  flushSync(() => area.querySelector<HTMLElement>('[data-testid="font-picker"]')!.click());
  flushSync(() =>
    root.render(
      <>
        <FontPicker value="" onPick={() => {}} />
        <BareList rows={rows} />
      </>,
    ),
  );
  await nextFrame();
  const button = (id: string) => area.querySelector<HTMLElement>(`[data-testid="${id}"]`)!;
  const click = (id: string) => flushSync(() => button(id).click());

  const freshIndex = () => flushSync(() => useFonts.setState({ index: index.map((f) => ({ ...f })) }));
  const picker: Subject = {
    fresh: freshIndex,
    open: () => click('font-picker'),
    close: () => click('font-picker'),
    search: () => area.querySelector<HTMLInputElement>('.fp-search input')!,
  };
  const bare: Subject = {
    fresh: freshIndex,
    open: () => click('bare-open'),
    close: () => click('bare-open'),
    search: () => area.querySelector<HTMLInputElement>('input')!,
  };
  // Rounds of the two alternate, so both meet the same load and the same warm caches.
  const rounds: Record<'picker' | 'bare', Awaited<ReturnType<typeof round>>[]> = { picker: [], bare: [] };
  const load = await commands.loadAverage();
  for (let r = 0; r < 9; r++) {
    rounds.picker.push(await round(picker));
    await nextFrame();
    rounds.bare.push(await round(bare));
    await nextFrame();
  }
  const figure = (who: 'picker' | 'bare', what: 'first' | 'open' | 'key') => median(rounds[who].map((x) => x[what]));
  const line = (what: 'first' | 'open' | 'key') => {
    const ratios = rounds.picker.map((p, i) => p[what] / rounds.bare[i][what]);
    return (
      `${ms(figure('picker', what))} ms, bare list of the same ${rows} rows ${ms(figure('bare', what))} ms, ` +
      `ratio ${median(ratios).toFixed(2)} (rounds ${ratios.map((v) => v.toFixed(2)).join(', ')}); load average ${load}`
    );
  };
  console.log(`font picker first open over a new index (3,000 fonts), to the drawn frame: ${line('first')}`);
  console.log(`font picker open again (3,000 fonts), to the drawn frame: ${line('open')}`);
  console.log(`font picker filter per typed character ("${NAME}"), committed and laid out: ${line('key')}`);
  root.unmount();
});
