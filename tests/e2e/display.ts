// Each end-to-end file gets a virtual display and a session bus of its own from
// scripts/with-display.sh, so files run side by side: the program, its driver and the
// file's xdotool calls all use them.
import { spawn, type ChildProcess } from 'node:child_process';
import path from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { removeDataHomes } from './program';

const withDisplay = path.resolve(__dirname, '../../scripts/with-display.sh');
let holder: ChildProcess | undefined;

// What the script gives the command it runs, printed by a command that then waits.
function startDisplay(): Promise<Record<string, string>> {
  const env: NodeJS.ProcessEnv = { ...process.env };
  delete env.KALEMO_HAVE_DISPLAY;
  // The command holds the display until its input closes: at the end of the file, or when
  // this worker ends in any way.
  holder = spawn(withDisplay, ['sh', '-c', 'echo "$DISPLAY $XAUTHORITY $DBUS_SESSION_BUS_ADDRESS"; exec cat >/dev/null'], {
    env,
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let text = '';
    holder!.stdout!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (!text.includes('\n')) return;
      const [DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS] = text.trim().split(' ');
      resolve({ DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS });
    });
    holder!.once('exit', (code) => reject(new Error(`scripts/with-display.sh ended (${code}) before giving a display`)));
  });
}

beforeAll(async () => {
  Object.assign(process.env, await startDisplay(), { KALEMO_HAVE_DISPLAY: '1' });
}, 30_000);

afterAll(async () => {
  removeDataHomes();
  if (!holder || holder.exitCode !== null || holder.signalCode !== null) return;
  const ended = new Promise((resolve) => holder!.once('exit', resolve));
  holder.stdin?.end();
  await ended;
}, 30_000);
