// The library's masonry grid in the real window: cards of different shapes, each laid
// in its own column, none over another.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { solidPng } from "./png";
import {
  answerFolderDialog,
  closeResourceHub,
  grantFolders,
  startProgram,
  waitForValue,
  xdotool,
  type Program,
} from "./program";

let program: Program | undefined;

afterEach(async () => {
  await program?.stop();
  program = undefined;
});

const spread = {
  id: "sp_a",
  templateId: "",
  margin: 0,
  imageIds: [],
  transforms: {},
  textEdits: {},
  addedTexts: [],
  typos: [],
};

type Box = { left: number; top: number; right: number; bottom: number };
const overlaps = (a: Box, b: Box) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

describe("the library grid", () => {
  it("lays two element PNGs of different shape from a folder side by side, neither over the other", async () => {
    program = await startProgram();
    const { browser, dataHome } = program;
    const mine = path.join(dataHome, "Mine");
    const elements = path.join(mine, "element");
    mkdirSync(elements, { recursive: true });
    // Both wider than a column at the default size, one wide and one tall.
    writeFileSync(
      path.join(elements, "a-rong.png"),
      solidPng(400, 200, [220, 30, 90, 255]),
    );
    writeFileSync(
      path.join(elements, "b-cao.png"),
      solidPng(200, 400, [30, 90, 220, 255]),
    );
    grantFolders(dataHome, [mine]);
    const albumPath = path.join(dataHome, "Grid.album");
    writeFileSync(
      albumPath,
      JSON.stringify({
        version: 1,
        size: "30x30",
        imagePaths: [],
        spreads: [spread],
        settings: {},
      }),
    );

    await closeResourceHub(browser);
    // A Mine folder picked once is read again at every start.
    await browser.execute((root: string) => {
      localStorage.setItem("folioforge2.userLibrary", root);
      location.reload();
    }, mine);
    await waitForValue(
      browser,
      () => browser.execute(() => Boolean(window.__kf)).catch(() => false),
      (up) => up,
      "the page did not come back",
      { timeout: 20_000 },
    );
    await closeResourceHub(browser);
    const windowId = (
      await xdotool("search", "--name", "^Kalemo Folio$")
    ).split("\n")[0];
    await browser.$("button=Mở album").click();
    await answerFolderDialog(windowId, albumPath);
    await browser.$(".stage-host canvas").waitForExist({ timeout: 15_000 });
    await browser.$('[data-testid="library-tab-mine"]').click();
    await browser.$('.kho-cat[data-cat="element"]').click();

    // Once both pictures are loaded and measured, the cards stand where the grid put them.
    const boxes = await waitForValue(
      browser,
      () =>
        browser.execute(() => {
          const grid = document.querySelector('[data-testid="library-grid"]')!;
          const images = Array.from(grid.querySelectorAll("img"));
          const loaded =
            images.length === 2 &&
            images.every((img) => img.complete && img.naturalWidth > 0);
          const g = grid.getBoundingClientRect();
          const cells = Array.from(
            grid.querySelectorAll(".kho-cell"),
            (cell) => {
              const r = cell.getBoundingClientRect();
              return {
                left: r.left,
                top: r.top,
                right: r.right,
                bottom: r.bottom,
              };
            },
          );
          return { loaded, grid: { left: g.left, right: g.right }, cells };
        }),
      (seen) => seen.loaded,
      "the two element cards did not show their pictures",
      { timeout: 15_000 },
    );
    const [a, b] = boxes.cells;
    expect(boxes.cells).toHaveLength(2);
    expect(overlaps(a, b), JSON.stringify(boxes)).toBe(false);
    const half = (boxes.grid.right - boxes.grid.left) / 2;
    for (const cell of boxes.cells) {
      expect(cell.right - cell.left).toBeLessThanOrEqual(half);
      expect(cell.right).toBeLessThanOrEqual(boxes.grid.right + 0.5);
    }
  }, 90_000);
});
