import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { invokeInPage, startProgram, type Program } from "./program";

// EB Garamond is the first fallback of every text and is installed by the set-up (fonts-ebgaramond).
const GARAMOND =
  "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf";
const FAMILY = "EB Garamond 12";
const TEXT = "Kỷ niệm ngày cưới";

let program: Program;
const albumDir = mkdtempSync(path.join(os.tmpdir(), "kalemo-fonts-e2e-"));

beforeAll(async () => {
  program = await startProgram({ args: [albumWithText(FAMILY)] });
});

afterAll(async () => {
  await program?.stop();
  rmSync(albumDir, { recursive: true, force: true });
});

// An album of one spread whose only text is set in `font`, opened from the command line.
function albumWithText(font: string): string {
  const file = path.join(albumDir, "Chu.album");
  const added = {
    id: "at_1",
    content: TEXT,
    font,
    color: "#000000",
    sizeFrac: 0.05,
    align: "center",
    valign: "top",
  };
  const spread = {
    id: "sp_1",
    templateId: "",
    margin: 0,
    imageIds: [],
    transforms: {},
    textEdits: {},
    typos: [],
  };
  const album = {
    version: 1,
    size: "30x30",
    bgColor: "#ffffff",
    density: "can",
    currentIndex: 0,
    imagePaths: [],
    spreads: [
      {
        ...spread,
        addedTexts: [
          { ...added, tracking: 0, lineHeight: 1.2, caps: "none", opacity: 1 },
        ],
      },
    ],
    photoMeta: {},
    settings: {},
  };
  writeFileSync(file, JSON.stringify(album));
  return file;
}

describe.sequential("fonts in the real window", () => {
  it("lists EB Garamond among the system fonts", async () => {
    const scan = await invokeInPage(program.browser, "scan_font_folder", {
      path: "/usr/share/fonts",
    });
    expect(scan.ok).toBe(true);
    const fonts = scan.value as {
      family: string;
      postscript: string;
      path: string;
      hasVietnamese: boolean;
    }[];
    expect(fonts).toContainEqual({
      family: FAMILY,
      postscript: "EBGaramond12-Regular",
      path: GARAMOND,
      hasVietnamese: true,
    });
  });

  it("registers the font of the opened album and measures its text with it", async () => {
    const { browser } = program;
    // The page registers the face once its start-up scan has found the file for the album's text.
    await browser.waitUntil(
      () =>
        browser.execute(
          (family: string) =>
            [...document.fonts].some(
              (f) =>
                f.family.replace(/"/g, "") === family && f.status === "loaded",
            ),
          FAMILY,
        ),
      { timeout: 20_000, timeoutMsg: `no face "${FAMILY}" was registered` },
    );
    const widths = (await browser.executeAsync(
      (
        file: string,
        family: string,
        text: string,
        done: (r: unknown) => void,
      ) => {
        // The same file, loaded here by its asset address under a name nothing else has.
        const probe = new FontFace(
          "Kalemo E2E Probe",
          `url("asset://localhost${file.split("/").map(encodeURIComponent).join("/")}")`,
        );
        probe.load().then(
          (face) => {
            document.fonts.add(face);
            const ctx = document.createElement("canvas").getContext("2d")!;
            const width = (font: string) => {
              ctx.font = font;
              return ctx.measureText(text).width;
            };
            done({
              album: width(`40px "${family}", monospace`),
              file: width('40px "Kalemo E2E Probe", monospace'),
              fallback: width("40px monospace"),
            });
          },
          (error: Error) => done({ failure: String(error) }),
        );
      },
      GARAMOND,
      FAMILY,
      TEXT,
    )) as { album: number; file: number; fallback: number; failure?: string };
    expect(widths.failure).toBeUndefined();
    expect(widths.album).toBe(widths.file);
    expect(widths.album).not.toBe(widths.fallback);
  });
});
