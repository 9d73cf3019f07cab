// The export in the real window: a 20-spread 30 × 30 cm album at 300 dpi
// through the export dialog, once as JPEG files and once as one PDF, each in a
// fresh program so the peak memory of both processes belongs to that run. Then
// what carrying a file costs: one spread's JPEG handed to `write_export` as
// base64 (the page's encoding, the command, and the decode and write behind
// it), and `write_export` of 10, 30 and 60 MB against `cp` of the same bytes.
// It prints figures and asserts only that the files were written.
import { execFile } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, expect, it } from "vitest";
import { answerFolderDialog, closeResourceHub, invokeInPage, programPids, startProgram, xdotool, type Program } from "../../tests/e2e/program";

const run = promisify(execFile);
const SPREADS = Number(process.env.BENCH_SPREADS ?? 20);
const PHOTOS = 40;
const programs: Program[] = [];

afterAll(async () => {
  for (const p of programs) await p.stop();
});

const FRAMES = {
  0: { x: 0.03, y: 0.05, w: 0.44, h: 0.9 },
  1: { x: 0.53, y: 0.05, w: 0.2, h: 0.42 },
  2: { x: 0.77, y: 0.05, w: 0.2, h: 0.42 },
  3: { x: 0.53, y: 0.53, w: 0.44, h: 0.42 },
};

let photoDir = "";
async function photos(): Promise<string[]> {
  if (!photoDir) {
    photoDir = mkdtempSync("/tmp/kalemo-export-bench-photos-");
    // Smooth plasma scaled up: camera-like detail that compresses as photos do.
    const names = Array.from({ length: PHOTOS }, (_, i) => path.join(photoDir, `IMG_${String(i).padStart(3, "0")}.jpg`));
    for (let i = 0; i < names.length; i += 8)
      await Promise.all(
        names.slice(i, i + 8).map((file, k) =>
          run("convert-im6.q16", ["-seed", String(i + k), "-size", "400x267", "plasma:fractal", "-resize", "4000x2667!", "-quality", "92", file]),
        ),
      );
  }
  return readdirSync(photoDir).sort().map((n) => path.join(photoDir, n));
}

interface Peak {
  program: number;
  web: number;
}
const peakKb = (pid: number) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
function peaks(marker: string): Peak {
  const prog = programPids(marker).filter((p) => !readFileSync(`/proc/${p}/cmdline`, "latin1").includes("WebKit"));
  const web = programPids(marker, "WebKitWebProcess");
  return { program: Math.max(0, ...prog.map(peakKb)) / 1024, web: Math.max(0, ...web.map(peakKb)) / 1024 };
}

async function openAlbum(): Promise<Program> {
  const program = await startProgram();
  programs.push(program);
  const { browser, dataHome } = program;
  await browser.setTimeout({ script: 600_000 });
  await closeResourceHub(browser);
  const windowId = (await xdotool("search", "--name", "^Kalemo Folio$")).split("\n")[0];
  const paths = await photos();
  const ids: string[] = [];
  for (const p of paths) {
    const answer = await invokeInPage(browser, "reload_image", { path: p });
    expect(answer.ok, answer.failure).toBe(true);
    ids.push((answer.value as { id: string }).id);
  }
  const spreads = Array.from({ length: SPREADS }, (_, i) => ({
    id: `sp_${i}`,
    templateId: "no/such/template",
    margin: 0,
    imageIds: [0, 1, 2, 3].map((k) => ids[(i * 2 + k) % ids.length]),
    transforms: {},
    textEdits: {},
    addedTexts: [],
    typos: [],
    slotRects: FRAMES,
  }));
  const albumPath = path.join(dataHome, "Bench.album");
  writeFileSync(albumPath, JSON.stringify({ version: 1, size: "30x30", imagePaths: paths, spreads, settings: { dpi: 300 } }));
  await browser.$("button=Mở album").click();
  await answerFolderDialog(windowId, albumPath);
  await browser.$(".stage-host canvas").waitForExist({ timeout: 30_000 });
  await browser.waitUntil(
    async () =>
      ((await browser.execute(() => (window as unknown as { __kfAlbumView: () => { imageIds: string[] } }).__kfAlbumView().imageIds.length)) as number) === PHOTOS,
    { timeout: 60_000, timeoutMsg: "the photos did not arrive" },
  );
  return program;
}

async function exportAlbum(program: Program, format: "jpg" | "pdf") {
  const { browser, dataHome } = program;
  const out = mkdtempSync(path.join(dataHome, "out-"));
  await browser.execute((f: string) => localStorage.setItem("folioforge2.exportFolder", f), out);
  await browser.$("button=Xuất album").click();
  const $ = (id: string) => browser.$(`[data-testid="${id}"]`);
  await $("export-dialog").waitForExist({ timeout: 5_000 });
  await $("export-format").selectByAttribute("value", format);
  const t0 = performance.now();
  await $("export-run").click();
  // Polled from outside: the driver waits while the page renders, so only the end is timed.
  while (!(await $("export-done").isExisting()) && !(await $("export-failure").isExisting()))
    await new Promise((r) => setTimeout(r, 200));
  const total = performance.now() - t0;
  expect(await $("export-failure").isExisting()).toBe(false);
  const dir = path.join(out, readdirSync(out)[0]!);
  const files = readdirSync(dir);
  const bytes = files.reduce((n, f) => n + statSync(path.join(dir, f)).size, 0);
  return { total, perSpread: total / SPREADS, files, bytes, dir, peak: peaks(program.marker) };
}

