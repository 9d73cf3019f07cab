// Lays out 2,000 characters of rich text (runs of mixed font, size, weight,
// slant and tracking) in WebKitGTK and prints the time against the anchor:
// plain measureText of the same characters, run by run, in the same page.
// It prints figures and asserts nothing: speed is not a test.
import { it } from 'vitest';
import boldUrl from '../../frontend/app/fonts/DejaVuSansCondensed-Bold.ttf?url';
import regularUrl from '../../frontend/app/fonts/DejaVuSansCondensed.ttf?url';
import type { TextRun } from '../../frontend/album/model';
import { cssFont, fontStyleOf } from '../../frontend/album/fontStack';
import { loadFontsForMeasuring } from '../../frontend/render/fonts';
import { textMeasurer } from '../../frontend/album/measure';
import { layoutRuns } from '../../frontend/render/runLayout';

const FONT = 'Kalemo Bench Sans';
const PARAGRAPH =
  'Ngày cưới của chúng mình, nắng vàng trải dài trên con phố nhỏ — mọi người cười nói rộn ràng. ' +
  'Từng khoảnh khắc được lưu lại: cái nắm tay, ánh mắt, và những giọt nước mắt hạnh phúc.\n';

// 2,000 characters cut into runs of 17 to 63 characters with styles that change run by run.
function richText(): TextRun[] {
  const text = PARAGRAPH.repeat(Math.ceil(2000 / PARAGRAPH.length)).slice(0, 2000);
  const runs: TextRun[] = [];
  for (let at = 0, k = 0; at < text.length; k += 1) {
    const len = 17 + ((k * 23) % 47);
    const run: TextRun = { text: text.slice(at, at + len) };
    if (k % 3 === 1) run.bold = true;
    if (k % 4 === 2) run.italic = true;
    if (k % 5 === 3) run.sizeFrac = 0.03 + (k % 7) * 0.004;
    if (k % 6 === 4) run.tracking = 0.04;
    if (k % 7 === 5) run.font = 'No Such Family';
    runs.push(run);
    at += len;
  }
  return runs;
}

// Milliseconds per call of each function: the median of rounds long enough
// for a coarse clock, the two taking turns so that both see the same load.
function timePerCall(fns: (() => void)[]): number[] {
  for (const fn of fns) for (let i = 0; i < 5; i += 1) fn();
  const rounds: number[][] = fns.map(() => []);
  for (let r = 0; r < 15; r += 1) {
    fns.forEach((fn, k) => {
      let calls = 0;
      const start = performance.now();
      let now = start;
      while (now - start < 60) {
        fn();
        calls += 1;
        now = performance.now();
      }
      rounds[k].push((now - start) / calls);
    });
  }
  return rounds.map((times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)]);
}

it('prints the text layout figure', async () => {
  document.fonts.add(new FontFace(FONT, `url(${regularUrl})`, { weight: '400' }));
  document.fonts.add(new FontFace(FONT, `url(${boldUrl})`, { weight: '700' }));
  await loadFontsForMeasuring([FONT, 'No Such Family']);
  const runs = richText();
  const options = {
    boxW: 900,
    baseFs: 28,
    pageH: 1000,
    baseFont: FONT,
    baseColor: '#222222',
    lineHeight: 1.2,
    align: 'center',
    wrap: true,
  };
  const m = textMeasurer()!;
  const anchor = () => {
    for (const run of runs) {
      m.font = cssFont(run.font || FONT, run.sizeFrac ? run.sizeFrac * 1000 : 28, fontStyleOf(run.bold, run.italic));
      m.measureText(run.text);
    }
  };
  const layout = () => void layoutRuns(runs, options);
  const [layoutMs, anchorMs] = timePerCall([layout, anchor]);
  const pieces = layoutRuns(runs, options).length;
  console.log(
    `text layout: ${runs.map((r) => r.text).join('').length} characters in ${runs.length} runs, ${pieces} pieces: ` +
      `${layoutMs.toFixed(3)} ms (anchor, plain measureText of the runs: ${anchorMs.toFixed(3)} ms) ratio ${(layoutMs / anchorMs).toFixed(2)}`,
  );
});
