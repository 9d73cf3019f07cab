import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { BROWSER_DEPENDENCIES, WEBKIT_DRIVER_SETUP, webkitBrowser } from './test/webkitBrowser';

// Two projects: `unit` runs plain logic in Node, and in jsdom only the files that read the
// DOM (a `// @vitest-environment jsdom` first line says so; a jsdom costs about a second of
// CPU to set up for each file); `browser` runs canvas, text and rendering tests in the engine
// the program ships with (WebKitGTK's MiniBrowser, driven by WebKitWebDriver under the
// virtual display of scripts/test.sh).
export default defineConfig({
  plugins: [react()],
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          environment: 'node',
          include: ['**/*.test.ts', '**/*.test.tsx'],
          exclude: ['**/*.browser.test.*', 'node_modules/**', 'dist/**'],
        },
      },
      {
        extends: true,
        optimizeDeps: { include: BROWSER_DEPENDENCIES },
        test: {
          name: 'browser',
          include: ['**/*.browser.test.ts', '**/*.browser.test.tsx'],
          exclude: ['node_modules/**', 'dist/**'],
          globalSetup: [WEBKIT_DRIVER_SETUP],
          browser: webkitBrowser(),
        },
      },
    ],
  },
});
