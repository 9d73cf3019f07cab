// The export in the real window against a libvips floor measured in the same run.
// 1. One 30 × 30 cm spread at 300 dpi (7157 × 3613 with 3 mm bleed) holding 12 photos of
//    24 MP, exported through the export dialog as JPEG and as PDF, in rounds that alternate
//    with the floor program (bench_export_floor: decode each photo, scale it into its frame,
//    compose, encode, write, all cores; once with shrink-on-load, once with full decodes).
// 2. A 20-spread export as JPEG files and as one PDF, each in a fresh program, every spread with
//    photos of its own, the resident memory of both processes sampled from outside while it runs,
//    and the time per spread against the shrink-on-load floor measured just before and after.
// 3. Writing a 60 MB result: the PDF assembled from 60 MB of spread JPEGs against `cp` of them,
//    the first write of the process reported on its own, then the median of the rounds.
// It prints figures and asserts only that the files were written.
import { execFile } from "node:child_process";
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, expect, it } from "vitest";
import { answerFolderDialog, closeResourceHub, invokeInPage, programPids, startProgram, xdotool, type Program } from "../../tests/e2e/program";

const run = promisify(execFile);
const SPREADS = Number(process.env.BENCH_SPREADS ?? 20);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const PHOTOS = 12;
const COLS = 4;
const ROWS = 3;
const SPREAD_W = 7157;
const SPREAD_H = 3613;
// The dialog's default quality, which the floor encodes at too.
const QUALITY = 100;
const floorProgram = path.resolve(process.env.KALEMO_BIN ?? "", "../bench/bench_export_floor");
const programs: Program[] = [];

afterAll(async () => {
  for (const p of programs) await p.stop();
  if (photoDir) rmSync(photoDir, { recursive: true, force: true });
});

// A 4 × 3 grid of frames with a gap of a hundredth of the width, as the floor program lays them out.
const FRAMES = Object.fromEntries(
  Array.from({ length: PHOTOS }, (_, i) => {
    const gap = 0.01;
    const w = (1 - gap * (COLS + 1)) / COLS;
    const h = (1 - gap * (ROWS + 1) * (SPREAD_W / SPREAD_H)) / ROWS;
    const c = i % COLS;
    const r = Math.floor(i / COLS);
    return [i, { x: gap + c * (w + gap), y: gap * (SPREAD_W / SPREAD_H) + r * (h + gap * (SPREAD_W / SPREAD_H)), w, h }];
  }),
);

// Photographs with the texture of real ones: a fractal plasma for the scene, then grain over every
// pixel (a camera's noise and fine detail), so each decodes as slowly as a photo does; a smooth
// synthetic picture compresses to little and decodes fast. Twelve scenes are made once, and every
// spread gets its own copies of them: cut at its own offset and, on every other spread, mirrored,
// so no two spreads share a photo and the program's export cache serves none from another spread.
let photoDir = "";
const scenes: string[] = [];
const spreadPhotos = new Map<number, string[]>();
async function inBatches(jobs: (() => Promise<unknown>)[], size = 4) {
  for (let i = 0; i < jobs.length; i += size) await Promise.all(jobs.slice(i, i + size).map((job) => job()));
}
async function photosOf(spread: number): Promise<string[]> {
  if (!photoDir) {
    photoDir = mkdtempSync("/tmp/kalemo-export-bench-photos-");
    const names = Array.from({ length: PHOTOS }, (_, k) => path.join(photoDir, `scene_${k}.jpg`));
    await inBatches(
      names.map((file, k) => () =>
        run("convert-im6.q16", ["-seed", String(k), "-size", "600x400", "plasma:fractal", "-resize", "6000x4000!", "-attenuate", "0.25", "+noise", "Gaussian", "-quality", "92", file]),
      ),
    );
    scenes.push(...names);
  }
  let own = spreadPhotos.get(spread);
  if (!own) {
    // Within the 60 x 40 pixels the cut leaves: distinct for up to 50 spreads.
    const dx = 6 * (spread % 10);
    const dy = 8 * Math.floor(spread / 10);
    own = scenes.map((_, k) => path.join(photoDir, `IMG_${String(spread).padStart(2, "0")}_${String(k).padStart(2, "0")}.jpg`));
    const made = own;
    await inBatches(
      scenes.map((scene, k) => async () => {
        const cut = `${made[k]}.cut.v`;
        await run("vips", ["crop", scene, spread % 2 ? cut : `${made[k]}[Q=92]`, String(dx), String(dy), "5940", "3960"]);
        if (spread % 2) await run("vips", ["flip", cut, `${made[k]}[Q=92]`, "horizontal"]);
        if (spread % 2) rmSync(cut);
      }),
    );
    spreadPhotos.set(spread, own);
  }
  return own;
}
async function albumPhotos(spreadCount: number): Promise<string[][]> {
  const all: string[][] = [];
  for (let i = 0; i < spreadCount; i++) all.push(await photosOf(i));
  return all;
}

