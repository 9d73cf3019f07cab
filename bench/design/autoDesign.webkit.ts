// Designs albums of 100, 1,000 and 5,000 photos in WebKitGTK the way the
// auto-design dialog asks for them (spread count suggested from the photo
// count, all grouping on) and prints the time of each beside the anchor:
// sorting the same photos by capture time, in the same page. The growth from
// 1,000 to 5,000 photos is printed beside 5, the figure of linear growth.
// It prints figures and asserts nothing: speed is not a test.
import { it } from 'vitest';
import { autoDesignRun } from '../../frontend/album/autoDesign';
import type { ImageMeta } from '../../frontend/shared/records';
import type { AlbumState } from '../../frontend/album/albumState';
import { initialAlbumDocument, initialEditorState } from '../../frontend/album/store';
import { sortPhotos } from '../../frontend/templates/autoDesign';

const RATIOS = [1.5, 0.667, 1, 1.333, 0.75];

// A shoot: a photo every 40 seconds, a long pause every 37 photos, a new day every 400.
function photos(n: number): ImageMeta[] {
  const start = Date.UTC(2024, 4, 1, 8, 0, 0);
  return Array.from({ length: n }, (_, i) => {
    const at = new Date(start + i * 40_000 + Math.floor(i / 37) * 3_600_000 + Math.floor(i / 400) * 86_400_000);
    const ratio = RATIOS[(i * 7) % RATIOS.length];
    return {
      id: `img_${i.toString(16).padStart(16, '0')}`,
      path: `/shoot/IMG_${i}.jpg`,
      name: `IMG_${i}.jpg`,
      width: Math.round(3000 * ratio),
      height: 3000,
      ratio,
      capturedAt: at.toISOString().slice(0, 19).replace('T', ' '),
      thumb: '',
      isBw: i % 11 === 0,
    };
  });
}

function albumOf(images: ImageMeta[]): AlbumState {
  return { ...initialAlbumDocument(), ...initialEditorState(), size: '30x30', images } as AlbumState;
}

// The median of runs long enough for a coarse clock, in milliseconds per call.
function timePerCall(fn: () => void, minMs: number): number {
  fn();
  const times: number[] = [];
  for (let r = 0; r < 7; r += 1) {
    let calls = 0;
    const start = performance.now();
    let now = start;
    while (now - start < minMs || calls === 0) {
      fn();
      calls += 1;
      now = performance.now();
    }
    times.push((now - start) / calls);
  }
  return times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
}

// Options as the dialog passes them for its suggested spread count.
const dialogOptions = (n: number) => ({
  spreads: Math.max(1, Math.round(n / 3.5)),
  range: [1, 8] as const,
  reuse: 'medium' as const,
  grouping: { timeBlocks: true, blackWhite: true, metadata: true },
  starsHero: true,
});

it('prints the automatic design figures', () => {
  const figures = [100, 1000, 5000].map((n) => {
    const state = albumOf(photos(n));
    const options = dialogOptions(n);
    let spreads = 0;
    const designMs = timePerCall(() => {
      spreads = autoDesignRun(state, options).outcome?.spreads ?? 0;
    }, 200);
    const anchorMs = timePerCall(() => void sortPhotos(state.images, 'date'), 100);
    return { n, spreads, designMs, anchorMs };
  });
  for (const f of figures) {
    console.log(
      `auto design: ${f.n} photos -> ${f.spreads} spreads in ${f.designMs.toFixed(2)} ms ` +
        `(anchor, sorting them by capture time: ${f.anchorMs.toFixed(3)} ms) ratio ${(f.designMs / f.anchorMs).toFixed(1)}`,
    );
  }
  const at = (n: number) => figures.find((f) => f.n === n)!.designMs;
  console.log(`auto design growth: 5,000 / 1,000 photos ${(at(5000) / at(1000)).toFixed(2)} (linear: 5)`);
});
