import { resolve } from "node:path";
import { defineConfig } from "vitest/config";
import {
  BROWSER_DEPENDENCIES,
  WEBKIT_DRIVER_SETUP,
  webkitBrowser,
} from "../../frontend/test/webkitBrowser";

// The photo filter benchmark runs in the engine the program ships with; it
// reads the page's own filter module from frontend/.
export default defineConfig({
  server: { fs: { allow: [resolve(__dirname, "../..")] } },
  optimizeDeps: { include: BROWSER_DEPENDENCIES.filter((d) => d === "react") },
  test: {
    root: __dirname,
    include: ["*.webkit.ts"],
    globals: true,
    testTimeout: 120_000,
    globalSetup: [WEBKIT_DRIVER_SETUP],
    browser: webkitBrowser(),
  },
});
