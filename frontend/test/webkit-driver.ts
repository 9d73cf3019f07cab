// Starts WebKitWebDriver for the browser project and stops it afterwards.
import { spawn, type ChildProcess } from 'node:child_process';
import net from 'node:net';

// Chosen once in the process that loads the config; globalSetup runs there too.
export const webkitDriverPort = Number(process.env.KALEMO_WD_PORT ?? 4444 + (process.pid % 2000));
process.env.KALEMO_WD_PORT = String(webkitDriverPort);

let driver: ChildProcess | undefined;

function waitForPort(port: number, timeoutMs: number): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  return new Promise((resolve, reject) => {
    const attempt = () => {
      const socket = net.connect(port, '127.0.0.1');
      socket.once('connect', () => { socket.end(); resolve(); });
      socket.once('error', () => {
        socket.destroy();
        if (Date.now() > deadline) reject(new Error(`WebKitWebDriver did not listen on ${port}`));
        else setTimeout(attempt, 100);
      });
    };
    attempt();
  });
}

export default async function setup() {
  driver = spawn('WebKitWebDriver', [`--port=${webkitDriverPort}`, '--host=127.0.0.1'], { stdio: 'ignore' });
  await waitForPort(webkitDriverPort, 10_000);
  return () => { driver?.kill(); };
}
