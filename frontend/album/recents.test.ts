// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost } from '../host/memory';
import { addRecent, loadRecents, recentDisplayName, removeRecent, RECENTS_KEY } from './recents';

const host = installMemoryHost();
const menuCalls = () => host.calls.filter((c) => c.cmd === 'update_recent_menu').map((c) => c.args.recents);

beforeEach(() => {
  host.reset();
  host.handle('update_recent_menu', () => null);
  localStorage.clear();
});

describe('recent albums', () => {
  it('puts the newest first, once per path, at most 12, and tells the program', () => {
    for (let i = 1; i <= 13; i++) addRecent({ path: `/a/${i}.album`, name: `${i}`, size: '30x30' });
    addRecent({ path: '/a/5.album', name: '5', size: '25x35' });
    const list = loadRecents();
    expect(list.map((e) => e.path)).toEqual([5, 13, 12, 11, 10, 9, 8, 7, 6, 4, 3, 2].map((i) => `/a/${i}.album`));
    expect(list[0].size).toBe('25x35');
    expect(menuCalls().at(-1)[0]).toEqual(['/a/5.album', '5']);
    removeRecent('/a/13.album');
    expect(loadRecents().map((e) => e.path)).not.toContain('/a/13.album');
    expect(menuCalls()).toHaveLength(15);
  });

  it('pushes the oldest out at the thirteenth', () => {
    for (let i = 1; i <= 13; i++) addRecent({ path: `/a/${i}.album`, name: `${i}` });
    expect(loadRecents()).toHaveLength(12);
    expect(loadRecents().at(-1)!.path).toBe('/a/2.album');
  });

  it.each([
    ['not json', []],
    ['{"path":"/a.album"}', []],
    [
      '[{"path":"/home/u/Trip.album","name":"/home/u/Trip.album","size":"30x30","openedAt":1}, 5, {"name":"x"}]',
      [{ path: '/home/u/Trip.album', name: 'Trip', size: '30x30', openedAt: 1 }],
    ],
  ])('reads the stored value %s', (stored, list) => {
    localStorage.setItem(RECENTS_KEY, stored);
    expect(loadRecents()).toEqual(list);
    addRecent({ path: '/b.album', name: 'b' });
    expect(loadRecents()[0].path).toBe('/b.album');
  });

  it.each([
    [{ name: 'Wedding', path: '/x/Wedding.album' }, 'Wedding'],
    [{ name: '', path: '/Albums/Wedding.album' }, 'Wedding.album'],
    [{ name: 'a/b', path: '/Albums/W.album/' }, 'W.album'],
  ])('shows %j as %s', (entry, shown) => {
    expect(recentDisplayName(entry)).toBe(shown);
  });
});
