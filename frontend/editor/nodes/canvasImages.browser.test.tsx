// The canvas's decoded pictures in WebKitGTK: kept for the addresses used
// last, as many as the display cache keeps, and never taken from a node
// that still shows one.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DISPLAY_CACHE_MAX } from '../../shared/imageCache';
import { testRoot } from '../../shared/testRoot';
import { clearCanvasImages, useLoadedImage } from './canvasImages';
import { pictureUri } from './testStage';

const view = testRoot();
afterEach(() => clearCanvasImages());

// Distinct small pictures, one per shade.
const picture = (n: number) =>
  pictureUri(4, 4, (ctx) => {
    ctx.fillStyle = `rgb(${n % 256}, ${Math.floor(n / 256)}, 90)`;
    ctx.fillRect(0, 0, 4, 4);
  });

// What each probe drew at its first render and now.
const drawn = new Map<string, { first: HTMLImageElement | null; now: HTMLImageElement | null }>();
function Probe({ url }: { url: string; tick?: number }) {
  const image = useLoadedImage(url);
  const seen = drawn.get(url);
  drawn.set(url, { first: seen ? seen.first : image, now: image });
  return null;
}

async function loadAll(urls: string[]) {
  await view.render(
    <>
      {urls.map((u) => (
        <Probe key={u} url={u} />
      ))}
    </>,
  );
  await vi.waitFor(() => urls.forEach((u) => expect(drawn.get(u)?.now).toBeTruthy()), { timeout: 10_000 });
}

describe('the canvas image cache', () => {
  it('hands a re-mounted node the pictures used last at once, and lets older ones go', async () => {
    drawn.clear();
    const urls = Array.from({ length: DISPLAY_CACHE_MAX + 1 }, (_, i) => picture(i));
    // The first alone, so it is surely the oldest.
    await loadAll(urls.slice(0, 1));
    await loadAll(urls.slice(1));
    await view.render(null);
    drawn.clear();
    // The newest come back at their first render; the oldest went past the bound.
    await view.render(
      <>
        <Probe url={urls[DISPLAY_CACHE_MAX]} />
        <Probe url={urls[1]} />
        <Probe url={urls[0]} />
      </>,
    );
    expect(drawn.get(urls[DISPLAY_CACHE_MAX])?.first).toBeTruthy();
    expect(drawn.get(urls[1])?.first).toBeTruthy();
    expect(drawn.get(urls[0])?.first).toBeNull();
  });

  it('keeps the picture of a mounted node that the cache let go', async () => {
    drawn.clear();
    const first = picture(1000);
    await loadAll([first]);
    const shown = drawn.get(first)!.now;
    const others = Array.from({ length: DISPLAY_CACHE_MAX }, (_, i) => picture(2000 + i));
    await view.render(
      <>
        <Probe url={first} />
        {others.map((u) => (
          <Probe key={u} url={u} />
        ))}
      </>,
    );
    await vi.waitFor(() => others.forEach((u) => expect(drawn.get(u)?.now).toBeTruthy()), { timeout: 10_000 });
    // Drawn again after the others pushed it out of the cache.
    await view.render(<Probe url={first} tick={1} />);
    expect(drawn.get(first)!.now).toBe(shown);
  });
});
