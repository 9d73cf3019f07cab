// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installMemoryHost } from '../host/memory';
import { useProject } from '../album/project';
import { readStoredText, writeStoredText } from '../shared/pageStorage';
import { translate } from '../shared/translate';
import { OPEN_ALBUM_KEY, rememberOpenAlbum, startupAlbum } from './pageRestart';

const host = installMemoryHost();
const TRIP = '/home/u/Trip.album';

afterEach(() => {
  host.reset();
  localStorage.clear();
  useProject.getState().closeProject();
});

const messages = () =>
  host.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => [c.args.title, c.args.message] as string[]);

describe('after the page was loaded again because its process stopped', () => {
  it.each([
    {
      restarts: 0,
      stored: TRIP,
      opened: '/cli/Start.album',
      title: '',
      notice: null,
    },
    {
      restarts: 1,
      stored: TRIP,
      opened: TRIP,
      title: translate('The album was opened again'),
      notice: translate(
        'The page stopped unexpectedly and was loaded again. The album “{name}” is opened again as last saved.',
        { name: 'Trip' },
      ),
    },
    {
      restarts: 3,
      stored: TRIP,
      opened: null,
      title: translate('The page was loaded again'),
      notice: translate(
        'The page stopped unexpectedly again and was loaded again. Open the album “{name}” when you are ready.',
        { name: 'Trip' },
      ),
    },
    {
      restarts: 1,
      stored: '',
      opened: null,
      title: translate('The page was loaded again'),
      notice: translate('The page stopped unexpectedly and was loaded again.'),
    },
  ])(
    'restart $restarts with "$stored" remembered opens $opened',
    async ({ restarts, stored, opened, title, notice }) => {
      host.handle('plugin:app|page_restarts', () => restarts);
      writeStoredText(OPEN_ALBUM_KEY, stored);
      expect(await startupAlbum(async () => '/cli/Start.album')).toBe(opened);
      expect(messages()).toEqual(notice ? [[title, notice]] : []);
    },
  );

  it('remembers the open album in the page storage as it changes', () => {
    const stop = rememberOpenAlbum();
    useProject.getState().openProject(TRIP, 'Trip');
    expect(readStoredText(OPEN_ALBUM_KEY)).toBe(TRIP);
    useProject.getState().closeProject();
    expect(readStoredText(OPEN_ALBUM_KEY)).toBe('');
    stop();
    useProject.getState().openProject('/other.album', 'other');
    expect(readStoredText(OPEN_ALBUM_KEY)).toBe('');
  });
});
