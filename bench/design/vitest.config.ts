import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';
import { BROWSER_DEPENDENCIES, WEBKIT_DRIVER_SETUP, webkitBrowser } from '../../frontend/test/webkitBrowser';

// Automatic design runs in the engine the program ships with, over the
// page's own modules and built-in catalogue from frontend/.
export default defineConfig({
  server: { fs: { allow: [resolve(__dirname, '../..')] } },
  optimizeDeps: { include: BROWSER_DEPENDENCIES.filter((d) => d === 'zustand') },
  test: {
    root: __dirname,
    include: ['*.webkit.ts'],
    globals: true,
    testTimeout: 300_000,
    globalSetup: [WEBKIT_DRIVER_SETUP],
    browser: webkitBrowser(),
  },
});
