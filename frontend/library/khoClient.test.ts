import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

// Each test loads the client afresh: its switch, notice memory, in-flight map and warmed set
// are the page's lifetime state.
async function load() {
  vi.resetModules();
  const { installMemoryHost } = await import('../host/memory');
  const host = installMemoryHost();
  const client = await import('./khoClient');
  const { useAlbum } = await import('../album/store');
  const ensures = () => host.calls.filter((c) => c.cmd === 'kho_ensure').map((c) => c.args.ids as string[]);
  return { host, client, useAlbum, ensures };
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

// The module graph is transformed once up front, so each fresh page's import stays short; on a
// busy machine that first transform alone can take many seconds.
beforeAll(async () => {
  await import('./khoClient');
  await import('../album/store');
}, 120_000);

afterEach(() => vi.useRealTimers());

describe('store ids', () => {
  it('are ids with "/" outside Mine, and only while the store is on', async () => {
    const { client } = await load();
    expect(client.isKhoId('flowers/rose')).toBe(false);
    client.setKhoEnabled(true);
    const cases: [unknown, boolean][] = [
      ['flowers/rose', true],
      ['me/flowers/rose', false],
      ['rose', false],
      ['', false],
      [7, false],
    ];
    for (const [id, expected] of cases) expect(client.isKhoId(id), String(id)).toBe(expected);
  });

  it('while the store is off nothing reaches it and everything is available', async () => {
    const { client, host } = await load();
    await expect(client.ensureKhoItem('typo', 'a/b')).resolves.toBe(true);
    await expect(client.ensureKhoItems('typo', ['a/b'], { label: 'x' })).resolves.toEqual([]);
    client.warmKho('typo', ['a/b']);
    await settle();
    expect(host.calls).toEqual([]);
  });
});

describe('notices', () => {
  it('tell each code in its words, hide after 8 s and hold back a repeat for 20 s', async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const { client } = await load();
    const notice = () => client.useKhoNotice.getState().text;
    expect(client.khoErrorText('SERVER_ERROR')).toBe('Không tải được mẫu (SERVER_ERROR).');
    // A server's own word stays out of the sentence.
    for (const word of ['slow', 'Bad gateway', 'NOT ALLOWED'])
      expect(client.khoErrorText(word)).toBe('Không tải được mẫu.');
    const { MESSAGES_VI } = await import('../shared/messages.vi');
    expect(client.khoErrorText('KHO_QUOTA')).toBe(
      MESSAGES_VI["Today's template download limit is reached. It resets at midnight (Vietnam time)."],
    );
    client.khoNotice('offline');
    expect(notice()).toBe('offline');
    vi.advanceTimersByTime(8_000);
    expect(notice()).toBe(null);
    vi.advanceTimersByTime(5_000);
    client.khoNotice('offline'); // 13 s after the first: held back
    expect(notice()).toBe(null);
    client.khoNotice('quota'); // another text shows at once
    expect(notice()).toBe('quota');
    vi.advanceTimersByTime(8_000); // 21 s after the first "offline"
    client.khoNotice('offline');
    expect(notice()).toBe('offline');
  });

  it('keep a notice of background work until the window shows it, and tell it then', async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const { client } = await load();
    const state = () => client.useKhoNotice.getState();
    client.khoBackgroundNotice(client.khoSyncFailureText('OFFLINE'));
    client.khoBackgroundNotice(client.khoSyncFailureText('KHO_UNAVAILABLE'));
    vi.advanceTimersByTime(30_000);
    expect(state().text).toBe(null);
    client.showHeldKhoNotice();
    expect(state()).toMatchObject({
      text: 'Không có kết nối mạng — thư viện mẫu hiện các mẫu có trên máy này.',
      held: null,
    });
    vi.advanceTimersByTime(8_000);
    expect(state().text).toBe(null);
    client.showHeldKhoNotice();
    expect(state().text).toBe(null);
  });
});

