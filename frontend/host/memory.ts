// The in-memory twin of the program for unit tests: scripted command answers,
// recorded calls, events and channel messages on demand.
import { Channel } from './core';
import { setTransport, type Transport } from './transport';

// Tests read scripted arguments freely.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyArgs = Record<string, any>;

export interface MemoryHost {
  handle(cmd: string, fn: (args: AnyArgs) => unknown | Promise<unknown>): void;
  calls: { cmd: string; args: AnyArgs }[];
  emit(event: string, payload: unknown): void;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- a channel of any message type
  send(channel: Channel<any>, message: unknown): void;
  dialogAnswers: unknown[];
  /** Bytes posted with `upload`, under the ids handed back ("upload-1", ...). */
  uploads: Map<string, Uint8Array>;
  reset(): void;
}

const dialogOps = new Set(['plugin:dialog|open', 'plugin:dialog|save', 'plugin:dialog|ask']);

export function installMemoryHost(): MemoryHost {
  const handlers = new Map<string, (args: AnyArgs) => unknown>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const channels = new Map<number, (message: unknown) => void>();
  let nextChannel = 1;

  const host: MemoryHost = {
    calls: [],
    dialogAnswers: [],
    uploads: new Map(),
    handle(cmd, fn) {
      handlers.set(cmd, fn);
    },
    emit(event, payload) {
      for (const fn of [...(listeners.get(event) ?? [])]) fn(payload);
    },
    send(channel, message) {
      channels.get(channel.channelId)?.(message);
    },
    reset() {
      handlers.clear();
      listeners.clear();
      channels.clear();
      host.calls.length = 0;
      host.dialogAnswers.length = 0;
      host.uploads.clear();
    },
  };

  const memory: Transport = {
    async call(cmd, args) {
      host.calls.push({ cmd, args });
      const fn = handlers.get(cmd);
      if (fn) return await fn(args);
      if (dialogOps.has(cmd)) return host.dialogAnswers.length ? host.dialogAnswers.shift() : null;
      if (cmd.startsWith('plugin:')) return null;
      throw new Error(`Không có lệnh ${cmd}`);
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set.delete(handler);
    },
    openChannel(onMessage) {
      const id = nextChannel++;
      channels.set(id, onMessage);
      return id;
    },
    closeChannel(id) {
      channels.delete(id);
    },
    // The address scripted as 'export-image'; else the twin's scheme answers what its scripted `get_export_image` does.
    async exportImageUrl(path, maxPx) {
      host.calls.push({ cmd: 'export-image', args: { path, maxPx } });
      const fn = handlers.get('export-image') ?? handlers.get('get_export_image');
      if (!fn) throw new Error('No export images');
      return (await fn({ path, maxPx })) as string;
    },
    async upload(bytes) {
      const id = `upload-${host.uploads.size + 1}`;
      host.uploads.set(id, new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength).slice());
      return id;
    },
  };
  setTransport(memory);
  return host;
}
