import { defineConfig } from 'vitest/config';

// End-to-end tests: the real program under a virtual display, driven through WebKitWebDriver.
export default defineConfig({
  test: {
    root: __dirname,
    include: ['**/*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
