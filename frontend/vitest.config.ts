import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { webdriverio } from '@vitest/browser-webdriverio';

// WebKitWebDriver's port, chosen once here; test/webkit-driver.ts starts the driver on it.
process.env.KALEMO_WD_PORT ??= String(4444 + (process.pid % 2000));
const webkitDriverPort = Number(process.env.KALEMO_WD_PORT);

// Two projects: `unit` runs plain logic in jsdom; `browser` runs canvas, text and
// rendering tests in the engine the program ships with (WebKitGTK's MiniBrowser,
// driven by WebKitWebDriver under the virtual display of scripts/test.sh).
export default defineConfig({
  plugins: [react()],
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          environment: 'jsdom',
          include: ['**/*.test.ts', '**/*.test.tsx'],
          exclude: ['**/*.browser.test.*', 'node_modules/**', 'dist/**'],
        },
      },
      {
        extends: true,
        optimizeDeps: {
          include: ['react', 'react-dom/client', 'konva', 'react-konva', 'pdf-lib', 'zustand'],
        },
        test: {
          name: 'browser',
          include: ['**/*.browser.test.ts', '**/*.browser.test.tsx'],
          exclude: ['node_modules/**', 'dist/**'],
          globalSetup: ['./test/webkit-driver.ts'],
          browser: {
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
            instances: [{ browser: 'safari' }],
          },
        },
      },
    ],
  },
});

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
