import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { answerFolderDialog, closeResourceHub, startProgram, xdotool, type Program } from './program';

const run = promisify(execFile);
const PHOTOS = 60;
let program: Program;
let windowId: string;

interface AlbumView {
  imageIds: string[];
  currentIndex: number;
  spreads: { id: string; templateId: string; isCover: boolean; imageIds: string[] }[];
}

const albumView = () =>
  program.browser.execute(() => (window as unknown as { __kfAlbumView: () => unknown }).__kfAlbumView()) as Promise<AlbumView>;
const placed = (view: AlbumView) => view.spreads.filter((s) => !s.isCover).flatMap((s) => s.imageIds.filter((id) => id));

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential('automatic design in the window', () => {
  it('imports 60 generated photos into a new album', async () => {
    const { browser, dataHome } = program;
    const folder = path.join(dataHome, 'Shoot');
    mkdirSync(folder, { recursive: true });
    // Landscape, portrait and square photos, so layouts are chosen by orientation.
    const shapes = [
      [90, 60],
      [60, 90],
      [70, 70],
    ];
    await Promise.all(
      Array.from({ length: PHOTOS }, (_, i) => {
        const [w, h] = shapes[i % 3];
        return run('vips', ['gaussnoise', path.join(folder, `IMG_${String(i).padStart(3, '0')}.jpg`), String(w), String(h)]);
      }),
    );
    await browser.$('[data-testid="new-album"]').click();
    await browser.$('[data-testid="new-album-wizard"]').waitForExist({ timeout: 5_000 });
    await browser.$('[data-testid="wizard-size"]').selectByAttribute('value', '30x30');
    await browser.$('[data-testid="wizard-continue"]').click();
    await browser.$('[data-testid="wizard-create"]').click();
    await answerFolderDialog(windowId, path.join(dataHome, 'Album'));
    await browser.$('[data-testid="spread-sheet"]').waitForExist({ timeout: 10_000 });

    await browser.$('[data-testid="tray-import-folder"]').click();
    await answerFolderDialog(windowId, folder);
    await browser.waitUntil(async () => (await albumView()).imageIds.length === PHOTOS, {
      timeout: 30_000,
      timeoutMsg: 'the photos did not arrive in the album',
    });
  });

  it('designs spreads that use every photo exactly once', async () => {
    const { browser } = program;
    const openButton = browser.$('[data-testid="auto-design-open"]');
    await browser.waitUntil(() => openButton.isEnabled(), { timeout: 10_000 });
    await openButton.click();
    const runButton = browser.$('[data-testid="auto-design-run"]');
    await runButton.waitForExist({ timeout: 5_000 });
    await browser.waitUntil(() => runButton.isEnabled(), { timeout: 5_000 });
    await runButton.click();
    await runButton.waitForExist({ timeout: 5_000, reverse: true });

    const view = await albumView();
    const ids = placed(view);
    expect(ids).toHaveLength(PHOTOS);
    expect(new Set(ids).size).toBe(PHOTOS);
    expect([...ids].sort()).toEqual([...view.imageIds].sort());
    const designed = view.spreads.filter((s) => !s.isCover);
    expect(designed.length).toBeGreaterThan(1);
    expect(designed.every((s) => s.templateId !== '')).toBe(true);
    // The current page is the first new spread, after the kept cover.
    expect(view.spreads[view.currentIndex].id).toBe(designed[0].id);
  });

  it('replaces the current spread\'s layout with one chosen in the dock', async () => {
    const { browser } = program;
    const before = await albumView();
    const current = before.spreads[before.currentIndex];
    await browser.$('[data-testid="layout-dock-toggle"]').click();
    await browser.$('[data-testid="layout-dock"]').waitForExist({ timeout: 5_000 });
    const choice = (await browser.execute((currentId: string) => {
      const thumbs = [...document.querySelectorAll<HTMLButtonElement>('.dock-thumb')];
      return thumbs.map((t) => t.dataset.template).find((id) => id && id !== currentId) ?? null;
    }, current.templateId)) as string | null;
    expect(choice).not.toBeNull();
    await browser.$(`.dock-thumb[data-template="${choice}"]`).click();
    await browser.waitUntil(async () => (await albumView()).spreads[before.currentIndex].templateId === choice, {
      timeout: 5_000,
      timeoutMsg: 'the chosen layout was not applied',
    });
    const after = (await albumView()).spreads[before.currentIndex];
    expect(after.id).toBe(current.id);
    expect(after.imageIds.filter((id) => id).sort()).toEqual(current.imageIds.filter((id) => id).sort());
    // Every other spread is as it was.
    const others = (v: AlbumView) => v.spreads.filter((_, i) => i !== before.currentIndex);
    expect(others(await albumView())).toEqual(others(before));
  });
});