describe('ensuring items', () => {
  it('shows a request of the user waiting on a slow store after 1.5 s, and a quiet one not', async () => {
    vi.useFakeTimers();
    const { client, host, useAlbum } = await load();
    client.setKhoEnabled(true);
    const answers: ReturnType<typeof deferred<unknown>>[] = [];
    host.handle('kho_ensure', () => {
      const answer = deferred<unknown>();
      answers.push(answer);
      return answer.promise;
    });
    const toast = () => useAlbum.getState().packSync;
    const cases = [
      [() => client.ensureKhoItem('layout', 'c/quiet', true), null],
      [() => client.ensureKhoItem('layout', 'c/x'), { label: 'Đang tải mẫu về', done: 0, total: 0 }],
      [
        () => client.ensureKhoItems('layout', ['c/1', 'c/2'], { label: 'Fetching' }),
        { label: 'Fetching', done: 0, total: 2 },
      ],
    ] as const;
    for (const [request, waiting] of cases) {
      const done = request();
      await vi.advanceTimersByTimeAsync(1_400);
      expect(toast()).toBe(null);
      await vi.advanceTimersByTimeAsync(200);
      expect(toast()).toEqual(waiting);
      answers.at(-1)!.resolve([]);
      await done;
      expect(toast()).toBe(null);
    }
  });

  it("leaves a download's progress in the toast when a request of one of its items waits too", async () => {
    vi.useFakeTimers();
    const { client, host, useAlbum } = await load();
    client.setKhoEnabled(true);
    const answers: ReturnType<typeof deferred<unknown>>[] = [];
    host.handle('kho_ensure', () => {
      const answer = deferred<unknown>();
      answers.push(answer);
      return answer.promise;
    });
    const batch = client.ensureKhoItems('layout', ['c/1'], { label: 'Fetching' });
    await vi.advanceTimersByTimeAsync(100);
    const single = client.ensureKhoItem('layout', 'c/1');
    await vi.advanceTimersByTimeAsync(2_000);
    expect(useAlbum.getState().packSync).toEqual({ label: 'Fetching', done: 0, total: 1 });
    for (const answer of answers) answer.resolve([]);
    await Promise.all([batch, single]);
    expect(useAlbum.getState().packSync).toBe(null);
  });

  it('shares one fetch between callers of one item and tells only the first failure', async () => {
    const { client, host, ensures } = await load();
    client.setKhoEnabled(true);
    const answer = deferred<unknown>();
    host.handle('kho_ensure', () => answer.promise);
    const a = client.ensureKhoItem('typo', 'c/x');
    const b = client.ensureKhoItem('typo', 'c/x');
    expect(a).toBe(b);
    answer.resolve([{ id: 'c/x', error: 'KHO_QUOTA' }]);
    expect(await Promise.all([a, b])).toEqual([false, false]);
    expect(ensures()).toEqual([['c/x']]);
    expect(client.useKhoNotice.getState().text).toBe(client.khoErrorText('KHO_QUOTA'));

    // Settled: a later call fetches again; a rejection is a failure of its id.
    host.handle('kho_ensure', () => Promise.reject(new Error('BAD_REQUEST')));
    await expect(client.ensureKhoItem('typo', 'c/x', true)).resolves.toBe(false);
    expect(ensures()).toHaveLength(2);
  });

  it('lists once per id, shows the toast from the first message and hides it at the end', async () => {
    const { client, host, useAlbum, ensures } = await load();
    client.setKhoEnabled(true);
    const toasts: unknown[] = [];
    useAlbum.subscribe((s) => toasts.push(s.packSync));
    host.handle('kho_ensure', (args) => {
      const channel = { channelId: args.onEvent.__kfChannel } as never;
      for (let done = 0; done <= 3; done++) host.send(channel, { done, total: 3 });
      return [
        { id: 'a/1', error: 'KHO_QUOTA' },
        { id: 'a/2', error: 'OFFLINE' },
      ];
    });
    const failures = await client.ensureKhoItems('layout', ['a/1', 'me/x', 'a/2', 'a/1', 'plain', 'a/3'], {
      label: 'Fetching',
    });
    expect(ensures()).toEqual([['a/1', 'a/2', 'a/3']]);
    expect(failures.map((f) => f.id)).toEqual(['a/1', 'a/2']);
    expect(toasts).toEqual([...[0, 1, 2, 3].map((done) => ({ label: 'Fetching', done, total: 3 })), null]);
    expect(client.useKhoNotice.getState().text).toBe(client.khoErrorText('KHO_QUOTA'));

    host.handle('kho_ensure', () => Promise.reject(new Error('KHO_UNAVAILABLE')));
    const rejected = await client.ensureKhoItems('layout', ['b/1', 'b/2'], { quiet: true });
    expect(rejected).toEqual([
      { id: 'b/1', error: 'KHO_UNAVAILABLE' },
      { id: 'b/2', error: 'KHO_UNAVAILABLE' },
    ]);
  });

  it('warms each item once, one request after another, even after a failure', async () => {
    const { client, host, ensures } = await load();
    client.setKhoEnabled(true);
    const first = deferred<unknown>();
    let calls = 0;
    host.handle('kho_ensure', () => (++calls === 1 ? first.promise : []));
    client.warmKho('element', ['e/1', 'e/2']);
    client.warmKho('element', ['e/2', 'e/3']);
    client.warmKho('element', ['e/1']);
    await settle();
    expect(ensures()).toEqual([['e/1', 'e/2']]); // the second waits for the first
    first.reject(new Error('OFFLINE'));
    await settle();
    expect(ensures()).toEqual([['e/1', 'e/2'], ['e/3']]);
    client.warmKho('element', ['e/1']);
    await settle();
    expect(ensures()).toHaveLength(2);
    expect(client.useKhoNotice.getState().text).toBe(null);
  });
});
