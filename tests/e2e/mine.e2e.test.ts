import { mkdirSync, readdirSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  answerFolderDialog,
  closeResourceHub,
  grantFolders,
  invokeInPage,
  startProgram,
  xdotool,
  type Program,
} from "./program";

let program: Program;
let windowId: string;
let mine: string;

beforeAll(async () => {
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool("search", "--name", "^Kalemo Folio$")).split(
    "\n",
  )[0];
  mine = path.join(program.dataHome, "Mine");
  mkdirSync(mine, { recursive: true });
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential("saving into Mine in the window", () => {
  it("starts from a new album with Mine set", async () => {
    const { browser, dataHome } = program;
    await browser.$('[data-testid="new-album"]').click();
    await browser
      .$('[data-testid="new-album-wizard"]')
      .waitForExist({ timeout: 5_000 });
    await browser
      .$('[data-testid="wizard-size"]')
      .selectByAttribute("value", "30x30");
    await browser.$('[data-testid="wizard-continue"]').click();
    await browser.$('[data-testid="wizard-create"]').click();
    await answerFolderDialog(windowId, path.join(dataHome, "Album"));
    await browser
      .$('[data-testid="spread-sheet"]')
      .waitForExist({ timeout: 10_000 });
    grantFolders(dataHome, [mine]);
    await browser.execute(
      (root: string) => localStorage.setItem("folioforge2.userLibrary", root),
      mine,
    );
  });

  it("saves the page as a layout through the dialog the save event opens, where the library finds it", async () => {
    const { browser } = program;
    await browser.execute(() =>
      window.dispatchEvent(new Event("folioforge:save-to-mine")),
    );
    const dialog = browser.$('[data-testid="save-to-mine"]');
    await dialog.waitForExist({ timeout: 5_000 });
    expect(
      await browser.$('[data-testid="save-to-mine-folder"]').getText(),
    ).toBe(mine);
    await browser.$('[data-testid="save-to-mine-sub-cover-30x30"]').click();
    const name = browser.$('[data-testid="save-to-mine-name"]');
    await name.clearValue();
    await name.setValue("Trang cưới: mẫu?");
    await browser.$('[data-testid="save-to-mine-run"]').click();
    await dialog.waitForExist({ timeout: 15_000, reverse: true });

    // The name loses the characters a file name may not hold.
    const saved = path.join(mine, "cover-30x30", "Trang cưới_ mẫu_.kqmau");
    expect(readdirSync(path.dirname(saved))).toEqual([path.basename(saved)]);
    const listed = await invokeInPage(browser, "scan_design_library", {
      root: path.join(mine, "cover-30x30"),
    });
    expect(listed.ok).toBe(true);
    expect(listed.value).toEqual([
      expect.objectContaining({
        path: saved,
        kind: "page",
        category: "cover-30x30",
      }),
    ]);
  });

  it("saves a new text layer as a typo with the picture of that layer", async () => {
    const { browser } = program;
    // The layers panel's "New layer" › "Text layer" (Vietnamese screen texts).
    await browser.$('.side-head.tabs [data-tab="layers"]').click();
    await browser.$('button[title="Lớp mới"]').click();
    await browser.$("button=Lớp chữ").click();
    // The new text opens in its in-place editor a frame later; Escape closes that editor, keeping
    // the text selected (pressed before the editor is open, it would clear the selection).
    const editor = browser.$("textarea.inline-text");
    await editor.waitForExist({ timeout: 5_000 });
    await browser.keys("Escape");
    await editor.waitForExist({ timeout: 5_000, reverse: true });
    await browser.execute(() =>
      window.dispatchEvent(new Event("folioforge:save-to-mine")),
    );
    const dialog = browser.$('[data-testid="save-to-mine"]');
    await dialog.waitForExist({ timeout: 5_000 });
    expect(
      await browser
        .$('[data-testid="save-to-mine-kind-typo"]')
        .getAttribute("class"),
    ).toBe("active");
    const name = browser.$('[data-testid="save-to-mine-name"]');
    await name.clearValue();
    await name.setValue("Lời chúc");
    await browser.$('[data-testid="save-to-mine-run"]').click();
    await dialog.waitForExist({ timeout: 15_000, reverse: true });

    const listed = await invokeInPage(browser, "scan_design_library", {
      root: path.join(mine, "typo"),
    });
    expect(listed.ok).toBe(true);
    const entries = listed.value as {
      path: string;
      kind: string;
      thumbPath: string | null;
    }[];
    expect(entries).toEqual([
      expect.objectContaining({
        path: path.join(mine, "typo", "Lời chúc.kqmau"),
        kind: "typo",
      }),
    ]);
    // The text paints on the page, so the saved typo carries its picture.
    expect(entries[0].thumbPath).toEqual(expect.any(String));
  });
});
