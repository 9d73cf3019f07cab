// How the page reaches the program. The real transport is the bridge our shell
// injects as `window.__kf`; tests install an in-memory one (memory.ts).

export interface Transport {
  // A program command or a framework operation ("plugin:<area>|<op>").
  call(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  // Listens to a program event; returns the function that stops listening.
  listen(event: string, handler: (payload: unknown) => void): () => void;
  // Opens a per-call channel; its id is what the program sees as the argument.
  openChannel(onMessage: (message: unknown) => void): number;
  closeChannel(id: number): void;
}

interface Bridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  channel(onMessage: (message: unknown) => void): number;
  closeChannel(id: number): void;
}

declare global {
  interface Window {
    __kf?: Bridge;
  }
}

function bridgeTransport(): Transport {
  const bridge = () => {
    const b = window.__kf;
    if (!b) throw new Error('The program bridge is missing');
    return b;
  };
  return {
    call: (cmd, args) => bridge().invoke(cmd, args),
    listen: (event, handler) => bridge().listen(event, handler),
    openChannel: (onMessage) => bridge().channel(onMessage),
    closeChannel: (id) => bridge().closeChannel(id),
  };
}

let current: Transport | undefined;

export function transport(): Transport {
  current ??= bridgeTransport();
  return current;
}

export function setTransport(next: Transport | undefined): void {
  current = next;
}
