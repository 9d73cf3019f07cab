// A view that covers the window (the slide show, the full view, the grid of all
// spreads, the photo viewer, the compare view) takes every key, pressed on the
// real keyboard: the keys it does not bind leave the album as it was, in the
// saved file byte for byte and in the page's store, while its own keys still
// work. And the shortcut editor refuses a key that an action of a part not
// shown holds, while a key given in the normal way runs once that part is back.
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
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

const spread = (id: string) => spreadWithTexts(id, [`${id}_a`, `${id}_b`]);

interface SavedAlbum {
  photoMeta?: Record<
    string,
    { rating?: number; rejected?: boolean; label?: number }
  >;
}
const savedAlbum = () =>
  JSON.parse(readFileSync(albumPath, "utf8")) as SavedAlbum;

// Each press goes to the window through the X server, one xdotool call for a row of keys.
const press = async (...keys: string[]) => {
  await xdotool("windowfocus", "--sync", main);
  await xdotool("key", "--clearmodifiers", ...keys);
};

const fileStamp = () => statSync(albumPath, { bigint: true }).mtimeNs;

// The program runs a command that arrives again within 350 ms only once (a key
// and the menu may both send it), so a second save waits that long.
const REPEAT_MS = 350;
let lastSave = 0;

// Saves with Ctrl+S (which also works over a view) and waits for the file to be
// written: the keys pressed before have all been handled by then. Gives the
// file's bytes and the page's store as they are after those keys.
async function savedNow(): Promise<{ file: string; store: string }> {
  const wait = lastSave + REPEAT_MS + 50 - Date.now();
  if (wait > 0) await new Promise((done) => setTimeout(done, wait));
  const before = fileStamp();
  lastSave = Date.now();
  await press("ctrl+s");
  await program.browser.waitUntil(async () => fileStamp() !== before, {
    timeout: 10_000,
    timeoutMsg: "Ctrl+S did not save the album",
  });
  const store = await program.browser.execute(
    () =>
      (
        window as unknown as { __kfAlbumView: () => { snapshot: string } }
      ).__kfAlbumView().snapshot,
  );
  return { file: readFileSync(albumPath, "utf8"), store };
}

