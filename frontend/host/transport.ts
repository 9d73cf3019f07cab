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
  // Hands the program a large binary body (a spread's pixels); answers the id a command takes it by.
  upload(bytes: Uint8Array<ArrayBuffer> | Uint8ClampedArray<ArrayBuffer>): Promise<string>;
  // The address a print photo is read from as binary: the photo fitted in maxPx × maxPx (null: the default size).
  exportImageUrl(path: string, maxPx: number | null): Promise<string>;
}

/** Posts the bytes on the page's own scheme: binary, never base64 through the bridge. */
async function postUpload(bytes: Uint8Array<ArrayBuffer> | Uint8ClampedArray<ArrayBuffer>): Promise<string> {
  const response = await fetch('/upload', {
    method: 'POST',
    // The program reads the body into one buffer of this size.
    headers: { 'Content-Type': 'application/octet-stream', 'X-Upload-Bytes': String(bytes.byteLength) },
    body: bytes,
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`upload failed (${response.status}): ${text}`);
  return text;
}

/** The program's own scheme answers the JPEG that `get_export_image` would send as base64 text. */
const exportImageAddress = async (path: string, maxPx: number | null) =>
  `/export-image/${maxPx ?? 0}/` + path.split('/').filter(Boolean).map(encodeURIComponent).join('/');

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
    upload: postUpload,
    exportImageUrl: exportImageAddress,
  };
}

let current: Transport | undefined;

export function transport(): Transport {
  current ??= bridgeTransport();
  return current;
}

/** @internal Tests put a host double in place of the program. */
export function setTransport(next: Transport | undefined): void {
  current = next;
}
