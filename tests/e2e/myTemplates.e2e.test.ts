// "My templates" in the real window: a spread's frames kept from the spread's
// right-click menu as a layout of the user's own, then found in the layout dock
// and applied to another spread.
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { canvasDriver, sleep } from "./canvas";
import {
  answerFolderDialog,
  closeResourceHub,
  startProgram,
  waitForValue,
  xdotool,
  type Program,
} from "./program";

let program: Program;
let windowId: string;
let albumPath: string;

// Two blank spreads, each with two frames drawn by hand: the first one's is the
// arrangement kept, the second one's is replaced by it.
const KEPT = {
  0: { x: 0.05, y: 0.1, w: 0.3, h: 0.8 },
  1: { x: 0.55, y: 0.15, w: 0.4, h: 0.35 },
};
const OTHER = {
  0: { x: 0.1, y: 0.5, w: 0.35, h: 0.4 },
  1: { x: 0.6, y: 0.05, w: 0.3, h: 0.9 },
};
const spread = (id: string, slotRects: object) => ({
  id,
  templateId: "",
  margin: 0,
  imageIds: ["", ""],
  transforms: {},
  slotRects,
  textEdits: {},
  addedTexts: [],
  typos: [],
});

interface StoredSpread {
  templateId: string;
  slotRects?: Record<string, unknown>;
}

beforeAll(async () => {
  program = await startProgram();
  const { browser, dataHome } = program;
  albumPath = path.join(dataHome, "Layouts.album");
  writeFileSync(
    albumPath,
    JSON.stringify({
      version: 1,
      size: "30x30",
      imagePaths: [],
      spreads: [spread("sp_a", KEPT), spread("sp_b", OTHER)],
      settings: {},
    }),
  );
  await closeResourceHub(browser);
  windowId = (await xdotool("search", "--name", "^Kalemo Folio$")).split(
    "\n",
  )[0];
  await xdotool("windowmove", "--sync", windowId, "0", "0");
  await browser.$("button=Mở album").click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$(".stage-host canvas").waitForExist({ timeout: 15_000 });
});

afterAll(async () => {
  await program?.stop();
});

// The centre of the first element matching the selector whose text holds `text`, in window points.
const centreOfText = (selector: string, text: string) =>
  program.browser.execute(
    (selector: string, text: string) => {
      const el = [...document.querySelectorAll(selector)].find((e) =>
        e.textContent?.includes(text),
      );
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return [
        String(Math.round(r.left + r.width / 2)),
        String(Math.round(r.top + r.height / 2)),
      ];
    },
    selector,
    text,
  ) as Promise<string[] | null>;

async function clickText(selector: string, text: string): Promise<void> {
  const at = await centreOfText(selector, text);
  if (!at) throw new Error(`nothing of ${selector} reads ${text}`);
  await xdotool("mousemove", "--window", windowId, ...at);
  await xdotool("click", "1");
}

const albumView = () =>
  program.browser.execute(() =>
    (
      window as unknown as {
        __kfAlbumView: () => { currentIndex: number; spreads: StoredSpread[] };
      }
    ).__kfAlbumView(),
  ) as Promise<{ currentIndex: number; spreads: StoredSpread[] }>;

describe("My templates", () => {
  it('keeps the spread\'s frames with "Save layout as template" and applies them to another spread from the dock', async () => {
    const { browser } = program;
    const { boxOf, hostBox, click, move } = canvasDriver(program, windowId);
    // The spread's background, between the two frames.
    await move(await hostBox(), 0.45, 0.7);
    await sleep(150);
    await xdotool("click", "3");
    const menu = browser.$('.ctx-menu[data-menu="spread"]');
    await menu.waitForExist({
      timeout: 5_000,
      timeoutMsg: "the right click opened no spread menu",
    });
    await clickText(
      '.ctx-menu[data-menu="spread"] button',
      "Lưu layout thành mẫu",
    );
    await menu.waitForExist({ timeout: 5_000, reverse: true });

    // To the second spread, and its layouts.
    await xdotool("key", "--clearmodifiers", "Next");
    await browser.waitUntil(
      async () => (await albumView()).currentIndex === 1,
      {
        timeout: 5_000,
        timeoutMsg: "Page Down did not show the second spread",
      },
    );
    await click(await boxOf('[data-testid="layout-dock-toggle"]'), 0.5, 0.5);
    await browser
      .$('[data-testid="layout-dock"]')
      .waitForExist({ timeout: 5_000 });
    await browser
      .$(".layout-dock .segments")
      .$("button=Mẫu của tôi (1)")
      .waitForExist({
        timeout: 5_000,
        timeoutMsg: 'the dock shows no "My templates" tab with the kept layout',
      });
    await clickText(".layout-dock .segments button", "Mẫu của tôi");
    const thumb = browser.$(
      '.layout-dock .dock-thumb[data-template^="custom_"]',
    );
    await thumb.waitForExist({
      timeout: 5_000,
      timeoutMsg: 'the kept layout is not under "My templates"',
    });
    const id = await thumb.getAttribute("data-template");
    await click(
      await boxOf(`.layout-dock .dock-thumb[data-template="${id}"]`),
      0.5,
      0.5,
    );

    const album = await waitForValue(
      browser,
      () =>
        JSON.parse(readFileSync(albumPath, "utf8")) as {
          spreads: StoredSpread[];
        },
      (a) => a.spreads[1]?.templateId === id,
      "the kept layout was not applied to the second spread",
    );
    // The first spread keeps its own frames; the second takes the kept ones as its layout.
    expect(album.spreads[0].templateId).toBe("");
    expect(album.spreads[1].slotRects ?? {}).toEqual({});
    const kept = (await browser.execute(
      () =>
        JSON.parse(
          localStorage.getItem("folioforge2.customLayouts") ?? "[]",
        ) as { id: string; slots: object[] }[],
    )) as { id: string; slots: object[] }[];
    expect(kept.map((t) => t.id)).toEqual([id]);
    expect(kept[0].slots).toEqual([
      expect.objectContaining(KEPT[0]),
      expect.objectContaining(KEPT[1]),
    ]);
  });
});
