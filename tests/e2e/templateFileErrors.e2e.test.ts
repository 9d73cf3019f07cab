// A saved template the user opens that cannot be read, in the real window: the
// failure is told in a message box the user closes, not in a passing toast.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { grantFolders, closeNewestDialog, programPids, startProgram, xdotool, type Program } from './program';

let program: Program;
let windowId: string;

async function closeHubIfShown(browser: WebdriverIO.Browser) {
  const close = browser.$('.hub-x');
  if (await close.waitForExist({ timeout: 5_000 }).catch(() => false)) {
    await close.click();
    await close.waitForExist({ timeout: 5_000, reverse: true });
  }
}

// The program's windows other than the main one that carry its name: its message boxes.
const programBoxes = async () =>
  (await xdotool('search', '--onlyvisible', '--name', '^Kalemo Folio$').catch(() => ''))
    .split('\n')
    .filter((id) => id && id !== windowId);

beforeAll(async () => {
  program = await startProgram();
  const { browser, dataHome } = program;
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  const designs = path.join(dataHome, 'Designs');
  mkdirSync(designs, { recursive: true });
  writeFileSync(path.join(designs, 'Hong.kqmau'), 'not a template at all');
  grantFolders(dataHome, [designs]);
  await browser.execute((dir: string) => {
    localStorage.setItem('folioforge2.designLibrary', dir);
    location.reload();
  }, designs);
  await browser.waitUntil(async () => (await browser.execute(() => Boolean(window.__kf)).catch(() => false)) === true, {
    timeout: 20_000,
  });
  await closeHubIfShown(browser);
});

afterAll(async () => {
  await program?.stop();
  for (const pid of program ? programPids(program.marker) : []) process.kill(pid, 'SIGTERM');
});

describe('a saved template that does not read', () => {
  it('is told in a message box when the user opens it', async () => {
    const { browser } = program;
    await browser.$('[data-testid="library-tab-design"]').click();
    const card = browser.$('[data-testid="design-card"][data-name="Hong"]');
    if (!(await card.isExisting())) await browser.$('.kho-cat[data-cat="other"]').click();
    await card.waitForExist({ timeout: 10_000, timeoutMsg: 'the damaged template is not listed' });
    // Real clicks from the window system, whose own times make the pair a double click
    // however late a busy page handles them; the first selects the card.
    const centre = (await browser.execute(() => {
      const r = document.querySelector('[data-testid="design-card"][data-name="Hong"]')!.getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    })) as [number, number];
    await xdotool('mousemove', '--window', windowId, String(centre[0]), String(centre[1]));
    await xdotool('click', '1');
    await browser.$('[data-testid="design-card"][data-name="Hong"].selected').waitForExist({
      timeout: 10_000,
      timeoutMsg: 'a click did not select the damaged template',
    });
    await xdotool('click', '--repeat', '2', '--delay', '80', '1');
    await browser.waitUntil(async () => (await programBoxes()).length > 0, {
      timeout: 30_000,
      timeoutMsg: 'no message box told that the template could not be read',
    });
    const toasts = (await browser.execute(() =>
      Array.from(document.querySelectorAll('.toast'), (t) => t.textContent ?? ''),
    )) as string[];
    expect(toasts).toEqual([]);
    await closeNewestDialog(windowId, 'Return');
    await browser.waitUntil(async () => (await programBoxes()).length === 0, {
      timeout: 10_000,
      timeoutMsg: 'the message box did not close',
    });
  });
});
