// Large albums travel between the page and the program while the program keeps answering:
// the window is pinged every 100 ms, as a window manager does (its main thread answers,
// whatever the page is busy with), and answers within 250 ms while a 100 MB album opens and
// while a 50 MB album saves.
import {
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, xdotool, type Program } from "./program";
import { windowPinger } from "./wmPing";

let program: Program;
let folder: string;

beforeAll(async () => {
  program = await startProgram();
  folder = mkdtempSync(path.join(os.tmpdir(), "kalemo-large-"));
});

afterAll(async () => {
  await program?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

interface Outcome {
  ok: boolean;
  failure?: string;
  length?: number; // of the text answered
}

type LargeCall =
  | { cmd: "open_project"; path: string }
  | { cmd: "save_project"; path: string; bytes: number };

// Starts the large call in the page and pings the window every 100 ms until half a second
// after the call is answered; answers each ping's round trip and the call's outcome.
async function whileProbing(browser: WebdriverIO.Browser, call: LargeCall) {
  const ping = await windowPinger(
    (await xdotool("search", "--name", "^Kalemo Folio$")).split("\n")[0],
  );
  await browser.execute(
    (call: { cmd: string; path: string; bytes?: number }) => {
      const w = window as unknown as { largeCall?: Outcome };
      delete w.largeCall;
      const args =
        call.cmd === "open_project"
          ? { path: call.path }
          : {
              path: call.path,
              content: '{"notes":"' + "n".repeat(call.bytes! - 12) + '"}',
            };
      // Sent a moment after this script returns, while the window is being asked.
      setTimeout(() => {
        window.__kf!.invoke(call.cmd, args).then(
          (value) =>
            (w.largeCall = {
              ok: true,
              length: typeof value === "string" ? value.length : 0,
            }),
          (error: Error) =>
            (w.largeCall = { ok: false, failure: error.message }),
        );
      }, 300);
    },
    call,
  );
  const pinging = ping(100);
  const end = Date.now() + 100_000;
  let outcome: Outcome | undefined;
  while (Date.now() < end && !outcome) {
    await new Promise((r) => setTimeout(r, 500));
    outcome = await browser.execute(
      () => (window as unknown as { largeCall?: Outcome }).largeCall,
    );
  }
  await new Promise((r) => setTimeout(r, 500));
  return { delays: await pinging.stop(), outcome };
}

describe("large albums", () => {
  it("keeps the window answering within 250 ms while a 100 MB album opens", async () => {
    const { browser } = program;
    const album = path.join(folder, "large.album");
    const bytes = 100 * 1024 * 1024;
    writeFileSync(album, '{"notes":"' + "a".repeat(bytes - 12) + '"}');
    const { delays, outcome } = await whileProbing(browser, {
      cmd: "open_project",
      path: album,
    });
    expect(outcome).toEqual({ ok: true, length: bytes });
    expect(delays.length).toBeGreaterThan(5);
    expect(Math.max(...delays), delays.map(Math.round).join(" ")).toBeLessThan(
      250,
    );
  }, 120_000);

  it("keeps the window answering within 250 ms while a 50 MB album saves", async () => {
    const { browser } = program;
    const album = path.join(folder, "saved.album");
    const bytes = 50 * 1024 * 1024;
    const { delays, outcome } = await whileProbing(browser, {
      cmd: "save_project",
      path: album,
      bytes,
    });
    expect(outcome).toEqual({ ok: true, length: 0 });
    expect(statSync(album).size).toBe(bytes);
    expect(readFileSync(album, "latin1").slice(0, 12)).toBe('{"notes":"nn');
    expect(delays.length).toBeGreaterThan(5);
    expect(Math.max(...delays), delays.map(Math.round).join(" ")).toBeLessThan(
      250,
    );
  }, 120_000);
});

describe("uploaded calls", () => {
  // A call too large for a message is posted on the page's scheme and named by a message; the
  // program holds it to the bounds of the command the message names, and to that command.
  it("are held to the command the message names and to its bound", async () => {
    const { browser } = program;
    const mib = 1024 * 1024;
    const cases = [
      {
        cmd: "open_project",
        text: JSON.stringify({
          cmd: "save_project",
          args: { path: "/tmp/x.album", content: "{}" },
        }),
        failure: "Yêu cầu không hợp lệ",
      },
      {
        cmd: "open_project",
        text: JSON.stringify({
          cmd: "open_project",
          args: { path: "/tmp/x", pad: "p".repeat(17 * mib) },
        }),
        failure: "Yêu cầu không hợp lệ: thông điệp quá lớn",
      },
      {
        cmd: "open_project",
        text: '{"cmd":"open_project","args":' + "[".repeat(100_000),
        failure: "Yêu cầu không hợp lệ: lồng nhau quá sâu",
      },
      { cmd: "open_project", text: null, failure: "Yêu cầu không hợp lệ" },
    ];
    for (const c of cases) {
      const answer = await browser.executeAsync(
        (cmd: string, text: string | null, done: (r: unknown) => void) => {
          const named = (id: string) =>
            window.__kf!.invoke(cmd, { __kfUploadedCall: id }).then(
              (value) => done({ ok: true, value }),
              (e: Error) => done({ ok: false, failure: e.message }),
            );
          if (text === null)
            return void named("0123456789abcdef0123456789abcdef");
          void fetch("/upload", {
            method: "POST",
            body: new TextEncoder().encode(text),
          })
            .then((r) => r.text())
            .then(named);
        },
        c.cmd,
        c.text,
      );
      expect(answer, c.text?.slice(0, 60) ?? "no upload").toEqual({
        ok: false,
        failure: c.failure,
      });
    }
  }, 60_000);
});
