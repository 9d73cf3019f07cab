// The template store in the real window, against a store server of the test's own:
// a store element that has no thumbnail is shown by its name in the library panel; and
// an album whose spread uses a store layout shows the download's progress in a toast
// while the layout comes in, then draws the layout's background plate.
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { artifact, stagePixel } from "./canvas";
import { startFakeStore, type FakeStore } from "./fakeStore";
import { solidPng } from "./png";
import {
  answerFolderDialog,
  closeNewestDialog,
  closeResourceHub,
  programPids,
  startProgram,
  xdotool,
  type Program,
} from "./program";

const run = promisify(execFile);
let program: Program;
let store: FakeStore;
let windowId: string;
let held: ReturnType<FakeStore["holdItem"]>;

const GREEN = [0, 180, 0];
const near = (c: number[], want: number[]) =>
  !!c && c.every((v, i) => Math.abs(v - want[i]) <= 40);

// A green JPEG background plate, as a store layout's payload carries it.
async function greenPlate(): Promise<Buffer> {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kalemo-e2e-plate-"));
  await run("vips", [
    "black",
    path.join(dir, "black.v"),
    "400",
    "200",
    "--bands",
    "3",
  ]);
  await run("vips", [
    "linear",
    path.join(dir, "black.v"),
    path.join(dir, "bg.jpg"),
    "1 1 1",
    "0 180 0",
    "--uchar",
  ]);
  return readFileSync(path.join(dir, "bg.jpg"));
}

// The colour the window shows right of the middle of the stage (off the spine), where the
// spread's plate lies around its one small frame in the corner, as the screen shows it.
async function stagePlateOnScreen(): Promise<number[]> {
  const { browser } = program;
  const [x, y] = (await browser.execute(() => {
    const r = document.querySelector(".stage-host")!.getBoundingClientRect();
    const scale = window.devicePixelRatio || 1;
    return [
      Math.round((r.left + r.width * 0.65) * scale),
      Math.round((r.top + r.height / 2) * scale),
    ];
  })) as [number, number];
  const shot = artifact("store-layout-drawn.png");
  await browser.saveScreenshot(shot);
  const { stdout } = await run("vips", [
    "getpoint",
    shot,
    String(x),
    String(y),
  ]);
  return stdout.trim().split(/\s+/).map(Number);
}

// One layout (its design in the index, its plate in the payload) and two elements, one
// of them with a thumbnail in the index; the other kinds are published empty (typos with
// an empty index, so their listing finds its folder).
async function publishStore(server: FakeStore) {
  const layout = JSON.stringify({
    photoSlots: [{ x: 0.02, y: 0.05, w: 0.12, h: 0.2 }],
    canvas: { ratioWH: 2 },
  });
  server.publish(
    "layout",
    [
      {
        cat: "cuoi-30x30",
        id: "nen-xanh",
        files: [["cuoi-30x30/nen-xanh.bg.jpg", await greenPlate()]],
      },
    ],
    [
      ["cuoi-30x30/nen-xanh.json", Buffer.from(layout)],
      // Grey, so that only the plate itself shows green on the stage.
      [
        "cuoi-30x30/nen-xanh.thumb.png",
        solidPng(200, 100, [128, 128, 128, 255]),
      ],
    ],
  );
  server.publish(
    "element",
    [
      {
        cat: "hoa",
        id: "tim",
        files: [["hoa/tim.png", solidPng(64, 64, [220, 0, 0, 255])]],
      },
      {
        cat: "hoa",
        id: "hong",
        files: [["hoa/hong.png", solidPng(64, 64, [0, 0, 220, 255])]],
      },
    ],
    [["hoa/tim.thumb.png", solidPng(64, 64, [220, 0, 0, 255])]],
  );
  server.publish("typo", [], []);
  server.publish("font", []);
}

beforeAll(async () => {
  store = await startFakeStore();
  await publishStore(store);
  // Held from the start: whichever request of the program fetches the layout first waits on it.
  held = store.holdItem("cuoi-30x30", "nen-xanh");
  program = await startProgram({
    env: {
      FOLIOFORGE2_KHO_BASE: store.base,
      FOLIOFORGE2_KHO_TOKEN: store.token,
    },
  });
  await closeResourceHub(program.browser);
  windowId = (await xdotool("search", "--name", "^Kalemo Folio$")).split(
    "\n",
  )[0];
  await xdotool("windowmove", "--sync", windowId, "0", "0");
});

