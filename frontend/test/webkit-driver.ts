// Starts WebKitWebDriver for the browser project and stops it afterwards.
import { spawn, type ChildProcess } from 'node:child_process';
import net from 'node:net';

let driver: ChildProcess | undefined;

function waitForPort(port: number, timeoutMs: number): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  return new Promise((resolve, reject) => {
    const attempt = () => {
      const socket = net.connect(port, '127.0.0.1');
      socket.once('connect', () => {
        socket.end();
        resolve();
      });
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
  const webkitDriverPort = Number(process.env.KALEMO_WD_PORT);
  // The browser paints on the CPU. Without a GPU (as on the test machines) Skia's GPU painting
  // runs on Mesa's software GL, whose painting threads now and then crash the web process on a
  // loaded machine (the kernel logs a SkiaGPUWorker fault in swrast_dri.so) and end the run;
  // the canvas and text pixels the tests check come out alike either way.
  const env = { ...process.env, WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' };
  driver = spawn('WebKitWebDriver', [`--port=${webkitDriverPort}`, '--host=127.0.0.1'], { stdio: 'ignore', env });
  driver.unref();
  await waitForPort(webkitDriverPort, 10_000);
  // The browser session is closed after global teardown, so the driver stays
  // until the test process itself ends.
  process.once('exit', () => driver?.kill());
}
