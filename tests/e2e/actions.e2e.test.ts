// The program's commands from the keyboard of the real window: the layer keys
// of the canvas act on its layers, the tray's keys on its photos, the photo
// viewer and the slide show take their keys before the page, a key rebound in the shortcut editor
// runs its command and the File menu prints the new key, and the page starts
// with every service its parts ask for.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { spreadWithTexts } from "./albumFixture";
import { solidPng } from "./png";
import {
  answerFolderDialog,
  closeResourceHub,
  invokeInPage,
  startProgram,
  xdotool,
  type Program,
} from "./program";

let program: Program;
let main: string;
let albumPath: string;
const photoPaths: string[] = [];
const photoIds: string[] = [];

const spread = (id: string) => spreadWithTexts(id, ["tx1", "tx2"]);

interface SavedSpread {
  zOrder?: string[];
  groups?: { keys: string[] }[];
  addedTexts: unknown[];
}
interface SavedAlbum {
  spreads: SavedSpread[];
  imagePaths: string[];
  photoMeta?: Record<string, { rating?: number; rejected?: boolean }>;
}
const savedAlbum = () =>
  JSON.parse(readFileSync(albumPath, "utf8")) as SavedAlbum;
const saved = () => savedAlbum().spreads;

// The paint order of the added texts (the spread's frame keeps its place below them).
const textOrder = (spreads: SavedSpread[]) =>
  (spreads[0].zOrder ?? []).filter((key) => key.startsWith("a")).join();

const press = async (combo: string) => {
  await xdotool("windowfocus", "--sync", main);
  await xdotool("key", "--clearmodifiers", combo);
};

// Waits until the autosaved file shows what the test expects.
async function fileShows(
  check: (spreads: SavedSpread[]) => boolean,
  what: string,
) {
  await program.browser
    .waitUntil(async () => check(saved()), { timeout: 10_000 })
    .catch(() => {
      throw new Error(`${what}; the file holds ${JSON.stringify(saved()[0])}`);
    });
}

// The same for what the file keeps of the album's photos.
async function photosShow(check: (album: SavedAlbum) => boolean, what: string) {
  await program.browser
    .waitUntil(async () => check(savedAlbum()), { timeout: 10_000 })
    .catch(() => {
      const { imagePaths, photoMeta } = savedAlbum();
      throw new Error(
        `${what}; the file holds ${JSON.stringify({ imagePaths, photoMeta })}`,
      );
    });
}

async function clickPhoto(id: string) {
  const cell = program.browser.$(`.tray-cell[data-photo-id="${id}"]`);
  await cell.waitForDisplayed({ timeout: 10_000 });
  await cell.click();
  await program.browser.waitUntil(
    async () => ((await cell.getAttribute("class")) ?? "").includes("selected"),
    { timeout: 5_000, timeoutMsg: `the photo ${id} was not selected` },
  );
}

// A press near the spread's top left corner, where it has no layer: the keys
// that follow belong to the canvas.
async function pressOnCanvas(button: "left" | "right" = "left") {
  const sheet = await program.browser.$('[data-testid="spread-sheet"]');
  await sheet.waitForDisplayed({ timeout: 10_000 });
  const { width, height } = await sheet.getSize();
  await sheet.click({
    button,
    x: -Math.floor(width / 2) + 6,
    y: -Math.floor(height / 2) + 6,
  });
}

beforeAll(async () => {
  program = await startProgram();
  const folder = path.join(program.dataHome, "photos");
  mkdirSync(folder);
  for (const [i, colour] of [
    [200, 40, 40, 255],
    [40, 40, 200, 255],
  ].entries()) {
    const file = path.join(folder, `IMG_${i}.png`);
    writeFileSync(
      file,
      solidPng(300, 200, colour as [number, number, number, number]),
    );
    const answer = await invokeInPage(program.browser, "reload_image", {
      path: file,
    });
    expect(answer.ok, answer.failure).toBe(true);
    photoPaths.push(file);
    photoIds.push((answer.value as { id: string }).id);
  }
  albumPath = path.join(program.dataHome, "Keys.album");
  writeFileSync(
    albumPath,
    JSON.stringify({
      version: 1,
      size: "30x30",
      imagePaths: photoPaths,
      spreads: [spread("sp_keys"), { ...spread("sp_next"), addedTexts: [] }],
      settings: {},
    }),
  );
  await closeResourceHub(program.browser);
  main = (await xdotool("search", "--name", "^Kalemo Folio$")).split("\n")[0];
  await xdotool("windowmove", main, "0", "0");
  await program.browser.$("button=Mở album").click();
  await answerFolderDialog(main, albumPath);
  await program.browser.waitUntil(
    async () =>
      (await program.browser.$('[data-testid="save-state"]').getText()) ===
      "Keys",
    {
      timeout: 15_000,
      timeoutMsg: "the album did not open",
    },
  );
}, 60_000);

afterAll(async () => {
  await program?.stop();
});

