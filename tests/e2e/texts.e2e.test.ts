import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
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

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// One added text in the middle of a spread whose template the catalogue does not know.
const TEXT = {
  id: "at_e2e",
  content: "Hello",
  font: "",
  color: "#222222",
  sizeFrac: 0.08,
  align: "center",
  valign: "top",
  tracking: 0,
  lineHeight: 1.12,
  caps: "none",
  opacity: 1,
  boxW: 0.3,
  rotDeg: 0,
  scaleX: 1,
  scaleY: 1,
  x: 0.35,
  y: 0.4,
};

interface StoredText {
  id: string;
  content: string;
  x: number;
  y: number;
}
interface StoredSpread {
  addedTexts: StoredText[];
}
const storedSpread = () =>
  (JSON.parse(readFileSync(albumPath, "utf8")) as { spreads: StoredSpread[] })
    .spreads[0];

async function saved(
  check: (spread: StoredSpread) => boolean,
  what: string,
): Promise<StoredSpread> {
  return waitForValue(program.browser, storedSpread, check, what);
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}
const hostBox = () =>
  program.browser.execute(() => {
    const r = document.querySelector(".stage-host")!.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  }) as Promise<Box>;
const selection = () =>
  program.browser.execute(
    () =>
      document.querySelector(".canvas-wrap")?.getAttribute("data-selection") ??
      "",
  );

const at = (box: Box, fx: number, fy: number) => [
  String(Math.round(box.left + fx * box.width)),
  String(Math.round(box.top + fy * box.height)),
];
const move = (box: Box, fx: number, fy: number) =>
  xdotool("mousemove", "--window", windowId, ...at(box, fx, fy));
async function click(box: Box, fx: number, fy: number) {
  await move(box, fx, fy);
  await xdotool("click", "1");
  await sleep(150);
}

// The middle of the text's first line, in spread fractions.
const textMiddle = (
  t: { x: number; y: number },
  box: Box,
): [number, number] => [
  t.x + TEXT.boxW / 2,
  t.y + (TEXT.sizeFrac * box.height * 0.5) / box.height,
];

beforeAll(async () => {
  program = await startProgram();
  const { browser, dataHome } = program;
  await closeResourceHub(browser);
  windowId = (await xdotool("search", "--name", "^Kalemo Folio$")).split(
    "\n",
  )[0];
  albumPath = path.join(dataHome, "Texts.album");
  writeFileSync(
    albumPath,
    JSON.stringify({
      version: 1,
      size: "30x30",
      imagePaths: [],
      spreads: [
        {
          id: "sp_tx",
          templateId: "no/such/template",
          margin: 0,
          imageIds: [],
          transforms: {},
          textEdits: {},
          addedTexts: [TEXT],
          typos: [],
          slotRects: {},
        },
      ],
      settings: {},
    }),
  );
  await browser.$("button=Mở album").click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$(".stage-host canvas").waitForExist({ timeout: 15_000 });
  await xdotool("windowfocus", "--sync", windowId);
  await sleep(300);
});

afterAll(async () => {
  await program?.stop();
});

describe.sequential("texts on the canvas in the window", () => {
  it("edits a text in place: double click, type, click outside, and the album holds the new text", async () => {
    // Selecting the text first switches the layout mode on, whose bar moves the stage down.
    await click(await hostBox(), ...textMiddle(TEXT, await hostBox()));
    await program.browser.waitUntil(
      async () => (await selection()) === `a${TEXT.id}`,
      { timeout: 5_000, timeoutMsg: "a click did not select the text" },
    );
    await program.browser
      .$(".canvas-wrap.layout-mode")
      .waitForExist({ timeout: 5_000 });
    await sleep(200);
    const box = await hostBox();
    await move(box, ...textMiddle(TEXT, box));
    await xdotool("click", "--repeat", "2", "--delay", "80", "1");
    await program.browser
      .$("textarea.inline-text")
      .waitForExist({ timeout: 5_000 });
    // The whole text is selected on opening, so typing replaces it.
    await xdotool("type", "--delay", "40", "Bonjour");
    // A loaded machine may still be handing the keys to the page: the click outside comes once the field holds them.
    await program.browser.waitUntil(
      async () =>
        (await program.browser.$("textarea.inline-text").getValue()) ===
        "Bonjour",
      {
        timeout: 10_000,
        timeoutMsg: "the typed keys did not reach the field",
      },
    );
    await click(box, 0.1, 0.9);
    await program.browser
      .$("textarea.inline-text")
      .waitForExist({ timeout: 5_000, reverse: true });
    const spread = await saved(
      (s) => s.addedTexts[0]?.content !== "Hello",
      "the typed text was not saved",
    );
    expect(spread.addedTexts).toHaveLength(1);
    expect(spread.addedTexts[0].content).toBe("Bonjour");
    expect([spread.addedTexts[0].x, spread.addedTexts[0].y]).toEqual([
      TEXT.x,
      TEXT.y,
    ]);
  });

  it("drags a text to a new place, written once and undone in one step", async () => {
    const box = await hostBox();
    const before = storedSpread().addedTexts[0];
    const from = textMiddle(before, box);
    const to: [number, number] = [
      from[0] + 80 / box.width,
      from[1] + 50 / box.height,
    ];
    await move(box, ...from);
    await xdotool("mousedown", "1");
    for (let i = 1; i <= 12; i++) {
      await move(
        box,
        from[0] + ((to[0] - from[0]) * i) / 12,
        from[1] + ((to[1] - from[1]) * i) / 12,
      );
      await sleep(20);
    }
    await sleep(100);
    await xdotool("mouseup", "1");
    const moved = await saved(
      (s) => s.addedTexts[0]?.x !== before.x,
      "the moved text was not saved",
    );
    expect(await selection()).toBe(`a${TEXT.id}`);
    // Snapping may round the move by a few pixels.
    expect((moved.addedTexts[0].x - before.x) * box.width).toBeGreaterThan(60);
    expect((moved.addedTexts[0].y - before.y) * box.height).toBeGreaterThan(30);
    expect(moved.addedTexts[0].content).toBe("Bonjour");
    // One undo step puts it back where it was, the typed text kept.
    await xdotool("key", "--clearmodifiers", "ctrl+z");
    const undone = await saved(
      (s) => s.addedTexts[0]?.x === before.x,
      "the move was not undone in one step",
    );
    expect(undone.addedTexts[0]).toEqual(before);
  });
});