const mb = (b: number) => (b / 1e6).toFixed(1);

it("exports the album as JPEG files and measures carrying the bytes", async () => {
  const jpegProgram = await openAlbum();
  const jpg = await exportAlbum(jpegProgram, "jpg");
  expect(jpg.files).toHaveLength(SPREADS);
  console.log(
    `export JPEG: ${SPREADS} spreads 30x30 at 300 dpi, ${mb(jpg.bytes)} MB in ${jpg.files.length} files: total ${(jpg.total / 1000).toFixed(1)} s, ` +
      `${jpg.perSpread.toFixed(0)} ms per spread; peak memory program ${jpg.peak.program.toFixed(0)} MB, web process ${jpg.peak.web.toFixed(0)} MB`,
  );

  // One spread's JPEG carried as the pipeline carries it.
  const sample = path.join(jpg.dir, jpg.files.sort()[1]!);
  const carry = (await jpegProgram.browser.executeAsync(
    (file: string, out: string, done: (r: unknown) => void) => {
      const kf = window.__kf!;
      const asset = "asset://localhost" + file.split("/").map(encodeURIComponent).join("/");
      (async () => {
        const bytes = new Uint8Array(await (await fetch(asset)).arrayBuffer());
        const runs = 5;
        const enc: number[] = [];
        const cmd: number[] = [];
        for (let i = 0; i < runs; i++) {
          let t = performance.now();
          const pieces: string[] = [];
          for (let k = 0; k < bytes.length; k += 32768) pieces.push(String.fromCharCode(...bytes.subarray(k, k + 32768)));
          const b64 = btoa(pieces.join(""));
          enc.push(performance.now() - t);
          t = performance.now();
          await kf.invoke("write_export", { dir: out, files: [{ name: `carry_${i}.jpg`, b64 }] });
          cmd.push(performance.now() - t);
        }
        const med = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
        return { bytes: bytes.length, enc: med(enc), cmd: med(cmd) };
      })().then(done, (e: unknown) => done({ failure: String(e) }));
    },
    sample,
    path.join(jpegProgram.dataHome, "carry"),
  )) as { bytes: number; enc: number; cmd: number; failure?: string };
  expect(carry.failure).toBeUndefined();
  const cpStart = performance.now();
  await run("cp", [sample, path.join(jpegProgram.dataHome, "carry-cp.jpg")]);
  const cpMs = performance.now() - cpStart;
  console.log(
    `export carrying one spread's JPEG (${mb(carry.bytes)} MB) as base64: page encoding ${carry.enc.toFixed(0)} ms (the pipeline gets it free from the data URL), ` +
      `write_export command ${carry.cmd.toFixed(0)} ms (JSON through the bridge, decode, write, rename); cp of the file ${cpMs.toFixed(0)} ms; ` +
      `command / whole export of a spread ${(carry.cmd / jpg.perSpread).toFixed(3)}, with encoding ${((carry.cmd + carry.enc) / jpg.perSpread).toFixed(3)}`,
  );

  // Raw sizes: random bytes (incompressible, like JPEG data) written by the command and copied by cp.
  const sizes = [10, 30, 60];
  for (const size of sizes) {
    const src = path.join(jpegProgram.dataHome, `raw-${size}.bin`);
    const bytesMade = (await jpegProgram.browser.executeAsync(
      (size: number, out: string, done: (r: unknown) => void) => {
        const kf = window.__kf!;
        const bytes = new Uint8Array(size * 1_000_000);
        for (let k = 0; k < bytes.length; k += 65536) crypto.getRandomValues(bytes.subarray(k, k + 65536));
        (async () => {
          let t = performance.now();
          const pieces: string[] = [];
          for (let k = 0; k < bytes.length; k += 32768) pieces.push(String.fromCharCode(...bytes.subarray(k, k + 32768)));
          const b64 = btoa(pieces.join(""));
          const enc = performance.now() - t;
          t = performance.now();
          await kf.invoke("write_export", { dir: out, files: [{ name: `raw-${size}.bin`, b64 }] });
          return { enc, cmd: performance.now() - t };
        })().then(done, (e: unknown) => done({ failure: String(e) }));
      },
      size,
      jpegProgram.dataHome,
    )) as { enc: number; cmd: number; failure?: string };
    expect(bytesMade.failure).toBeUndefined();
    const t = performance.now();
    await run("cp", [src, `${src}.cp`]);
    const cp = performance.now() - t;
    console.log(
      `export write_export ${size} MB: command ${bytesMade.cmd.toFixed(0)} ms (+ page encoding ${bytesMade.enc.toFixed(0)} ms); cp of the same bytes ${cp.toFixed(0)} ms (anchor); command / cp ${(bytesMade.cmd / cp).toFixed(1)}`,
    );
  }
  await jpegProgram.stop();
  programs.length = 0;
});

it("exports the album as one PDF", async () => {
  const pdfProgram = await openAlbum();
  const pdf = await exportAlbum(pdfProgram, "pdf");
  expect(pdf.files).toEqual(["Spread_album.pdf"]);
  console.log(
    `export PDF: ${SPREADS} spreads 30x30 at 300 dpi, one file of ${mb(pdf.bytes)} MB: total ${(pdf.total / 1000).toFixed(1)} s, ` +
      `${pdf.perSpread.toFixed(0)} ms per spread; peak memory program ${pdf.peak.program.toFixed(0)} MB, web process ${pdf.peak.web.toFixed(0)} MB`,
  );
});