describe.sequential("the commands of the window", () => {
  it("starts with every provider hook set", async () => {
    const unset = await program.browser.execute(
      () =>
        (
          window as Window & { __kfUnsetProviders?: () => string[] }
        ).__kfUnsetProviders?.() ?? ["(none listed)"],
    );
    expect(unset).toEqual([]);
  });

  it("opens the viewer with E from the tray, steps and rates there with its keys, and closes it with E", async () => {
    const { browser } = program;
    const viewer = browser.$('[data-testid="photo-viewer"]');
    const position = () =>
      browser.$('[data-testid="viewer-position"]').getText();
    await clickPhoto(photoIds[0]);
    await press("e");
    await viewer.waitForExist({ timeout: 5_000 });
    expect(await position()).toBe("1/2");
    await press("Right");
    await browser.waitUntil(async () => (await position()) === "2/2", {
      timeout: 5_000,
      timeoutMsg: "Right did not step the viewer on",
    });
    await press("3");
    await photosShow(
      (a) => a.photoMeta?.[photoIds[1]]?.rating === 3,
      "3 in the viewer did not rate the photo it shows",
    );
    // E closes the viewer; the tray, which opens it with E, never sees the press.
    await press("e");
    await viewer.waitForExist({ timeout: 5_000, reverse: true });
  });

  it("rates and rejects the photos chosen in the tray with its keys, and Delete there takes one out of the album", async () => {
    await clickPhoto(photoIds[0]);
    await press("4");
    await photosShow(
      (a) => a.photoMeta?.[photoIds[0]]?.rating === 4,
      "4 did not rate the selected photo",
    );
    await press("x");
    await photosShow(
      (a) => a.photoMeta?.[photoIds[0]]?.rejected === true,
      "X did not reject the selected photo",
    );
    await clickPhoto(photoIds[1]);
    await press("Delete");
    await photosShow(
      (a) => a.imagePaths.join() === photoPaths[0],
      "Delete in the tray did not remove the selected photo",
    );
  });

  it("opens the slide show with Q, steps with Right and closes with Escape before the canvas sees it", async () => {
    const { browser } = program;
    const status = () => browser.$('[data-testid="slide-status"]').getText();
    await pressOnCanvas();
    await press("q");
    await browser
      .$('[data-testid="slide-show"]')
      .waitForExist({ timeout: 5_000 });
    expect(await status()).toMatch(/^1 \/ 2/);
    await press("Right");
    await browser.waitUntil(async () => /^2 \/ 2/.test(await status()), {
      timeout: 5_000,
      timeoutMsg: "Right did not step the show on",
    });
    await press("Escape");
    await browser
      .$('[data-testid="slide-show"]')
      .waitForExist({ timeout: 5_000, reverse: true });
    // The show never changes the album's current spread, nor did Right reach the canvas.
    expect(
      await browser.execute(
        () =>
          document
            .querySelector(".fs2-card.active")
            ?.getAttribute("data-spread-id") ?? "",
      ),
    ).toBe("sp_keys");
  });

  it("sends the selected layer backward with Ctrl+[ and brings it forward with Ctrl+]", async () => {
    const { browser } = program;
    await browser.$('.side-head.tabs [data-tab="layers"]').click();
    const row = browser.$('.layer-row[data-layer-key="atx2"]');
    await row.waitForExist({ timeout: 5_000 });
    await row.click();
    await browser.waitUntil(
      async () =>
        ((await row.getAttribute("class")) ?? "").includes("selected"),
      { timeout: 5_000, timeoutMsg: "the layer row was not selected" },
    );
    await press("ctrl+bracketleft");
    await fileShows(
      (s) => textOrder(s) === "atx2,atx1",
      "Ctrl+[ did not send the selected layer backward",
    );
    await press("ctrl+bracketright");
    await fileShows(
      (s) => textOrder(s) === "atx1,atx2",
      "Ctrl+] did not bring the selected layer forward",
    );
  });

  it("selects every layer with Ctrl+A, groups them with Ctrl+G, and copies and pastes them with Ctrl+C and Ctrl+V", async () => {
    await pressOnCanvas();
    await press("ctrl+a");
    await press("ctrl+g");
    await fileShows(
      (s) => s[0].groups?.[0]?.keys.length === 2,
      "Ctrl+A and Ctrl+G did not group the two layers",
    );
    await press("ctrl+c");
    await press("ctrl+v");
    await fileShows(
      (s) => s[0].addedTexts.length === 4,
      "Ctrl+C and Ctrl+V did not copy the two layers",
    );
  });

  it("runs a command by the key the shortcut editor gave it, and the menus show that key", async () => {
    const { browser } = program;
    const rebind = async (action: string, combo: string, shown: string) => {
      await browser.$(`.keycap[data-action="${action}"]`).click();
      await press(combo);
      await browser.waitUntil(
        async () =>
          (await browser.$(`.keycap[data-action="${action}"]`).getText()) ===
          shown,
        {
          timeout: 5_000,
          timeoutMsg: `the shortcut editor did not give ${action} ${shown}`,
        },
      );
    };
    await browser
      .$(
        '.topbar-right button[title^="Cài đặt"], .topbar-right button[data-tip^="Cài đặt"]',
      )
      .click();
    await browser.$(".settings-tab=Phím tắt").click();
    await rebind("redesign", "ctrl+k", "Ctrl+K");
    await rebind("save", "ctrl+j", "Ctrl+J");
    await browser.$(".modal.settings .modal-foot .btn").click();
    await browser
      .$(".modal.settings")
      .waitForExist({ timeout: 5_000, reverse: true });

    await pressOnCanvas();
    await press("ctrl+k");
    await fileShows(
      (s) => !!(s[0] as { templateId?: string }).templateId,
      "Ctrl+K did not redesign the spread",
    );

    await pressOnCanvas("right");
    const entries = () =>
      browser.execute(() =>
        [...document.querySelectorAll(".ctx-menu button")].map(
          (b) => b.textContent ?? "",
        ),
      );
    await browser.waitUntil(async () => (await entries()).length > 0, {
      timeout: 5_000,
      timeoutMsg: "no spread menu",
    });
    expect(await entries()).toContain("Thiết kế lại spread (Ctrl+K)");
    await press("Escape");

    await browser.$(".cmenu-anchor .cmenu-top").click();
    const items = await browser.execute(() =>
      [...document.querySelectorAll(".cmenu-item")].map(
        (item) => item.textContent ?? "",
      ),
    );
    expect(items).toContain("LưuCtrl+J");
  });
});
