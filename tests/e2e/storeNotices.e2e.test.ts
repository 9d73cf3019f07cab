// The template store's notices in the real window: with the store switched on and
// no network, the background sync at start cannot fill the store's lists, and the
// user is told so in a toast once the resource hub no longer covers the window, in
// words that name no template (none was asked for).
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { closeResourceHub, programPids, startProgram, type Program } from './program';

let program: Program;

function artifact(name: string): string {
  const out = path.join(path.dirname(process.env.KALEMO_BIN!), 'e2e-artifacts');
  mkdirSync(out, { recursive: true });
  return path.join(out, name);
}

beforeAll(async () => {
  // Nothing listens at the store address: every request of the store is offline.
  program = await startProgram({
    env: { FOLIOFORGE2_KHO_BASE: 'http://127.0.0.1:9', FOLIOFORGE2_KHO_TOKEN: 'e2e-store-token-notices' },
  });
});

afterAll(async () => {
  await program?.stop();
  for (const pid of program ? programPids(program.marker) : []) process.kill(pid, 'SIGTERM');
});

describe('the store notice', () => {
  it('tells in a toast that the store could not be reached, once the hub is closed', async () => {
    const { browser } = program;
    const notice = browser.$('[data-testid="kho-notice"]');
    await closeResourceHub(browser);
    await notice.waitForDisplayed({ timeout: 30_000, timeoutMsg: 'no store notice was shown' });
    expect(await notice.getText()).toBe('Không có kết nối mạng — thư viện mẫu hiện các mẫu có trên máy này.');
    await browser.saveScreenshot(artifact('store-offline-notice.png'));
  });
});
