// The anchor for bench_psd: ag-psd, a general PSD library, reading the same
// document on Node. Prints one line of figures in bench_psd's form.
//
//   node --expose-gc bench/psd/agpsd.mjs FILE REPS
//
// readPsd decodes every layer's pixels and the merged image. Image data is
// kept as plain arrays (useImageData) so that no canvas package is needed.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const agPsd = require('ag-psd');
const { version } = require('ag-psd/package.json');

// ag-psd asks this hook for every RGBA buffer; a canvas is never made.
agPsd.initializeCanvas(
  () => {
    throw new Error('no canvas in this benchmark');
  },
  (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }),
);

const [file, repsText] = process.argv.slice(2);
const reps = Math.max(1, Number(repsText) || 1);

function countDecoded(layers) {
  let n = 0;
  for (const layer of layers ?? []) {
    if (layer.imageData) n += 1;
    n += countDecoded(layer.children);
  }
  return n;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Default options but useImageData. ag-psd refuses documents whose bitmaps
// need more than 2 GB unless told otherwise; such a refusal is reported and
// the read repeated without the limit, so that the work is still measured.
let options = { useImageData: true };
let note = 'none';
const loads = [];
const totals = [];
let drawn = 0;
let width = 0;
let height = 0;
let fileBytes = 0;
for (let i = 0; i < reps; i++) {
  const start = performance.now();
  const bytes = readFileSync(file);
  const loaded = performance.now();
  let psd;
  let decodeStart = loaded;
  try {
    psd = agPsd.readPsd(bytes, options);
  } catch (error) {
    if (!String(error?.message).includes('memory limit') || 'totalMemoryLimit' in options) throw error;
    note = 'default-2GB-limit-refused-so-limit-lifted';
    options = { useImageData: true, totalMemoryLimit: undefined };
    decodeStart = performance.now();  // the refused attempt is not counted
    psd = agPsd.readPsd(bytes, options);
  }
  const end = performance.now();
  if (!psd.imageData) throw new Error('ag-psd decoded no merged image');
  loads.push(loaded - start);
  totals.push(loaded - start + (end - decodeStart));
  drawn = countDecoded(psd.children);
  width = psd.width;
  height = psd.height;
  fileBytes = bytes.length;
  psd = undefined;
  globalThis.gc?.();
}

const peakKb = process.resourceUsage().maxRSS;
console.log(
  `ag_psd=${version} file_bytes=${fileBytes} width=${width} height=${height} drawn=${drawn} ` +
    `canvas_bytes=${width * height * 4} reps=${reps} load_ms=${median(loads).toFixed(1)} ` +
    `total_ms=${median(totals).toFixed(1)} peak_kb=${peakKb} note=${note}`,
);
