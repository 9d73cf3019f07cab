import { resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import {
  BROWSER_DEPENDENCIES,
  loadAverage,
  WEBKIT_DRIVER_SETUP,
  webkitBrowser,
} from '../../frontend/test/webkitBrowser';

// The font picker benchmark runs in the engine the program ships with, on the
// page's own picker from frontend/.
export default defineConfig({
  plugins: [react()],
  // React as the program ships it: its development build does extra work on every commit.
  define: { 'process.env.NODE_ENV': JSON.stringify('production') },
  server: { fs: { allow: [resolve(__dirname, '../..')] } },
  optimizeDeps: { include: BROWSER_DEPENDENCIES },
  test: {
    root: __dirname,
    include: ['*.webkit.tsx'],
    globals: true,
    testTimeout: 180_000,
    globalSetup: [WEBKIT_DRIVER_SETUP],
    browser: { ...webkitBrowser(), commands: { loadAverage } },
  },
});
