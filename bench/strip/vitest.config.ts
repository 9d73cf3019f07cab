import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import {
  BROWSER_DEPENDENCIES,
  loadAverage,
  WEBKIT_DRIVER_SETUP,
  webkitBrowser,
} from '../../frontend/test/webkitBrowser';

// The resident memory of the web processes of this run's browser: those
// below the WebKitWebDriver that listens on this run's port (other runs on
// the machine have their own driver and port).
function pageMemoryKb(): number {
  const procs = readdirSync('/proc').filter((d) => /^\d+$/.test(d));
  const read = (pid: string, file: string) => {
    try {
      return readFileSync(`/proc/${pid}/${file}`, 'utf8');
    } catch {
      return '';
    }
  };
  const field = (status: string, name: string) => new RegExp(`^${name}:\\s*(\\S+)`, 'm').exec(status)?.[1] ?? '';
  const port = `--port=${process.env.KALEMO_WD_PORT}`;
  const driver = procs.find((pid) => {
    const args = read(pid, 'cmdline').split('\0');
    return args[0].endsWith('WebKitWebDriver') && args.includes(port);
  });
  if (!driver) return 0;
  const status = new Map(procs.map((pid) => [pid, read(pid, 'status')]));
  const below = new Set([driver]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, s] of status) {
      if (!below.has(pid) && below.has(field(s, 'PPid'))) {
        below.add(pid);
        grew = true;
      }
    }
  }
  let kb = 0;
  for (const pid of below) {
    const s = status.get(pid) ?? '';
    if (field(s, 'Name').startsWith('WebKitWebProces')) kb += Number(field(s, 'VmRSS')) || 0;
  }
  return kb;
}

// The strip and grid benchmark runs in the engine the program ships with, on
// the page's own components from frontend/, as the program ships React.
export default defineConfig({
  plugins: [react()],
  define: { 'process.env.NODE_ENV': JSON.stringify('production') },
  server: { fs: { allow: [resolve(__dirname, '../..')] } },
  optimizeDeps: { include: BROWSER_DEPENDENCIES },
  test: {
    root: __dirname,
    include: ['*.webkit.tsx'],
    globals: true,
    testTimeout: 400_000,
    globalSetup: [WEBKIT_DRIVER_SETUP],
    // The page at the size of a program window (the bench's own area), not the test
    // browser's phone-sized default (414 × 896): the full-window grid fills the page.
    browser: { ...webkitBrowser(), viewport: { width: 1400, height: 860 }, commands: { pageMemoryKb, loadAverage } },
  },
});
