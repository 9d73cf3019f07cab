// Pings of a window's event loop as a window manager sends them (wm_ping.c): how long the
// program's main thread kept its window waiting, without the driver's own round trip.
import { execFile, spawn } from 'node:child_process';
import { renameSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Builds the pinger; the function it gives starts pinging the window every `periodMs`, and
// the stop it returns ends that and resolves with each ping's round trip in ms.
export async function windowPinger(windowId: string): Promise<(periodMs: number) => { stop(): Promise<number[]> }> {
  const binary = path.join(path.dirname(process.env.KALEMO_BIN!), 'e2e-wm-ping');
  const { stdout: flags } = await run('pkg-config', ['--cflags', '--libs', 'x11']);
  // Built aside and moved into place: files running side by side may build it at once.
  const built = `${binary}.${process.pid}`;
  await run('cc', ['-O2', '-o', built, path.join(__dirname, 'wm_ping.c'), ...flags.trim().split(/\s+/)]);
  renameSync(built, binary);
  return (periodMs) => {
    const pinger = spawn(binary, [windowId, String(periodMs)], { stdio: ['pipe', 'pipe', 'inherit'] });
    let out = '';
    pinger.stdout.on('data', (chunk: Buffer) => (out += chunk.toString()));
    const ended = new Promise<number | null>((resolve) => pinger.on('close', resolve));
    return {
      async stop() {
        pinger.stdin.end();
        const status = await ended;
        if (status !== 0) throw new Error(`the window pinger failed (${status})`);
        return out.trim().split('\n').map(Number);
      },
    };
  };
}
