// Vitest's browser mode in the engine the program ships with: WebKitGTK's
// MiniBrowser, driven by WebKitWebDriver (started by test/webkit-driver.ts)
// under the virtual display of scripts/with-display.sh.
import { loadavg } from 'node:os';
import { webdriverio } from '@vitest/browser-webdriverio';

// WebKitWebDriver's port, chosen once here; test/webkit-driver.ts starts the driver on it.
process.env.KALEMO_WD_PORT ??= String(4444 + (process.pid % 2000));
const webkitDriverPort = Number(process.env.KALEMO_WD_PORT);

// A browser command for benchmarks: the machine's load, stated with every figure.
export const loadAverage = () =>
  loadavg()
    .map((v) => v.toFixed(1))
    .join(' ');

export const WEBKIT_DRIVER_SETUP = new URL('./webkit-driver.ts', import.meta.url).pathname;

// Dependencies bundled up front, so the optimizer does not reload the page mid-run.
export const BROWSER_DEPENDENCIES = ['react', 'react-dom/client', 'konva', 'react-konva', 'zustand'];

export function webkitBrowser() {
  return {
    enabled: true,
    headless: false,
    provider: webdriverio({
      hostname: '127.0.0.1',
      port: webkitDriverPort,
      capabilities: {
        'webkitgtk:browserOptions': {
          binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
          args: ['--automation'],
        },
      } as WebdriverIO.Capabilities,
      // WebKitWebDriver refuses a session request that names a browser.
      transformRequest: (request: RequestInit & { body?: unknown }) => dropBrowserName(request),
    }),
    instances: [{ browser: 'safari' as const }],
  };
}

function dropBrowserName<T extends { body?: unknown }>(request: T): T {
  if (typeof request.body !== 'string' || !request.body.includes('browserName')) return request;
  try {
    const body = JSON.parse(request.body);
    const caps = body?.capabilities;
    delete caps?.alwaysMatch?.browserName;
    for (const c of caps?.firstMatch ?? []) delete c.browserName;
    delete body?.desiredCapabilities?.browserName;
    return { ...request, body: JSON.stringify(body) };
  } catch {
    return request;
  }
}
