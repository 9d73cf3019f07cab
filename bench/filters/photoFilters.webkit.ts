// Runs the film grain and the black-and-white mixer over 2, 6 and 12
// megapixel buffers in WebKitGTK and prints each time beside the anchor: a
// plain loop copying the same buffer's bytes, in the same page and run.
// It prints figures and asserts nothing: speed is not a test.
import { it } from 'vitest';
import { applyBw, applyGrain } from "../../frontend/render/photoFilters";

const SIZES = [
  [1732, 1155],
  [3000, 2000],
  [4243, 2828],
] as const;

function photoLike(w: number, h: number): Uint8ClampedArray {
  const data = new Uint8ClampedArray(w * h * 4);
  for (let y = 0, p = 0; y < h; y += 1) {
    for (let x = 0; x < w; x += 1, p += 4) {
      data[p] = (x * 255) / w;
      data[p + 1] = (y * 255) / h;
      data[p + 2] = ((x + y) * 97) & 255;
      data[p + 3] = 255;
    }
  }
  return data;
}

// The anchor: every byte read and written once, as a filter must at least.
function copyLoop(src: Uint8ClampedArray, dst: Uint8ClampedArray) {
  for (let p = 0; p < src.length; p += 4) {
    dst[p] = src[p];
    dst[p + 1] = src[p + 1];
    dst[p + 2] = src[p + 2];
    dst[p + 3] = src[p + 3];
  }
}

// The median of a few runs, each on a fresh copy of the source.
function median(
  run: (buffer: Uint8ClampedArray) => void,
  source: Uint8ClampedArray,
  work: Uint8ClampedArray,
) {
  const times: number[] = [];
  for (let r = 0; r < 5; r += 1) {
    work.set(source);
    const start = performance.now();
    run(work);
    times.push(performance.now() - start);
  }
  return times.sort((a, b) => a - b)[2];
}

it("prints the photo filter figures", () => {
  const grain = { amount: 0.6, size: 0.25, rough: 0.5 };
  const bw = { on: true, red: 20, blue: -30 };
  // The engine compiles the loops fully only after they have run a while; the
  // warm-up image is large enough for grain cells wider than a pixel, as in
  // the timed ones, so the compiled code is not tuned to whole-pixel cells.
  const warm = photoLike(1600, 1000);
  for (let r = 0; r < 8; r += 1) {
    applyGrain(warm, 1600, 1000, grain);
    applyBw(warm, bw);
    copyLoop(warm, warm);
  }
  for (const [w, h] of SIZES) {
    const source = photoLike(w, h);
    const work = new Uint8ClampedArray(source.length);
    const copy = new Uint8ClampedArray(source.length);
    const mp = ((w * h) / 1e6).toFixed(1);
    const anchor = median((buffer) => copyLoop(source, buffer), source, copy);
    const grainMs = median(
      (buffer) => applyGrain(buffer, w, h, grain),
      source,
      work,
    );
    const bwMs = median((buffer) => applyBw(buffer, bw), source, work);
    const line = (name: string, ms: number) =>
      `photo filter: ${name} ${mp} MP (${w} x ${h}): ${ms.toFixed(1)} ms (anchor, plain copy loop: ${anchor.toFixed(1)} ms) ratio ${(ms / anchor).toFixed(2)}`;
    console.log(line("grain", grainMs));
    console.log(line("black-and-white", bwMs));
  }
});
