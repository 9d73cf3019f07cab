import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';
import { BROWSER_DEPENDENCIES, WEBKIT_DRIVER_SETUP, webkitBrowser } from '../../frontend/test/webkitBrowser';

// The print renderer runs in the engine the program ships with, on the
// page's own render modules from frontend/.
export default defineConfig({
  server: { fs: { allow: [resolve(__dirname, '../..')] } },
  optimizeDeps: { include: BROWSER_DEPENDENCIES },
  test: {
    root: __dirname,
    include: ['*.webkit.ts'],
    globals: true,
    testTimeout: 600_000,
    globalSetup: [WEBKIT_DRIVER_SETUP],
    browser: webkitBrowser(),
  },
});
