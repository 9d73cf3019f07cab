// The library panel in WebKitGTK with one category of 1,000 items: opening the
// category (the tab is chosen, React commits, the masonry spans are set in the
// next frame) and scrolling its grid to the end one screen per frame while the
// lazy thumbnails load. The anchor, measured in the same page: a plain
// scrolling list of the same 1,000 images, opened and scrolled the same way.
// It prints figures and asserts nothing: speed is not a test.
import { it } from 'vitest';
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import {
  initialAlbumDocument,
  initialEditorState,
  useAlbum,
} from "../../frontend/album/store";
import { testSpread } from "../../frontend/album/testSpreads";
import { installMemoryHost } from "../../frontend/host/memory";
import {
  LibraryPanel,
  type LibraryLinks,
} from "../../frontend/library/LibraryPanel";
import {
  useTypos,
  type LibraryTypo,
} from "../../frontend/library/libraryItems";

const ITEMS = 1000;
const ROUNDS = 3;

// Thumbnails of mixed heights, as typo previews are: each item its own image.
async function makeImages(): Promise<string[]> {
  const canvas = document.createElement("canvas");
  const g = canvas.getContext("2d")!;
  const urls: string[] = [];
  for (let i = 0; i < ITEMS; i++) {
    canvas.width = 240;
    canvas.height = 120 + ((i * 37) % 200);
    g.fillStyle = `hsl(${(i * 47) % 360} 60% 50%)`;
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.fillStyle = "#fff";
    g.font = "40px sans-serif";
    g.fillText(String(i), 20, 60);
    const blob = await new Promise<Blob>((r) =>
      canvas.toBlob((b) => r(b!), "image/jpeg", 0.8),
    );
    urls.push(URL.createObjectURL(blob));
  }
  return urls;
}

const idle = async () => {};
const links: LibraryLinks = {
  applyAlbumTemplateFile: idle,
  applyPageTemplateFile: idle,
  newFromAlbumTemplate: idle,
  deleteDesign: async () => false,
  importDesignLibrary: idle,
  openSaveTemplate: () => {},
};

// The anchor: the same images in a plain scrolling list, nothing else.
function PlainList({ urls }: { urls: string[] }) {
  const [open, setOpen] = useState(false);
  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      <button
        type="button"
        data-testid="plain-open"
        onClick={() => setOpen(!open)}
      >
        open
      </button>
      {open && (
        <div
          data-testid="plain-scroll"
          style={{ flex: 1, minHeight: 0, overflowY: "auto" }}
        >
          {urls.map((url, i) => (
            <button
              key={url}
              type="button"
              style={{ display: "block", width: "100%" }}
            >
              <img
                src={url}
                alt=""
                loading="lazy"
                decoding="async"
                style={{ display: "block", width: "100%" }}
              />
              <span>{`typo ${i}`}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

const nextFrame = () => new Promise<number>((r) => requestAnimationFrame(r));
const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (v: number) => v.toFixed(1);

interface Subject {
  open(): void;
  close(): void;
  scroller(): HTMLElement;
}

// Opening: from the click to the frame after the one in which the layout settled.
async function openTime(subject: Subject): Promise<number> {
  const start = performance.now();
  subject.open();
  void document.body.offsetHeight;
  await nextFrame();
  void document.body.offsetHeight;
  return performance.now() - start;
}

// Scrolling: one screen per frame until the end stays the end for a frame
// (the grid grows while thumbnails load).
async function scrollTime(
  subject: Subject,
): Promise<{ total: number; frames: number }> {
  const el = subject.scroller();
  const start = performance.now();
  let frames = 0;
  for (;;) {
    const atEnd = el.scrollTop + el.clientHeight >= el.scrollHeight - 1;
    if (atEnd) {
      await nextFrame();
      frames++;
      if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) break;
    }
    el.scrollTop += el.clientHeight;
    void el.scrollHeight;
    await nextFrame();
    frames++;
  }
  return { total: performance.now() - start, frames };
}

it("prints the library panel figures", async () => {
  installMemoryHost();
  localStorage.clear();
  const urls = await makeImages();
  const typos: LibraryTypo[] = urls.map((preview, i) => ({
    id: `bench/typo-${i}`,
    category: "bench",
    ratioWH: 240 / (120 + ((i * 37) % 200)),
    texts: [],
    preview,
  }));
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: "30x30",
    spreads: [testSpread("s")],
  });
  useTypos.setState({ typos });

  const makeArea = () => {
    const area = document.createElement("div");
    Object.assign(area.style, {
      position: "relative",
      width: "320px",
      height: "800px",
      display: "flex",
    });
    document.body.append(area);
    return area;
  };
  const panelArea = makeArea();
  const plainArea = makeArea();
  const panelRoot = createRoot(panelArea);
  const plainRoot = createRoot(plainArea);
  flushSync(() =>
    panelRoot.render(<LibraryPanel designs={[]} links={links} />),
  );
  flushSync(() => plainRoot.render(<PlainList urls={urls} />));
  await nextFrame();

  const tab = (id: string) =>
    panelArea.querySelector<HTMLElement>(`[data-testid="library-tab-${id}"]`)!;
  const panel: Subject = {
    open: () => flushSync(() => tab("typo").click()),
    close: () => flushSync(() => tab("album").click()),
    scroller: () =>
      panelArea.querySelector<HTMLElement>('[data-testid="library-scroll"]')!,
  };
  const plain: Subject = {
    open: () =>
      flushSync(() =>
        plainArea
          .querySelector<HTMLElement>('[data-testid="plain-open"]')!
          .click(),
      ),
    close: () =>
      flushSync(() =>
        plainArea
          .querySelector<HTMLElement>('[data-testid="plain-open"]')!
          .click(),
      ),
    scroller: () =>
      plainArea.querySelector<HTMLElement>('[data-testid="plain-scroll"]')!,
  };

  // Rounds of the two alternate, so both meet the same load and the same warm caches.
  const figures = {
    panel: {
      open: [] as number[],
      scroll: [] as number[],
      frames: [] as number[],
    },
    plain: {
      open: [] as number[],
      scroll: [] as number[],
      frames: [] as number[],
    },
  };
  for (let r = 0; r < ROUNDS; r++) {
    for (const [who, subject] of [
      ["panel", panel],
      ["plain", plain],
    ] as const) {
      figures[who].open.push(await openTime(subject));
      const { total, frames } = await scrollTime(subject);
      figures[who].scroll.push(total);
      figures[who].frames.push(frames);
      subject.close();
      await nextFrame();
    }
  }
  const line = (what: "open" | "scroll") => {
    const p = median(figures.panel[what]);
    const b = median(figures.plain[what]);
    return `${ms(p)} ms, plain list ${ms(b)} ms, ratio ${(p / b).toFixed(2)}`;
  };
  console.log(
    `library panel open a category of ${ITEMS} items: ${line("open")}`,
  );
  console.log(
    `library panel scroll ${ITEMS} items to the end, a screen per frame: ${line("scroll")} ` +
      `(frames ${median(figures.panel.frames)} and ${median(figures.plain.frames)})`,
  );
  panelRoot.unmount();
  plainRoot.unmount();
});