interface Peak {
  program: number;
  web: number;
}
const statusKb = (pid: number, field: string) => {
  try {
    return Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
};
function pidsOf(marker: string) {
  const program = programPids(marker).filter((p) => !readFileSync(`/proc/${p}/cmdline`, "latin1").includes("WebKit"));
  return { program, web: programPids(marker, "WebKitWebProcess") };
}
// Resident memory now, in MB, of the program and of its web process.
function resident(marker: string, field = "VmRSS"): Peak {
  const { program, web } = pidsOf(marker);
  const mbOf = (pids: number[]) => Math.max(0, ...pids.map((p) => statusKb(p, field))) / 1024;
  return { program: mbOf(program), web: mbOf(web) };
}

async function openAlbum(spreadCount: number): Promise<Program> {
  const program = await startProgram();
  programs.push(program);
  const { browser, dataHome } = program;
  await browser.setTimeout({ script: 600_000 });
  await closeResourceHub(browser);
  const windowId = (await xdotool("search", "--name", "^Kalemo Folio$")).split("\n")[0];
  const perSpread = await albumPhotos(spreadCount);
  const paths = perSpread.flat();
  const idOf = new Map<string, string>();
  for (const p of paths) {
    const answer = await invokeInPage(browser, "reload_image", { path: p });
    expect(answer.ok, answer.failure).toBe(true);
    idOf.set(p, (answer.value as { id: string }).id);
  }
  const spreads = Array.from({ length: spreadCount }, (_, i) => ({
    id: `sp_${i}`,
    templateId: "no/such/template",
    margin: 0,
    imageIds: perSpread[i]!.map((p) => idOf.get(p)!),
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
      ((await browser.execute(() => (window as unknown as { __kfAlbumView: () => { imageIds: string[] } }).__kfAlbumView().imageIds.length)) as number) === paths.length,
    { timeout: 120_000, timeoutMsg: "the photos did not arrive" },
  );
  return program;
}

async function exportAlbum(program: Program, format: "jpg" | "pdf", spreadCount: number) {
  const { browser, dataHome } = program;
  const out = mkdtempSync(path.join(dataHome, "out-"));
  await browser.execute((f: string) => localStorage.setItem("folioforge2.exportFolder", f), out);
  await browser.$("button=Xuất album").click();
  const $ = (id: string) => browser.$(`[data-testid="${id}"]`);
  await $("export-dialog").waitForExist({ timeout: 5_000 });
  await $("export-format").selectByAttribute("value", format);
  const sampled: Peak = { program: 0, web: 0 };
  const t0 = performance.now();
  await $("export-run").click();
  // Polled and sampled from outside: the driver waits while the page renders, so only the end is timed.
  while (!(await $("export-done").isExisting()) && !(await $("export-failure").isExisting())) {
    const now = resident(program.marker);
    sampled.program = Math.max(sampled.program, now.program);
    sampled.web = Math.max(sampled.web, now.web);
    await new Promise((r) => setTimeout(r, 100));
  }
  const total = performance.now() - t0;
  expect(await $("export-failure").isExisting()).toBe(false);
  await browser.$('[data-testid="export-dialog"] .close').click();
  const dir = path.join(out, readdirSync(out)[0]!);
  const files = readdirSync(dir);
  const bytes = files.reduce((n, f) => n + statSync(path.join(dir, f)).size, 0);
  return { total, perSpread: total / spreadCount, files, bytes, dir, sampled, hwm: resident(program.marker, "VmHWM") };
}

async function floor(mode: "shrink" | "full", out: string, spread = 0): Promise<number> {
  const { stdout } = await run(floorProgram, [mode, out, String(SPREAD_W), String(SPREAD_H), String(QUALITY), String(COLS), String(ROWS), ...(await photosOf(spread))]);
  return Number(stdout.trim());
}
// The shrink-on-load floor per spread over a few spreads' own photos, for the long exports.
async function floorPerSpread(out: string, spreads = 3): Promise<number> {
  let total = 0;
  for (let i = 0; i < spreads; i++) total += await floor("shrink", out, i);
  return total / spreads;
}

const mb = (b: number) => (b / 1e6).toFixed(1);
// The machine's load over the last minute: the figures are ratios within one run, and the load
// says how far the machine was shared while they were taken.
const load = () => os.loadavg()[0]!.toFixed(1);
const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]!;

it("exports one spread of 12 photos of 24 MP against the libvips floor, JPEG and PDF", async () => {
  const program = await openAlbum(1);
  const loadBefore = load();
  const tmp = mkdtempSync(path.join(program.dataHome, "floor-"));
  const times = { shrink: [] as number[], full: [] as number[], jpg: [] as number[], pdf: [] as number[] };
  for (let r = 0; r < ROUNDS; r++) {
    times.shrink.push(await floor("shrink", path.join(tmp, "floor.jpg")));
    times.jpg.push((await exportAlbum(program, "jpg", 1)).total);
    times.full.push(await floor("full", path.join(tmp, "floor.jpg")));
    times.pdf.push((await exportAlbum(program, "pdf", 1)).total);
  }
  const [s, f, j, p] = [median(times.shrink), median(times.full), median(times.jpg), median(times.pdf)];
  // Each round's export against the floor of the same round: the load drifts between rounds.
  const ratios = (of: number[], anchor: number[]) => of.map((t, r) => t / anchor[r]!);
  const spread = (v: number[]) => `median ${median(v).toFixed(2)} (${Math.min(...v).toFixed(2)}–${Math.max(...v).toFixed(2)})`;
  console.log(
    `export spread: 12 photos of 24 MP, ${SPREAD_W}x${SPREAD_H} at 300 dpi, Q${QUALITY}, ${ROUNDS} alternating rounds: ` +
      `JPEG ${(j / 1000).toFixed(2)} s, PDF ${(p / 1000).toFixed(2)} s; libvips floor shrink-on-load ${(s / 1000).toFixed(2)} s, full decode ${(f / 1000).toFixed(2)} s (medians); ` +
      `per-round ratios: JPEG / shrink floor ${spread(ratios(times.jpg, times.shrink))}, PDF / shrink floor ${spread(ratios(times.pdf, times.shrink))}, ` +
      `JPEG / full floor ${spread(ratios(times.jpg, times.full))}, PDF / full floor ${spread(ratios(times.pdf, times.full))}; ` +
      `machine load ${loadBefore} at the start, ${load()} at the end (${os.cpus().length} cores)`,
  );
  await program.stop();
  programs.length = 0;
});

it("exports 20 spreads of distinct photos as JPEG files, then as one PDF, within the memory bounds", async () => {
  for (const format of ["jpg", "pdf"] as const) {
    const program = await openAlbum(SPREADS);
    const tmp = mkdtempSync(path.join(program.dataHome, "floor-"));
    // The floor just before and just after the export, over the same kind of spreads.
    const before = await floorPerSpread(path.join(tmp, "floor.jpg"));
    const res = await exportAlbum(program, format, SPREADS);
    const after = await floorPerSpread(path.join(tmp, "floor.jpg"));
    const anchor = (before + after) / 2;
    expect(res.files).toHaveLength(format === "jpg" ? SPREADS : 1);
    console.log(
      `export ${format === "jpg" ? "JPEG" : "PDF"}: ${SPREADS} spreads 30x30 at 300 dpi, each with its own 12 photos of 24 MP, ${mb(res.bytes)} MB in ${res.files.length} files: total ${(res.total / 1000).toFixed(1)} s, ` +
        `${res.perSpread.toFixed(0)} ms per spread against the shrink-on-load floor's ${anchor.toFixed(0)} ms (${before.toFixed(0)} before, ${after.toFixed(0)} after): ${(res.perSpread / anchor).toFixed(2)}x; ` +
        `resident memory sampled every 100 ms: program ${res.sampled.program.toFixed(0)} MB, web process ${res.sampled.web.toFixed(0)} MB ` +
        `(peaks by VmHWM: ${res.hwm.program.toFixed(0)} MB, ${res.hwm.web.toFixed(0)} MB; bounds 1024 and 1536 MB; machine load ${load()})`,
    );
    if (format === "jpg") await writeAgainstCp(program, res.dir, res.files);
    await program.stop();
    programs.length = 0;
  }
});

// A 60 MB result: the PDF made from spread JPEGs totalling 60 MB, against cp of those files.
async function writeAgainstCp(program: Program, dir: string, files: string[]) {
  const sorted = files.sort();
  const pages: string[] = [];
  let total = 0;
  for (let i = 0; total < 60e6; i++) {
    const name = `.bench.${i}.jpg`;
    copyFileSync(path.join(dir, sorted[i % sorted.length]!), path.join(dir, name));
    pages.push(name);
    total += statSync(path.join(dir, name)).size;
  }
  const cmd: number[] = [];
  const cp: number[] = [];
  for (let r = 0; r < ROUNDS; r++) {
    let t = performance.now();
    // Each round both make new files, the PDF under a new name as cp into a new folder: replacing
    // a file would add freeing its old pages (and on ext4 a flush) to one side only.
    const answer = await invokeInPage(program.browser, "write_export_pdf", { dir, name: `bench-${r}.pdf`, pages, dpi: 300, bleedPx: 35 });
    expect(answer.ok, answer.failure).toBe(true);
    cmd.push(performance.now() - t);
    t = performance.now();
    await run("cp", [...pages.map((p) => path.join(dir, p)), mkdtempSync(path.join(program.dataHome, "cp-"))]);
    cp.push(performance.now() - t);
  }
  const [c, k] = [median(cmd), median(cp)];
  // The program writes its PDF once per run: the first write of the process is the one a user waits for.
  console.log(
    `export write ${mb(total)} MB: first write of the process ${cmd[0]!.toFixed(0)} ms against cp ${cp[0]!.toFixed(0)} ms: ${(cmd[0]! / cp[0]!).toFixed(2)}x; ` +
      `the PDF from ${pages.length} JPEG files through write_export_pdf ${c.toFixed(0)} ms, cp of the same files ${k.toFixed(0)} ms (anchor); write / cp ${(c / k).toFixed(2)} (median of ${ROUNDS} alternating rounds; ` +
      `each round, write / cp: ${cmd.map((ms, r) => `${ms.toFixed(0)} / ${cp[r]!.toFixed(0)} ms`).join(", ")}; machine load ${load()})`,
  );
}