afterAll(async () => {
  await program?.stop();
  for (const pid of program ? programPids(program.marker) : [])
    process.kill(pid, "SIGTERM");
  await store?.stop();
});

describe.sequential("the template store", () => {
  it("shows a store element without a thumbnail by its name, beside one whose thumbnail shows", async () => {
    const { browser } = program;
    await browser.$('[data-testid="library-tab-element"]').click();
    const cell = (name: string) =>
      browser.$(`[data-testid="element-cell"][title="${name}"]`);
    await cell("hong").waitForExist({
      timeout: 30_000,
      timeoutMsg: 'the store element "hong" is not listed',
    });
    const named = await browser.execute(
      (sel: string) => document.querySelector(sel)?.textContent ?? null,
      '[data-testid="element-cell"][title="hong"] .kho-ph',
    );
    expect(named).toBe("hong");
    expect(await cell("hong").$(".kho-ph").isDisplayed()).toBe(true);
    expect(await cell("hong").$("img").isExisting()).toBe(false);
    await browser.waitUntil(
      () =>
        browser.execute((sel: string) => {
          const img = document.querySelector<HTMLImageElement>(sel);
          return !!img && img.complete && img.naturalWidth > 0;
        }, '[data-testid="element-cell"][title="tim"] img'),
      {
        timeout: 15_000,
        timeoutMsg: "the store element that has a thumbnail does not show it",
      },
    );
    await browser.saveScreenshot(
      artifact("store-element-without-thumbnail.png"),
    );
  });

  it("shows the store layout's download in a toast while it comes in, then draws the layout", async () => {
    const { browser } = program;
    // The layouts are synced before the elements: the element listed above means the store layout is known.
    const albumPath = path.join(program.dataHome, "Store.album");
    const spread = {
      id: "sp1",
      templateId: "cuoi-30x30/nen-xanh",
      margin: 0,
      imageIds: [],
      transforms: {},
      textEdits: {},
      addedTexts: [],
      typos: [],
    };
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
    await browser.$("button=Mở album").click();
    await answerFolderDialog(windowId, albumPath);
    const toast = browser.$('[data-testid="pack-toast"]');
    await toast.waitForDisplayed({
      timeout: 20_000,
      timeoutMsg: "no toast shows the download",
    });
    // Shown while the layout's archive is part way down, in one request.
    await browser.waitUntil(async () => held.reached(), {
      timeout: 20_000,
      timeoutMsg: "the layout was not requested",
    });
    expect(await toast.isDisplayed()).toBe(true);
    expect(store.itemRequests("cuoi-30x30", "nen-xanh")).toBe(1);
    const text = await toast.getText();
    expect(text).toContain("Đang tải mẫu…");
    expect(text).toContain("0/1");
    await browser.saveScreenshot(artifact("store-download-toast.png"));

    held.release();
    await toast.waitForExist({
      timeout: 30_000,
      reverse: true,
      timeoutMsg: "the download toast stayed after the download",
    });
    await browser.waitUntil(
      async () => near(await stagePlateOnScreen(), GREEN),
      {
        timeout: 30_000,
        interval: 300,
        timeoutMsg: "the store layout's background plate is not drawn",
      },
    );
    // The stage stays readable to the page's own read-backs (copies, colour picks).
    expect(near(await stagePixel(program, 0.65, 0.5), GREEN)).toBe(true);
  });

  it('"Reset…" with the store on leaves its templates listed, and the message sends to no folder', async () => {
    const { browser } = program;
    await browser
      .$(
        '.topbar-right button[title^="Cài đặt"], .topbar-right button[data-tip^="Cài đặt"]',
      )
      .click();
    await browser.$('[data-testid="reset-section"] button').click();
    // The question "Unlink all resource folders?" answered with its default, yes.
    await closeNewestDialog(windowId, "Return");
    const message = browser.$('[data-testid="settings-message"]');
    await message.waitForExist({ timeout: 10_000 });
    expect(await message.getText()).toBe(
      "Đã bỏ liên kết thư viện. Thư viện mẫu đã liệt kê lại các mẫu của nó.",
    );
    await xdotool("key", "--clearmodifiers", "Escape");
    await browser
      .$(".modal.settings")
      .waitForExist({ timeout: 5_000, reverse: true });
    await browser.$('[data-testid="library-tab-element"]').click();
    await browser
      .$('[data-testid="element-cell"][title="hong"]')
      .waitForExist({
        timeout: 10_000,
        timeoutMsg: "the store elements are gone after the reset",
      });
  });
});
