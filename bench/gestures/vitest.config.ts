import { defineConfig } from "vitest/config";

// The gesture benchmark drives the real program, as the end-to-end tests do.
export default defineConfig({
  test: {
    root: __dirname,
    include: ["*.webkit.e2e.ts"],
    environment: "node",
    testTimeout: 3_000_000,
    hookTimeout: 900_000,
  },
});
