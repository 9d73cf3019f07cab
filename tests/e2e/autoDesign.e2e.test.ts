import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { getTemplate } from '../../frontend/templates/lookup';
import { canvasDriver, savedAlbum, type Box } from './canvas';
import { answerFolderDialog, closeResourceHub, startProgram, xdotool, type Program } from './program';

const run = promisify(execFile);
const PHOTOS = 60;
let program: Program;
let windowId: string;
let driver: ReturnType<typeof canvasDriver>;

interface AlbumView {
  imageIds: string[];
  currentIndex: number;
  spreads: { id: string; templateId: string; isCover: boolean; imageIds: string[] }[];
}

const albumView = () =>
  program.browser.execute(() =>
    (window as unknown as { __kfAlbumView: () => unknown }).__kfAlbumView(),
  ) as Promise<AlbumView>;
const placed = (view: AlbumView) =>
  view.spreads.filter((s) => !s.isCover).flatMap((s) => s.imageIds.filter((id) => id));

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
  driver = canvasDriver(program, windowId);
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
        return run('vips', [
          'gaussnoise',
          path.join(folder, `IMG_${String(i).padStart(3, '0')}.jpg`),
          String(w),
          String(h),
        ]);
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

  it("replaces the current spread's layout with one chosen in the dock", async () => {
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

  it('"Stars decide the role" lets a five-star photo open its spread when the number of spreads is chosen', async () => {
    const { browser, dataHome } = program;
    // The wizard's answer without the extension: the program adds it.
    const albumPath = path.join(dataHome, 'Album.album');
    // The tray lists the photos by capture time, the order the design takes them in: the
    // third photo, as an even share of 60 photos puts more than two on the first spread.
    const trayOrder = (await browser.execute(() => {
      const grid = document.querySelector('.tray-grid')!;
      const cells = [...document.querySelectorAll<HTMLElement>('.tray-cell')];
      return grid.scrollTop === 0 ? cells.map((cell) => cell.dataset.photoId!) : [];
    })) as string[];
    const [first, second, star] = trayOrder;
    expect(star).toBeDefined();
    // The real pointer on the element's middle, once it is scrolled into sight.
    const clickOn = async (selector: string) => {
      const element = await browser.$(selector).getElement();
      await element.waitForExist({ timeout: 10_000 });
      await element.scrollIntoView({ block: 'center' });
      const box = (await browser.execute(
        (e: Element) => {
          const r = e.getBoundingClientRect();
          return { left: r.left, top: r.top, width: r.width, height: r.height };
        },
        element as unknown as Element,
      )) as Box;
      await xdotool('windowfocus', '--sync', windowId);
      await driver.click(box, 0.5, 0.5);
    };
    const starCell = `.tray-cell[data-photo-id="${star}"]`;
    await clickOn(starCell);
    await browser.waitUntil(
      async () => ((await browser.$(starCell).getAttribute('class')) ?? '').includes('selected'),
      {
        timeout: 5_000,
        timeoutMsg: 'the photo was not selected',
      },
    );
    await xdotool('key', '--clearmodifiers', '5');
    await savedAlbum<{ photoMeta?: Record<string, { rating?: number }> }>(
      program,
      albumPath,
      (a) => a.photoMeta?.[star]?.rating === 5,
      '5 did not rate the selected photo',
    );

    const starsBox = '//label[contains(., "Số sao quyết định vai trò")]/input';
    const starsChecked = () => browser.$(starsBox).isSelected();
    // Designs the album in the spread-count mode with the box as given; gives the saved spread
    // holding the star and the photos placed in it.
    const design = async (starsDecide: boolean) => {
      const before = await albumView();
      await clickOn('[data-testid="auto-design-open"]');
      const runButton = browser.$('[data-testid="auto-design-run"]');
      await runButton.waitForExist({ timeout: 5_000 });
      await browser.$('[data-testid="spread-count"]').waitForExist({ timeout: 5_000 });
      await browser.waitUntil(() => runButton.isEnabled(), { timeout: 5_000 });
      expect(await starsChecked()).toBe(true);
      if (!starsDecide) {
        await clickOn(starsBox);
        await browser.waitUntil(async () => !(await starsChecked()), {
          timeout: 5_000,
          timeoutMsg: 'the box stayed on',
        });
      }
      await clickOn('[data-testid="auto-design-run"]');
      await runButton.waitForExist({ timeout: 5_000, reverse: true });
      const designed = (await albumView()).spreads.map((s) => s.id);
      expect(designed).not.toEqual(before.spreads.map((s) => s.id));
      const saved = await savedAlbum<{ spreads: { id: string; templateId: string; imageIds: string[] }[] }>(
        program,
        albumPath,
        (a) => a.spreads.map((s) => s.id).join() === designed.join(),
        'the new design was not saved',
      );
      const spread = saved.spreads.find((s) => s.imageIds.includes(star))!;
      return { spread, photos: spread.imageIds.filter((id) => id) };
    };

    const withStars = await design(true);
    // The photos before the star end the spread before it: the star opens its own.
    expect(withStars.photos).not.toContain(first);
    expect(withStars.photos).not.toContain(second);
    expect(withStars.photos.length).toBeGreaterThan(1);
    // The star's frame is larger than every other frame of the layout the saved spread names
    // (a built-in layout: this fresh profile has no library loaded).
    const slots = getTemplate(withStars.spread.templateId)?.slots ?? [];
    const areas = slots.map((slot) => slot.w * slot.h);
    const starArea = areas[withStars.spread.imageIds.indexOf(star)];
    expect(areas.length).toBe(withStars.spread.imageIds.length);
    expect(areas.filter((area) => area >= starArea)).toEqual([starArea]);
    // Without the box the photos are shared evenly and the star stays inside the first spread.
    const withoutStars = await design(false);
    expect(withoutStars.photos).toContain(second);
  });
});
