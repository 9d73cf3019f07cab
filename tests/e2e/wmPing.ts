// Pings of a window's event loop as a window manager sends them (wm_ping.c): how long the
// program's main thread kept its window waiting, without the driver's own round trip.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Builds the pinger; the function it gives pings the window every `periodMs` for `durationMs`
// and resolves with each ping's round trip in ms.
export async function windowPinger(windowId: string): Promise<(periodMs: number, durationMs: number) => Promise<number[]>> {
  const binary = path.join(path.dirname(process.env.KALEMO_BIN!), 'e2e-wm-ping');
  const { stdout: flags } = await run('pkg-config', ['--cflags', '--libs', 'x11']);
  await run('cc', ['-O2', '-o', binary, path.join(__dirname, 'wm_ping.c'), ...flags.trim().split(/\s+/)]);
  return async (periodMs, durationMs) => {
    const { stdout } = await run(binary, [windowId, String(periodMs), String(durationMs)]);
    return stdout.trim().split('\n').map(Number);
  };
}
