// @vitest-environment jsdom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost } from '../host/memory';
import { useProject } from '../album/project';
import { testRoot } from '../shared/testRoot';
import { AlbumTabBar } from './AlbumTabBar';
import { resetAlbumTabs, useAlbumTabs } from './tabStore';
import { NEW_PROJECT_EVENT } from '../shared/events';

installMemoryHost();
const view = testRoot();
const tabs = () => [...view.container.querySelectorAll('.ptab')];

beforeEach(() => {
  resetAlbumTabs();
  useProject.getState().openProject('/home/u/Trip.album', 'Trip');
});

describe('the album tab bar', () => {
  it('is not there without tabs', async () => {
    await view.render(<AlbumTabBar />);
    expect(view.container.querySelector('.ptabs')).toBeNull();
  });

  it('shows each tab with its title, size and the unsaved mark of the active one', async () => {
    const store = useAlbumTabs.getState();
    store.add({ id: 'a', path: '/home/u/Trip.album', name: 'Trip', size: '30x30', parked: null });
    store.add({ id: 'b', path: 'C:\\x\\Party.album', name: 'C:\\x\\Party.album', size: null, parked: null });
    store.setActive('a');
    useProject.getState().setSaveState('dirty');
    await view.render(<AlbumTabBar />);
    expect(tabs().map((t) => t.querySelector('.ptab-name')!.textContent)).toEqual(['Trip •', 'Party']);
    expect(tabs().map((t) => t.className)).toEqual(['ptab active', 'ptab']);
    expect(tabs()[0].querySelector('.ptab-size')!.textContent).toBe('30x30');
    expect(tabs()[1].querySelector('.ptab-size')).toBeNull();
    expect(tabs()[1].getAttribute('title')).toBe('C:\\x\\Party.album');
  });

  it('asks the frame for a new project from its "+"', async () => {
    useAlbumTabs.getState().add({ id: 'a', path: '/a.album', name: 'A', size: null, parked: null });
    const heard = vi.fn();
    window.addEventListener(NEW_PROJECT_EVENT, heard);
    await view.render(<AlbumTabBar />);
    await act(async () => view.container.querySelector<HTMLButtonElement>('.ptab-add')!.click());
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener(NEW_PROJECT_EVENT, heard);
  });
});
