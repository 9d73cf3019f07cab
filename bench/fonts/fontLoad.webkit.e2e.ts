// A large font file from disk to a registered face in the real window, two ways:
// `load_fonts` answering the file as base64 inside its JSON answer (the way the
// page loads fonts), and the engine fetching the file itself by its asset
// address (the anchor: the bytes reach the engine with no encoding at all).
// The file comes from BENCH_FONT (bench_fonts large). It prints figures and
// asserts only that the faces loaded: speed is not a test.
import { afterAll, beforeAll, expect, it } from "vitest";
import { startProgram, type Program } from "../../tests/e2e/program";

const file = process.env.BENCH_FONT ?? "";
const runs = Number(process.env.BENCH_RUNS ?? 5);
let program: Program;

beforeAll(async () => {
  program = await startProgram();
  await program.browser.setTimeout({ script: 280_000 });
});

afterAll(async () => {
  await program?.stop();
});

interface Figures {
  base64: number[];
  command: number[];
  buffer: number[];
  asset: number[];
  face: number[];
  fetch: number[];
  uriMB: number;
  failure?: string;
}

it("loads a large font into a registered face", async () => {
  expect(file).not.toBe("");
  const figures = (await program.browser.executeAsync(
    (file: string, runs: number, done: (r: unknown) => void) => {
      const kf = window.__kf!;
      const asset =
        "asset://localhost" + file.split("/").map(encodeURIComponent).join("/");
      const register = async (family: string, source: string | ArrayBuffer) => {
        const face = await new FontFace(
          family,
          typeof source === "string" ? `url("${source}")` : source,
        ).load();
        document.fonts.add(face);
        if (!document.fonts.check(`16px "${family}"`))
          throw new Error(`${family} is not usable`);
      };
      const out = {
        base64: [] as number[],
        command: [] as number[],
        buffer: [] as number[],
        asset: [] as number[],
        face: [] as number[],
        fetch: [] as number[],
        uriMB: 0,
      };
      (async () => {
        // The program reads fonts only from folders a scan listed.
        await kf.invoke("scan_font_folder", { path: file.slice(0, file.lastIndexOf("/")) });
        for (let i = 0; i < runs; i++) {
          let t0 = performance.now();
          const [font] = (await kf.invoke("load_fonts", { paths: [file] })) as {
            dataUri: string;
          }[];
          const t1 = performance.now();
          await register(`Bench Base64 ${i}`, font.dataUri);
          out.base64.push(performance.now() - t0);
          out.command.push(t1 - t0);
          out.uriMB = font.dataUri.length / 1e6;

          t0 = performance.now();
          const [again] = (await kf.invoke("load_fonts", {
            paths: [file],
          })) as { dataUri: string }[];
          const bytes = await (await fetch(again.dataUri)).arrayBuffer();
          await register(`Bench Buffer ${i}`, bytes);
          out.buffer.push(performance.now() - t0);

          t0 = performance.now();
          await register(`Bench Asset ${i}`, asset);
          out.asset.push(performance.now() - t0);

          // The parts: the engine making a face of bytes it already holds, and the asset transfer alone.
          t0 = performance.now();
          await register(`Bench Memory ${i}`, bytes);
          out.face.push(performance.now() - t0);
          t0 = performance.now();
          await (await fetch(asset)).arrayBuffer();
          out.fetch.push(performance.now() - t0);
        }
      })().then(
        () => done(out),
        (error: unknown) => done({ ...out, failure: String(error) }),
      );
    },
    file,
    runs,
  )) as Figures;
  expect(figures.failure).toBeUndefined();
  const median = (v: number[]) =>
    [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const base64 = median(figures.base64);
  const asset = median(figures.asset);
  const buffer = median(figures.buffer);
  console.log(
    `font load (${(figures.uriMB / 1.3333 / 1.048576).toFixed(1)} MB file, median of ${runs}): ` +
      `load_fonts + data-URI face ${base64.toFixed(0)} ms (of which the command ${median(figures.command).toFixed(0)} ms), ` +
      `load_fonts + decoded-buffer face ${buffer.toFixed(0)} ms, asset-URL face ${asset.toFixed(0)} ms (anchor); ` +
      `data URI / asset ${(base64 / asset).toFixed(2)}, buffer / asset ${(buffer / asset).toFixed(2)}; ` +
      `parts: face from bytes in memory ${median(figures.face).toFixed(0)} ms, asset fetch alone ${median(figures.fetch).toFixed(0)} ms`,
  );
});