async function photosShow(check: (album: SavedAlbum) => boolean, what: string) {
  await program.browser
    .waitUntil(async () => check(savedAlbum()), { timeout: 10_000 })
    .catch(() => {
      throw new Error(
        `${what}; the file holds ${JSON.stringify(savedAlbum().photoMeta)}`,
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
async function pressOnCanvas() {
  const sheet = await program.browser.$('[data-testid="spread-sheet"]');
  await sheet.waitForDisplayed({ timeout: 10_000 });
  const { width, height } = await sheet.getSize();
  await sheet.click({
    x: -Math.floor(width / 2) + 6,
    y: -Math.floor(height / 2) + 6,
  });
}

const VIEW_IDS = [
  "slide-show",
  "full-view",
  "spreads-grid",
  "photo-viewer",
  "photo-compare",
];
const shownViews = () =>
  program.browser.execute(
    (ids: string[]) =>
      ids.filter((id) => document.querySelector(`[data-testid="${id}"]`)),
    VIEW_IDS,
  );

const slideStatus = () =>
  program.browser.$('[data-testid="slide-status"]').getText();
async function stepsTheShow() {
  await press("Right");
  await program.browser.waitUntil(
    async () => /^2 \/ 3/.test(await slideStatus()),
    {
      timeout: 5_000,
      timeoutMsg: "Right did not step the show",
    },
  );
}

// The keys of the editor, the tray and the frame that mean nothing in any of the views
// (Next is Page Down); the digits rate and label the photos chosen in the tray.
const EDITOR_KEYS = ["r", "Delete", "n", "t", "u", "ctrl+z", "ctrl+v", "comma"];
const DIGITS = ["3", "7"];

interface ViewCase {
  testId: string;
  open(): Promise<void>;
  // The keys it does not bind.
  unbound: string[];
  // Its own keys, shown to work.
  ownKeys(): Promise<void>;
  close: string;
}

const VIEWS: [string, ViewCase][] = [
  [
    "the slide show",
    {
      testId: "slide-show",
      open: () => press("q"),
      unbound: [...EDITOR_KEYS, "space", "Next", ...DIGITS, "f", "g"],
      ownKeys: stepsTheShow,
      // Q closes the show it opened.
      close: "q",
    },
  ],
  [
    "the full view",
    {
      testId: "full-view",
      open: () => press("f"),
      unbound: [...EDITOR_KEYS, "space", "Next", ...DIGITS, "f", "g", "q"],
      ownKeys: stepsTheShow,
      close: "Escape",
    },
  ],
  [
    "the grid of all spreads",
    {
      testId: "spreads-grid",
      open: () => press("g"),
      unbound: [...EDITOR_KEYS, "space", "Next", ...DIGITS, "f", "g", "q"],
      ownKeys: async () => {},
      close: "Escape",
    },
  ],
  [
    "the photo viewer",
    {
      testId: "photo-viewer",
      open: () => press("e"),
      // Space and Page Down browse the viewer's photos; its digits mark the one shown.
      unbound: [...EDITOR_KEYS, "f", "g", "q"],
      ownKeys: async () => {
        await press("4", "x", "8");
        await photosShow((a) => {
          const meta = a.photoMeta?.[photoIds[0]];
          return (
            meta?.rating === 4 && meta.rejected === true && meta.label === 3
          );
        }, "4, X and 8 in the viewer did not mark the photo it shows");
        // Taken back, so the tray shows the photo again.
        await press("x");
        await photosShow(
          (a) => a.photoMeta?.[photoIds[0]]?.rejected !== true,
          "X in the viewer did not take the rejection back",
        );
      },
      close: "Escape",
    },
  ],
  [
    "the compare view",
    {
      testId: "photo-compare",
      // Both photos chosen in the tray.
      open: () => press("ctrl+a", "e"),
      // No labels in the compare view: 6 to 9 mark nothing.
      unbound: [
        ...EDITOR_KEYS,
        "space",
        "Next",
        "6",
        "7",
        "8",
        "9",
        "f",
        "g",
        "q",
      ],
      ownKeys: async () => {
        await press("Right", "5", "x");
        await photosShow((a) => {
          const meta = a.photoMeta?.[photoIds[1]];
          return meta?.rating === 5 && meta.rejected === true;
        }, "5 and X in the compare view did not mark its active photo");
      },
      close: "Escape",
    },
  ],
];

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
  albumPath = path.join(program.dataHome, "Views.album");
  writeFileSync(
    albumPath,
    JSON.stringify({
      version: 1,
      size: "30x30",
      imagePaths: photoPaths,
      spreads: [spread("sp_a"), spread("sp_b"), spread("sp_c")],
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
      "Views",
    { timeout: 15_000, timeoutMsg: "the album did not open" },
  );
}, 60_000);

afterAll(async () => {
  await program?.stop();
});

describe.sequential("the keys while a view covers the window", () => {
  // A case that failed leaves no view over the window for the next one.
  afterEach(async () => {
    let open = await shownViews();
    while (open.length > 0) {
      const before = open.length;
      // A text field the failed case left focused would keep the Escape.
      await program.browser.execute(() =>
        (document.activeElement as HTMLElement | null)?.blur(),
      );
      await press("Escape");
      await program.browser.waitUntil(
        async () => (open = await shownViews()).length < before,
        { timeout: 5_000, timeoutMsg: `Escape did not close ${open.join()}` },
      );
    }
  });

  it.each(VIEWS)(
    "%s takes every key: the others leave the album as it was, its own still work",
    async (_, view) => {
      const { browser } = program;
      // The editor has something for each key to act on: selected layers, a
      // copy to paste and a paste to undo; the tray has a chosen photo.
      await pressOnCanvas();
      await press("ctrl+a", "ctrl+c", "ctrl+v");
      await clickPhoto(photoIds[0]);
      await view.open();
      await browser
        .$(`[data-testid="${view.testId}"]`)
        .waitForExist({ timeout: 5_000 });
      const before = await savedNow();

      await press(...view.unbound);
      const after = await savedNow();
      expect(after.file === before.file, "the saved file changed").toBe(true);
      expect(after.store).toBe(before.store);
      // F, G and Q opened nothing over the view.
      expect(await shownViews()).toEqual([view.testId]);

      await view.ownKeys();
      await press(view.close);
      await browser
        .$(`[data-testid="${view.testId}"]`)
        .waitForExist({ timeout: 5_000, reverse: true });
    },
  );

  it("refuses a key an action of the hidden tray holds, and runs one given in the normal way once the tray is back", async () => {
    const { browser } = program;
    const tray = browser.$('[data-testid="photo-tray"]');
    const saveKey = browser.$('.keycap[data-action="save"]');
    // Ctrl+B folds the editor side away, and the tray with it.
    await pressOnCanvas();
    await press("ctrl+b");
    await tray.waitForExist({ timeout: 5_000, reverse: true });
    await browser
      .$(
        '.topbar-right button[title^="Cài đặt"], .topbar-right button[data-tip^="Cài đặt"]',
      )
      .click();
    await browser.$(".settings-tab=Phím tắt").click();
    await saveKey.click();
    // X rejects the tray's photos.
    await press("x");
    await browser.waitUntil(
      async () =>
        (
          await browser
            .$(".modal.settings .warning")
            .getText()
            .catch(() => "")
        ).includes("đã được dùng cho"),
      { timeout: 5_000, timeoutMsg: "X was not refused for Save" },
    );
    await press("Escape");
    expect(await saveKey.getText()).toBe("Ctrl+S");
    await saveKey.click();
    await press("ctrl+j");
    await browser.waitUntil(
      async () => (await saveKey.getText()) === "Ctrl+J",
      {
        timeout: 5_000,
        timeoutMsg: "the shortcut editor did not give Save Ctrl+J",
      },
    );
    await browser.$(".modal.settings .modal-foot .btn").click();
    await browser
      .$(".modal.settings")
      .waitForExist({ timeout: 5_000, reverse: true });

    await press("ctrl+b");
    await tray.waitForExist({ timeout: 5_000 });
    await clickPhoto(photoIds[0]);
    const stamp = fileStamp();
    await press("ctrl+j");
    await browser.waitUntil(async () => fileStamp() !== stamp, {
      timeout: 10_000,
      timeoutMsg: "Ctrl+J did not save the album",
    });
  });
});
