// @vitest-environment jsdom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../shared/translate';
import { installMemoryHost } from '../host/memory';
import { testRoot } from '../shared/testRoot';
import { HomeRecents } from './HomeRecents';
import { addRecent, loadRecents } from '../album/recents';

const host = installMemoryHost();
const GONE = new Set(['/a/2.album', '/a/7.album']);

beforeEach(() => {
  host.reset();
  host.handle('update_recent_menu', () => null);
  host.handle('file_mtime_ms', ({ path }) => {
    if (GONE.has(path)) throw new Error('No such file or directory (os error 2)');
    return 1;
  });
  localStorage.clear();
});
// After the hooks above: its root is made after them and unmounted before their clean-up.
const view = testRoot();

describe('the home screen recents', () => {
  it('shows six of eight, marks the missing ones and cleans them all up', async () => {
    for (let i = 1; i <= 8; i++) addRecent({ path: `/a/${i}.album`, name: `A${i}`, size: '30x30' });
    const onOpen = vi.fn();
    await view.render(<HomeRecents onOpen={onOpen} />);
    const rows = () => [...view.container.querySelectorAll('.empty-recent')] as HTMLElement[];
    expect(rows()).toHaveLength(6);
    expect(
      rows()
        .filter((r) => r.classList.contains('missing'))
        .map((r) => r.querySelector('.er-path')!.textContent),
    ).toEqual(['/a/7.album']);
    const clean = view.container.querySelector('.empty-recents-clean') as HTMLElement;
    expect(clean.textContent).toBe(translate('⚠ {n} albums missing · Clean up', { n: 2 }));
    await act(async () => rows()[0].click());
    expect(onOpen).toHaveBeenCalledWith('/a/8.album');
    await act(async () => clean.click());
    expect(loadRecents().map((e) => e.path)).toEqual([
      '/a/8.album',
      '/a/6.album',
      '/a/5.album',
      '/a/4.album',
      '/a/3.album',
      '/a/1.album',
    ]);
    expect(view.container.querySelector('.empty-recents-clean')).toBeNull();
  });

  it('shows nothing without recent albums', async () => {
    await view.render(<HomeRecents onOpen={vi.fn()} />);
    expect(view.container.innerHTML).toBe('');
  });
});
