// The font picker's list in WebKitGTK, where it has a real size and scrolls:
// only the rows near the view are mounted, yet the keyboard reaches every font.
import { act } from 'react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { userEvent } from 'vitest/browser';
import { installMemoryHost } from '../../../host/memory';
import { useFonts } from '../../../shared/fontStore';
import { testRoot } from '../../../shared/testRoot';
import { FontPicker } from './FontPicker';

// More than a screenful and its overscan (20 rows mounted at the top).
const FONTS = 32;
const name = (i: number) => `Font ${String(i).padStart(3, '0')}`;
const index = Array.from({ length: FONTS }, (_, i) => ({
  family: name(i),
  postscript: `Font${i}`,
  path: `/fonts/f${i}.ttf`,
  hasVietnamese: false,
}));

beforeEach(() => {
  const host = installMemoryHost();
  host.handle('load_fonts', () => Promise.reject(new Error('no font files here')));
  useFonts.setState({ index, fonts: [] });
  localStorage.clear();
});
afterEach(() => useFonts.setState({ index: [], fonts: [] }));
const view = testRoot();

const focusedFont = () =>
  (document.activeElement as HTMLElement | null)?.closest<HTMLElement>('.fp-item')?.dataset.font;

it('mounts a screenful of rows, and Tab walks the list to its last font, scrolling each into view', async () => {
  await view.render(
    <div style={{ position: 'relative', width: 320 }}>
      <FontPicker value="" onPick={() => {}} />
    </div>,
  );
  await act(async () => document.querySelector<HTMLElement>('[data-testid="font-picker"]')!.click());
  const list = document.querySelector<HTMLElement>('.fp-list')!;
  expect(document.querySelectorAll('.fp-item').length).toBeLessThan(FONTS);
  await act(async () => document.querySelector<HTMLElement>(`.fp-item[data-font="${name(0)}"]`)!.focus());
  const reached = [focusedFont()];
  // Each row holds its star button: two presses a row.
  for (let press = 0; press < 3 * FONTS && focusedFont() !== name(FONTS - 1); press++) {
    await userEvent.tab();
    await act(async () => new Promise<number>((r) => requestAnimationFrame(r)));
    const font = focusedFont();
    if (font && font !== reached.at(-1)) reached.push(font);
    const row = document.activeElement!.getBoundingClientRect();
    const box = list.getBoundingClientRect();
    expect(row.top >= box.top - 1 && row.bottom <= box.bottom + 1).toBe(true);
  }
  expect(reached).toEqual(index.map((f) => f.family));
  expect(document.querySelectorAll('.fp-item').length).toBeLessThan(FONTS);
}, 120_000);
