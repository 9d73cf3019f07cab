// Files dropped onto the window from the desktop. The page sees the drag but
// not the files; the program kept their paths and hands them over when asked
// with "kalemo-drop:<id>", in the event "dropped-paths" {id, paths}.
import { invoke, listen } from '../host';

const DROP_MESSAGE_PREFIX = 'kalemo-drop:';
const DROP_ANSWER_MS = 3000;

// A drag from the desktop carries files or their addresses.
export const isFileDrag = (types: readonly string[] | DOMStringList | null | undefined) => {
  const list = types ? Array.from(types as ArrayLike<string>) : [];
  return list.includes('Files') || list.includes('text/uri-list');
};

const newDropRequestId = () => Math.random().toString(36).slice(2);

// The paths of the latest drop, or null when the program does not answer in time.
export async function dropBridgePaths(timeoutMs = DROP_ANSWER_MS): Promise<string[] | null> {
  const id = newDropRequestId();
  let settle: (paths: string[] | null) => void = () => {};
  const answer = new Promise<string[] | null>((resolve) => (settle = resolve));
  let stop: (() => void) | undefined;
  const timer = setTimeout(() => settle(null), timeoutMs);
  try {
    // Listening first, so the answer cannot slip past.
    stop = await listen<{ id: string; paths: unknown }>('dropped-paths', (e) => {
      if (e.payload?.id !== id) return;
      const paths = e.payload.paths;
      settle(Array.isArray(paths) && paths.every((p) => typeof p === 'string') ? paths : null);
    });
    await invoke('plugin:app|post_message', { message: DROP_MESSAGE_PREFIX + id });
    return await answer;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
    stop?.();
  }
}
