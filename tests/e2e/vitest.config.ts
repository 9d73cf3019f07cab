import os from 'node:os';
import { defineConfig } from 'vitest/config';

// End-to-end tests: the real program under a virtual display, driven through WebKitWebDriver.
// Files run side by side, each with a display, a session bus and folders of its own
// (display.ts, program.ts); KALEMO_E2E_JOBS sets how many at once.
export default defineConfig({
  test: {
    root: __dirname,
    include: ['**/*.e2e.test.ts'],
    environment: 'node',
    setupFiles: ['./display.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    maxWorkers: Number(process.env.KALEMO_E2E_JOBS) || Math.max(1, Math.floor(os.availableParallelism() / 2)),
  },
});
