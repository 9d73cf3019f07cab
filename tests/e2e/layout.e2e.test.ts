import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { answerFolderDialog, closeResourceHub, startProgram, xdotool, type Program } from './program';

let program: Program;
let windowId: string;

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
});

afterAll(async () => {
  await program?.stop();
});

const rectOf = (sel: string) =>
  program.browser.execute((sel: string) => {
    const r = document.querySelector(sel)!.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height, viewW: window.innerWidth, viewH: window.innerHeight };
  }, sel);

describe.sequential('the main screen as laid out in the window', () => {
  it('shows the folder-import tooltip on few lines, inside the window', async () => {
    const { browser } = program;
    await browser.$('[data-testid="tray-import-folder"]').moveTo();
    await browser.$('.app-tip').waitForExist({ timeout: 5_000 });
    const tip = await rectOf('.app-tip');
    expect(tip.left).toBeGreaterThanOrEqual(0);
    expect(tip.right).toBeLessThanOrEqual(tip.viewW);
    // One or two lines of 12 px text, not a word per line.
    expect(tip.height).toBeLessThan(48);
  });

  it('fits the first step of the new-album wizard without a sideways scroll bar', async () => {
    const { browser } = program;
    await browser.$('[data-testid="new-album"]').click();
    const wizard = await browser.$('[data-testid="new-album-wizard"]');
    await wizard.waitForExist({ timeout: 5_000 });
    const overflow = await browser.execute(() => {
      const el = document.querySelector('[data-testid="new-album-wizard"]')!;
      return el.scrollWidth - el.clientWidth;
    });
    expect(overflow).toBeLessThanOrEqual(0);
  });

  it('draws a 30 × 30 cm spread twice as wide as high', async () => {
    const { browser, dataHome } = program;
    await browser.$('[data-testid="wizard-size"]').selectByAttribute('value', '30x30');
    await browser.$('[data-testid="wizard-continue"]').click();
    await browser.$('[data-testid="wizard-create"]').click();
    await answerFolderDialog(windowId, path.join(dataHome, 'Square'));
    await browser.$('[data-testid="spread-sheet"]').waitForExist({ timeout: 10_000 });
    // The cover of 30 × 30 has two pages as well.
    const sheet = await rectOf('[data-testid="spread-sheet"]');
    expect(sheet.width / sheet.height).toBeCloseTo(2, 1);
    const zone = await rectOf('[data-testid="work-zone"]');
    expect(sheet.width).toBeLessThanOrEqual(zone.width);
    expect(sheet.height).toBeLessThanOrEqual(zone.height);
  });

  it('closes the settings dialog with Escape', async () => {
    const { browser } = program;
    await browser.$('button[title^="Cài đặt"]').click();
    await browser.$('.modal.settings').waitForExist({ timeout: 5_000 });
    await xdotool('windowfocus', '--sync', windowId);
    await xdotool('key', '--clearmodifiers', 'Escape');
    await browser.$('.modal.settings').waitForExist({ timeout: 5_000, reverse: true });
  });

  it('fits the settings dialog in the window, its "Done" button in reach of the pointer', async () => {
    const { browser } = program;
    // The tooltip layer takes the title over once the pointer was there.
    await browser.$('.topbar-right button[title^="Cài đặt"], .topbar-right button[data-tip^="Cài đặt"]').click();
    await browser.$('.modal.settings').waitForExist({ timeout: 5_000 });
    const dialog = await rectOf('.modal.settings');
    expect(dialog.viewH).toBe(820);
    expect(dialog.top).toBeGreaterThanOrEqual(0);
    expect(dialog.bottom).toBeLessThanOrEqual(dialog.viewH);
    // Where the user sees it, without scrolling anything first.
    const done = await rectOf('.modal.settings .modal-foot .btn.primary');
    expect(done.bottom).toBeLessThanOrEqual(dialog.bottom);
    await xdotool('mousemove', '--window', windowId, String(Math.round(done.left + done.width / 2)), String(Math.round(done.top + done.height / 2)));
    await xdotool('click', '1');
    await browser.$('.modal.settings').waitForExist({ timeout: 5_000, reverse: true, timeoutMsg: 'a click on "Done" left the dialog open' });
  });

  // The ways a user closes the dialog: its buttons, Escape, and a click beside it.
  const clickAt = async (sel: string, fx = 0.5, fy = 0.5) => {
    const r = await rectOf(sel);
    await xdotool('mousemove', '--window', windowId, String(Math.round(r.left + fx * r.width)), String(Math.round(r.top + fy * r.height)));
    await xdotool('click', '1');
  };
  it.each([
    ['"Done"', () => clickAt('.modal.settings .modal-foot .btn.primary')],
    ['the ✕', () => clickAt('.modal.settings .modal-head .close')],
    ['Escape', () => xdotool('key', '--clearmodifiers', 'Escape')],
    ['a click beside it', () => clickAt('.modal-overlay', 0.03, 0.5)],
  ])('opens the File menu with the first click after the settings dialog closed with %s', async (_, close) => {
    const { browser } = program;
    await browser.$('.topbar-right button[title^="Cài đặt"], .topbar-right button[data-tip^="Cài đặt"]').click();
    await browser.$('.modal.settings').waitForExist({ timeout: 5_000 });
    await xdotool('windowfocus', '--sync', windowId);
    await close();
    await browser.$('.modal.settings').waitForExist({ timeout: 5_000, reverse: true });
    await clickAt('.cmenu-anchor > .cmenu-top');
    await browser.$('.cmenu-drop').waitForExist({ timeout: 3_000, timeoutMsg: 'the first click on "Tệp" opened no menu' });
    await clickAt('.cmenu-anchor > .cmenu-top');
    await browser.$('.cmenu-drop').waitForExist({ timeout: 3_000, reverse: true, timeoutMsg: 'a second click on "Tệp" left its menu open' });
  });
});
