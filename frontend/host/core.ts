import { transport } from './transport';

const channelKey = '__kfChannel';

// A per-call progress channel: pass it as an argument value and receive the
// command's messages, in order, before its answer.
export class Channel<T = unknown> {
  onmessage: (message: T) => void;
  private id: number | undefined;

  constructor(onmessage?: (message: T) => void) {
    this.onmessage = onmessage ?? (() => {});
  }

  get channelId(): number {
    this.id ??= transport().openChannel((message) => this.onmessage(message as T));
    return this.id;
  }

  close(): void {
    if (this.id !== undefined) transport().closeChannel(this.id);
  }

  toJSON(): Record<string, number> {
    return { [channelKey]: this.channelId };
  }
}

// Channels become their wire form; everything else passes as it is.
function wireArgs(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) out[key] = value instanceof Channel ? value.toJSON() : value;
  return out;
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await transport().call(cmd, wireArgs(args))) as T;
  } catch (error) {
    // The bridge rejects with the program's failure text; keep it as the message.
    if (error instanceof Error) throw error;
    // eslint-disable-next-line preserve-caught-error -- the text is all the bridge sends
    throw new Error(String(error));
  }
}

/** Hands the program a large binary body; answers the id a command then takes it by. */
export function upload(bytes: Uint8Array<ArrayBuffer> | Uint8ClampedArray<ArrayBuffer>): Promise<string> {
  return transport().upload(bytes);
}

/** Where a print photo is read from as binary; see Transport. */
export function exportImageUrl(path: string, maxPx: number | null): Promise<string> {
  return transport().exportImageUrl(path, maxPx);
}

export interface HostEvent<T> {
  event: string;
  payload: T;
}

export async function listen<T = unknown>(event: string, handler: (e: HostEvent<T>) => void): Promise<() => void> {
  return transport().listen(event, (payload) => handler({ event, payload: payload as T }));
}

// How many times the program has loaded the page again after the page's process stopped,
// when this load is such a reload; 0 for any other load.
export function pageRestarts(): Promise<number> {
  return invoke<number>('plugin:app|page_restarts');
}

// Tells the program the page listens now; events sent before wait for this.
export function markReady(): Promise<void> {
  return invoke<void>('plugin:app|ready');
}
