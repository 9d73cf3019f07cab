// Canvas gestures in the real window, driven by the window system's pointer (xdotool), against
// a bare Konva stage holding the same pictures, texts and shapes in the same web view.
// The spread: 12 distinct photos of 24 MP in frames, 10 added texts and 10 shapes. Gestures:
// the frame mover drag, a crop pan, a frame resize by its corner handle, a text move and a
// group move (two shapes). Each round runs a gesture on the editor and on the bare stage, in
// alternating order, with the same pointer path; the page records every frame and every
// pointer move. Figures per gesture: p50 and p95 of the frame interval, p50 and p95 of the time
// from a pointer move to the end of the frame that shows it, and the frames missed (intervals
// beyond the bare stage's median: the page runs no frames while idle, so the display's own
// interval cannot be taken alone); each as the median of the per-round ratios editor / bare stage,
// with their spread. The frame interval cannot go below the display's, so its ratio saturates
// at 1 on a fast machine; the move-to-frame time and the missed frames do not.
// It runs idle and again with a bounded CPU load beside it (busy loops on BENCH_LOAD_PROCS
// cores). It prints figures and fails only when a gesture reached neither stage.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, expect, it } from "vitest";
import { answerFolderDialog, closeResourceHub, invokeInPage, startProgram, waitForValue, xdotool, type Program } from "../../tests/e2e/program";

const run = promisify(execFile);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const MOVES = Number(process.env.BENCH_MOVES ?? 90);
// The pointer's step: a hand moving at about 125 events a second.
const STEP_S = 0.008;
const LOAD_PROCS = Number(process.env.BENCH_LOAD_PROCS ?? Math.max(1, os.cpus().length - 2));
const PHOTO_SIZE = process.env.BENCH_PHOTO_SIZE ?? "6000x4000";

type Frac = { x: number; y: number; w: number; h: number };
// Twelve frames in a 4 × 3 grid on the left, ten texts down the right, ten shapes along the bottom.
const FRAMES: Frac[] = Array.from({ length: 12 }, (_, i) => ({
  x: 0.02 + (i % 4) * 0.17,
  y: 0.03 + Math.floor(i / 4) * 0.27,
  w: 0.15,
  h: 0.24,
}));
const TEXTS = Array.from({ length: 10 }, (_, i) => ({ x: 0.72, y: 0.03 + i * 0.095, boxW: 0.25, sizeFrac: 0.04 }));
// Shapes in stage fractions; their height follows from the width and the stage's 2:1.
const SHAPES = Array.from({ length: 10 }, (_, i) => ({ x: 0.02 + i * 0.068, y: 0.86, w: 0.05, ratioWH: 0.5 }));
const SHAPE_H = (s: (typeof SHAPES)[number]) => (s.w * 2) / s.ratioWH;
const SHAPE_KINDS = ["rect", "ellipse", "rounded", "diamond", "hexagon"];

function albumOf(ids: string[], paths: string[]) {
  return {
    version: 1,
    size: "30x30",
    imagePaths: paths,
    spreads: [
      {
        id: "sp_bench",
        templateId: "no/such/template",
        margin: 0,
        imageIds: ids,
        transforms: {},
        textEdits: {},
        typos: [],
        slotRects: Object.fromEntries(FRAMES.map((f, i) => [i, f])),
        addedTexts: TEXTS.map((t, i) => ({
          id: `tx${i}`,
          content: `Dòng chữ số ${i + 1}`,
          font: "",
          color: "#222222",
          sizeFrac: t.sizeFrac,
          align: "center",
          valign: "top",
          tracking: 0,
          lineHeight: 1.12,
          caps: "none",
          opacity: 1,
          boxW: t.boxW,
          rotDeg: 0,
          scaleX: 1,
          scaleY: 1,
          x: t.x,
          y: t.y,
        })),
        elements: SHAPES.map((s, i) => ({
          id: `el${i}`,
          elementId: "",
          x: s.x,
          y: s.y,
          w: s.w,
          ratioWH: s.ratioWH,
          opacity: 1,
          vector: { shape: SHAPE_KINDS[i % SHAPE_KINDS.length], fill: `hsl(${i * 36}, 60%, 55%)`, stroke: "#333333", strokeFrac: 0.02, radiusFrac: 0.1 },
        })),
      },
    ],
    settings: {},
  };
}

let program: Program;
let windowId = "";
const load: ChildProcess[] = [];

let photoDir = "";
async function photos(): Promise<string[]> {
  const dir = (photoDir = mkdtempSync(path.join(os.tmpdir(), "kalemo-gesture-photos-")));
  const names = Array.from({ length: FRAMES.length }, (_, i) => path.join(dir, `IMG_${String(i).padStart(3, "0")}.jpg`));
  for (let i = 0; i < names.length; i += 3)
    await Promise.all(
      names.slice(i, i + 3).map((file, k) =>
        run("convert-im6.q16", ["-seed", String(i + k), "-size", "300x200", "plasma:fractal", "-resize", `${PHOTO_SIZE}!`, "-quality", "90", file]),
      ),
    );
  return readdirSync(dir).sort().map((n) => path.join(dir, n));
}

// The machine's load, as every figure states it.
const loadNow = () => os.loadavg().map((v) => v.toFixed(1)).join(" ");

function startLoad(procs: number) {
  for (let i = 0; i < procs; i++)
    load.push(spawn(process.execPath, ["-e", "const end = Date.now() + 3600e3; while (Date.now() < end) {}"], { stdio: "ignore" }));
}
function stopLoad() {
  for (const p of load.splice(0)) p.kill();
}

beforeAll(async () => {
  const paths = await photos();
  program = await startProgram();
  await closeResourceHub(program.browser);
  windowId = (await xdotool("search", "--name", "^Kalemo Folio$")).split("\n")[0];
  const ids: string[] = [];
  for (const p of paths) {
    const answer = await invokeInPage(program.browser, "reload_image", { path: p });
    if (!answer.ok) throw new Error(`the photo ${p} was not read: ${answer.failure}`);
    ids.push((answer.value as { id: string }).id);
  }
  const albumPath = path.join(program.dataHome, "Gestures.album");
  writeFileSync(albumPath, JSON.stringify(albumOf(ids, paths)));
  await program.browser.$("button=Mở album").click();
  await answerFolderDialog(windowId, albumPath);
  await program.browser.$(".stage-host canvas").waitForExist({ timeout: 30_000 });
  await xdotool("windowfocus", "--sync", windowId);
  await program.browser.execute(pageCode);
  // Every frame shows its display image (not the thumbnail): the 12 pictures are 1,000 pixels or more.
  await waitForValue(
    program.browser,
    () => program.browser.execute(() => window.framePictures().map((p) => p.naturalWidth)),
    (widths) => widths.length === 12,
    "the frames' display images did not arrive",
    { timeout: 120_000 },
  );
}, 900_000);

afterAll(async () => {
  stopLoad();
  await program?.stop();
  if (photoDir) rmSync(photoDir, { recursive: true, force: true });
});

// --- In the page (these functions are sent to it and run there) ---------------------------------

declare global {
  interface Window {
    Konva: typeof import("konva").default;
    gestureProbe?: { start(): void; stop(): Record<string, number[] | number> };
    bareStage?: { show(on: boolean): void; stage: import("konva").default.Stage };
    framePictures(): HTMLImageElement[];
    buildBareStage(layout: BareLayout): void;
  }
}

interface BareLayout {
  W: number;
  H: number;
  left: number;
  top: number;
  frames: Frac[];
  texts: { x: number; y: number; boxW: number; sizeFrac: number; text: string }[];
  shapes: { x: number; y: number; w: number; h: number; kind: string; fill: string }[];
}

// Everything the benchmark runs in the page, sent in one piece: the page's policy allows no
// code made from strings, so its parts can call one another only inside one function.
function pageCode() {
  // The display images the editor draws in frames 0 to 11, in order.
  function framePicturesInPage(): HTMLImageElement[] {
    const stage = window.Konva.stages[0];
    const out: HTMLImageElement[] = [];
    for (let i = 0; i < 12; i++) {
      const group = stage.findOne<import("konva").default.Group>(`.zw-s${i}`);
      const img = group
        ?.find("Image")
        .map((n) => (n as import("konva").default.Image).image())
        .find((p) => p instanceof HTMLImageElement && p.naturalWidth >= 1000);
      if (img) out.push(img as HTMLImageElement);
    }
    return out;
  }

  // Frame timestamps and pointer moves from start() to stop(). A frame ends once the page has run
  // its animation-frame callbacks and drawn; a message posted from the frame's first callback is
  // handled after that.
  function installProbe() {
    const probe = { frames: [] as number[], ends: [] as number[], moves: [] as number[], draws: 0, running: false, run: 0 };
    const channel = new MessageChannel();
    // Each end goes with its frame: a message of an earlier run can arrive after a new one began.
    channel.port1.onmessage = (e: MessageEvent<{ run: number; frame: number }>) => {
      if (probe.running && e.data.run === probe.run) probe.ends[e.data.frame] = performance.now();
    };
    // The page runs no frames while idle, so a run's loop may outlive it: each loop keeps to its run.
    const tick = (run: number) => (t: number) => {
      if (!probe.running || run !== probe.run) return;
      probe.frames.push(t);
      channel.port2.postMessage({ run, frame: probe.frames.length - 1 });
      requestAnimationFrame(tick(run));
    };
    // The page's clock when the move reaches it (the event's own stamp is on another clock here).
    // Pointer moves, not mouse moves: a press whose default is prevented (the group box's) holds
    // the mouse moves back until the release.
    window.addEventListener("pointermove", (e) => probe.running && e.pointerType === "mouse" && probe.moves.push(performance.now()), true);
    const Layer = window.Konva.Layer.prototype;
    const draw = Layer.batchDraw;
    Layer.batchDraw = function (this: import("konva").default.Layer) {
      if (probe.running) probe.draws += 1;
      return draw.call(this);
    };
    window.gestureProbe = {
      start() {
        Object.assign(probe, { frames: [], ends: [], moves: [], draws: 0, running: true, run: probe.run + 1 });
        requestAnimationFrame(tick(probe.run));
      },
      stop() {
        probe.running = false;
        // Only mouse moves count; a pointer move is the same event told twice.
        return { frames: probe.frames, ends: probe.ends, moves: probe.moves, draws: probe.draws };
      },
    };
  }


  // A bare Konva stage over the editor's, at its place and size, with the same pictures (the
  // editor's own display images, covering their frames), texts and shapes; every gesture of the
  // benchmark has its plain counterpart on it.
  function buildBareStage(l: BareLayout) {
    const K = window.Konva;
    const host = document.createElement("div");
    host.style.cssText = `position: fixed; left: ${l.left}px; top: ${l.top}px; width: ${l.W}px; height: ${l.H}px; z-index: 100000; background: #fff; display: none`;
    document.body.append(host);
    const stage = new K.Stage({ container: host, width: l.W, height: l.H });
    const layer = new K.Layer();
    stage.add(layer);
    const pictures = framePicturesInPage();
    const frames = l.frames.map((f, i) => {
      const box = { x: f.x * l.W, y: f.y * l.H, w: f.w * l.W, h: f.h * l.H };
      const group = new K.Group({ x: box.x, y: box.y, clip: { x: 0, y: 0, width: box.w, height: box.h }, draggable: true, name: `frame${i}` });
      const p = pictures[i];
      const k = Math.max(box.w / p.naturalWidth, box.h / p.naturalHeight);
      const w = p.naturalWidth * k;
      const h = p.naturalHeight * k;
      const image = new K.Image({ image: p, x: (box.w - w) / 2, y: (box.h - h) / 2, width: w, height: h, perfectDrawEnabled: false });
      group.add(image, new K.Rect({ width: box.w, height: box.h, fill: "#fff", opacity: 0 }));
      layer.add(group);
      return { group, image };
    });
    for (const t of l.texts)
      layer.add(
        new K.Text({ x: t.x * l.W, y: t.y * l.H, width: t.boxW * l.W, text: t.text, fontSize: t.sizeFrac * l.H, align: "center", fill: "#222222", draggable: true }),
      );
    const shapes = new K.Group({ draggable: true });
    const shapeNodes = l.shapes.map((s) => {
      const box = { x: s.x * l.W, y: s.y * l.H, w: s.w * l.W, h: s.h * l.H };
      return s.kind === "ellipse"
        ? new K.Ellipse({ x: box.x + box.w / 2, y: box.y + box.h / 2, radiusX: box.w / 2, radiusY: box.h / 2, fill: s.fill, stroke: "#333", strokeWidth: 2 })
        : new K.Rect({ x: box.x, y: box.y, width: box.w, height: box.h, fill: s.fill, stroke: "#333", strokeWidth: 2 });
    });
    // The first two shapes move together, as the editor's group box moves them; the rest stay.
    const [a, b] = [l.shapes[0], l.shapes[1]];
    shapes.add(new K.Rect({ x: a.x * l.W, y: a.y * l.H, width: (b.x + b.w - a.x) * l.W, height: a.h * l.H, fill: "#fff", opacity: 0 }));
    shapes.add(shapeNodes[0], shapeNodes[1]);
    layer.add(shapes, ...shapeNodes.slice(2));
    // Frame 5 resizes by its corner handle: its box, clip and photo fitted again on every step.
  const handles = new K.Layer();
  stage.add(handles);
  const tr = new K.Transformer({ rotateEnabled: false, keepRatio: false, ignoreStroke: true, anchorSize: 9, flipEnabled: false });
  handles.add(tr);
  const box5 = frames[5].group.findOne("Rect") as import("konva").default.Rect;
  const fit = (w: number, h: number) => {
    const p = frames[5].image.image() as HTMLImageElement;
    const k = Math.max(w / p.naturalWidth, h / p.naturalHeight);
    frames[5].image.position({ x: (w - p.naturalWidth * k) / 2, y: (h - p.naturalHeight * k) / 2 });
    frames[5].image.size({ width: p.naturalWidth * k, height: p.naturalHeight * k });
    frames[5].group.clip({ x: 0, y: 0, width: w, height: h });
  };
  const home5 = { w: box5.width(), h: box5.height() };
  box5.on("transform", () => {
    const w = box5.width() * box5.scaleX();
    const h = box5.height() * box5.scaleY();
    box5.setAttrs({ width: w, height: h, scaleX: 1, scaleY: 1 });
    fit(w, h);
  });
  box5.on("transformend", () => {
    box5.setAttrs({ x: 0, y: 0, width: home5.w, height: home5.h });
    fit(home5.w, home5.h);
    tr.forceUpdate();
  });
  tr.nodes([box5]);
  // Frame 2 pans its picture, as crop mode does: on the window, one move per frame at most.
    frames[2].group.draggable(false);
    frames[2].group.on("mousedown", (e) => {
      const start = { x: e.evt.clientX, y: e.evt.clientY, ix: frames[2].image.x(), iy: frames[2].image.y() };
      let pending: MouseEvent | null = null;
      const move = (ev: MouseEvent) => {
        if (!pending)
          requestAnimationFrame(() => {
            frames[2].image.position({ x: start.ix + pending!.clientX - start.x, y: start.iy + pending!.clientY - start.y });
            layer.batchDraw();
            pending = null;
          });
        pending = ev;
      };
      const up = () => {
        window.removeEventListener("mousemove", move);
        window.removeEventListener("mouseup", up);
        frames[2].image.position({ x: start.ix, y: start.iy });
        layer.batchDraw();
      };
      window.addEventListener("mousemove", move);
      window.addEventListener("mouseup", up);
    });
    // Every gesture ends where it began, so each round starts from the same stage.
    stage.on("dragend", (e) => {
      const node = e.target as import("konva").default.Node;
      if (node === frames[5].group) node.setAttrs({ scaleX: 1, scaleY: 1 });
      node.setAttrs({ x: node.getAttr("homeX") ?? node.x(), y: node.getAttr("homeY") ?? node.y() });
      stage.batchDraw();
    });
    stage.find("Group, Text").forEach((n) => n.setAttrs({ homeX: n.x(), homeY: n.y() }));
    window.bareStage = {
      stage,
      show(on: boolean) {
        host.style.display = on ? "block" : "none";
        stage.batchDraw();
      },
    };
  }

  Object.assign(window, { framePictures: framePicturesInPage, buildBareStage });
  installProbe();
}

// --- Driving and figures ------------------------------------------------------------------------

interface Host {
  left: number;
  top: number;
  width: number;
  height: number;
}
const hostBox = () =>
  program.browser.execute(() => {
    const r = document.querySelector(".stage-host")!.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  }) as Promise<Host>;

// A page point of the stage at spread fractions.
const pointAt = (h: Host, fx: number, fy: number): [number, number] => [Math.round(h.left + fx * h.width), Math.round(h.top + fy * h.height)];

// A click at a page point, with a key held through it when given (one xdotool run, so the key
// is down for the press and the release however busy the machine is).
async function clickAt(p: [number, number], modifier?: string) {
  await xdotool("mousemove", "--window", windowId, String(p[0]), String(p[1]));
  await xdotool(...(modifier ? ["keydown", modifier, "click", "1", "keyup", modifier] : ["click", "1"]));
}

// One press, MOVES pointer moves out along (dx, dy) and back, and the release, all in one
// xdotool run so the moves come at the pointer's pace, not at the pace of starting programs.
async function gesture(from: [number, number], dx: number, dy: number) {
  const args = ["mousemove", "--window", windowId, String(from[0]), String(from[1]), "mousedown", "1"];
  for (let i = 1; i <= MOVES; i++) {
    const f = i <= MOVES / 2 ? i / (MOVES / 2) : (MOVES - i) / (MOVES / 2);
    args.push("sleep", String(STEP_S), "mousemove", "--window", windowId, String(Math.round(from[0] + dx * f)), String(Math.round(from[1] + dy * f)));
  }
  args.push("sleep", "0.05", "mouseup", "1");
  await program.browser.execute(() => window.gestureProbe!.start());
  await xdotool(...args);
  // The frame after the release.
  await program.browser.executeAsync((done: () => void) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
  return (await program.browser.execute(() => window.gestureProbe!.stop())) as Run;
}

const quantile = (values: number[], q: number) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * (s.length - 1) + 0.5))] : NaN;
};
const median = (values: number[]) => quantile(values, 0.5);

interface Figures {
  p50: number;
  p95: number;
  move50: number;
  move95: number;
  missed: number;
  draws: number;
}
type Run = { frames: number[]; ends: number[]; moves: number[]; draws: number };
// The frame intervals from the first pointer move to a frame after the last.
function intervalsOf(r: Run): number[] {
  const first = r.moves[0] ?? 0;
  const last = r.moves[r.moves.length - 1] ?? 0;
  const inGesture = r.frames.filter((t) => t >= first && t <= last + 100);
  return inGesture.slice(1).map((t, i) => t - inGesture[i]);
}
// The figures of one run of a gesture, `refresh` being the display's own frame interval.
function figuresOf(r: Run, refresh: number): Figures {
  const intervals = intervalsOf(r);
  // From each move to the end of the first frame begun after it.
  const toFrame = r.moves.flatMap((m) => {
    const k = r.frames.findIndex((t) => t > m);
    return k >= 0 && r.ends[k] != null ? [r.ends[k] - m] : [];
  });
  const missed = intervals.reduce((n, d) => n + Math.max(0, Math.round(d / refresh) - 1), 0);
  return { p50: median(intervals), p95: quantile(intervals, 0.95), move50: median(toFrame), move95: quantile(toFrame, 0.95), missed, draws: r.draws };
}

interface GestureCase {
  name: string;
  // Brings the editor into the state the gesture needs (h: the stage's place in the window now);
  // gives the press point on both stages.
  prepare(h: Host): Promise<[number, number]>;
  dx: number;
  dy: number;
}

const centreOf = (f: Frac): [number, number] => [f.x + f.w / 2, f.y + f.h / 2];

const CASES: GestureCase[] = [
  {
    name: "frame mover drag",
    async prepare(h) {
      await clickAt(pointAt(h, ...centreOf(FRAMES[5])));
      await waitSelection("s5");
      return pointAt(h, ...centreOf(FRAMES[5]));
    },
    dx: 120,
    dy: 70,
  },
  {
    name: "frame resize by handle",
    async prepare(h) {
      await clickAt(pointAt(h, ...centreOf(FRAMES[5])));
      await waitSelection("s5");
      return pointAt(h, FRAMES[5].x + FRAMES[5].w, FRAMES[5].y + FRAMES[5].h);
    },
    dx: 90,
    dy: 60,
  },
  {
    name: "text move",
    async prepare(h) {
      // Pressed where the text's own node is drawn.
      const r = (await program.browser.execute(() => {
        const node = window.Konva.stages[0].find("Text").find((t) => (t as import("konva").default.Text).text() === "Dòng chữ số 5")!;
        return node.getClientRect();
      })) as { x: number; y: number; width: number; height: number };
      const at: [number, number] = [Math.round(h.left + r.x + r.width / 2), Math.round(h.top + r.y + r.height / 2)];
      await clickAt(at);
      await waitSelection("atx4");
      return at;
    },
    dx: -150,
    dy: 40,
  },
  {
    name: "group move",
    async prepare(h) {
      const [a, b] = SHAPES;
      await clickAt(pointAt(h, a.x + a.w / 2, a.y + SHAPE_H(a) / 2));
      await waitSelection("eel0");
      await clickAt(pointAt(h, b.x + b.w / 2, b.y + SHAPE_H(b) / 2), "shift");
      await waitSelection("eel1");
      await program.browser.$(".group-box").waitForExist({ timeout: 10_000 });
      return pointAt(h, (a.x + b.x + b.w) / 2, a.y + SHAPE_H(a) / 2);
    },
    dx: 200,
    dy: -90,
  },
  {
    name: "crop pan",
    async prepare(h) {
      const at = pointAt(h, ...centreOf(FRAMES[2]));
      await xdotool("mousemove", "--window", windowId, String(at[0]), String(at[1]));
      await xdotool("click", "--repeat", "2", "--delay", "80", "1");
      // Crop mode shows the frame's amber outline.
      await program.browser.waitUntil(
        () => program.browser.execute(() => window.Konva.stages[0].find("Rect").some((r) => (r as import("konva").default.Rect).stroke() === "#f59e0b")),
        { timeout: 10_000, timeoutMsg: "the frame did not enter crop mode" },
      );
      return at;
    },
    dx: 80,
    dy: 50,
  },
];

async function waitSelection(want: string) {
  await waitForValue(
    program.browser,
    () => program.browser.execute(() => document.querySelector(".canvas-wrap")?.getAttribute("data-selection") ?? ""),
    (seen) => seen.split(" ").includes(want),
    `${want} was not selected`,
  );
}

const fmt = (v: number, d = 1) => (Number.isFinite(v) ? v.toFixed(d) : "-");
// Ratios where the anchor's figure can be 0 (missed frames): one is added to both.
const ratio = (k: number, a: number, plusOne = false) => (plusOne ? (k + 1) / (a + 1) : k / a);
function spreadOf(values: number[]) {
  return `${fmt(median(values), 2)} (rounds ${values.map((v) => fmt(v, 2)).join(", ")})`;
}

async function measure(condition: string) {
  // Out of crop mode and any selection, as the album opened.
  await xdotool("key", "--window", windowId, "Escape");
  await xdotool("key", "--window", windowId, "Escape");
  const h = await hostBox();
  await program.browser.execute(
    (layout: BareLayout) => {
      const old = window.bareStage?.stage;
      old?.destroy();
      old?.container().remove();
      window.buildBareStage(layout);
    },
    {
      W: h.width,
      H: h.height,
      left: h.left,
      top: h.top,
      frames: FRAMES,
      texts: TEXTS.map((t, i) => ({ ...t, text: `Dòng chữ số ${i + 1}` })),
      shapes: SHAPES.map((s, i) => ({ x: s.x, y: s.y, w: s.w, h: SHAPE_H(s), kind: SHAPE_KINDS[i % SHAPE_KINDS.length], fill: `hsl(${i * 36}, 60%, 55%)` })),
    } satisfies BareLayout,
  );
  console.log(`gestures (${condition}): load average ${loadNow()} on ${os.cpus().length} cores`);
  let reached = 0;
  for (const c of process.env.BENCH_ONLY ? CASES.filter((c) => c.name === process.env.BENCH_ONLY) : CASES) {
    const rounds: { k: Figures; a: Figures }[] = [];
    const refreshes: number[] = [];
    const press = await c.prepare(await hostBox());
    // One unmeasured run on each stage first: the first draws of a gesture warm the engine up.
    for (const on of [false, true]) {
      await program.browser.execute((show: boolean) => window.bareStage!.show(show), on);
      await gesture(press, c.dx, c.dy);
    }
    for (let round = 0; round < ROUNDS; round++) {
      const runs: Partial<Record<"k" | "a", Run>> = {};
      for (const who of round % 2 ? (["a", "k"] as const) : (["k", "a"] as const)) {
        await program.browser.execute((on: boolean) => window.bareStage!.show(on), who === "a");
        runs[who] = await gesture(press, c.dx, c.dy);
      }
      await program.browser.execute(() => window.bareStage!.show(false));
      // The page draws no frames while idle here, so frames missed count against the bare stage's median interval.
      const refresh = median(intervalsOf(runs.a!)) || 1000 / 60;
      refreshes.push(refresh);
      rounds.push({ k: figuresOf(runs.k!, refresh), a: figuresOf(runs.a!, refresh) });
    }
    const k = (f: keyof Figures) => median(rounds.map((r) => r.k[f]));
    const a = (f: keyof Figures) => median(rounds.map((r) => r.a[f]));
    const per = (f: keyof Figures, plusOne = false) => spreadOf(rounds.map((r) => ratio(r.k[f], r.a[f], plusOne)));
    if (k("draws") > 0 && a("draws") > 0) reached += 1;
    else console.log(`gesture ${c.name} (${condition}): the gesture drew nothing (editor ${k("draws")}, bare stage ${a("draws")} draws)`);
    console.log(
      `gesture ${c.name} (${condition}, load ${loadNow()}): ` +
        `frame interval p50 ${fmt(k("p50"))} ms (bare ${fmt(a("p50"))}) ratio ${per("p50")}; ` +
        `p95 ${fmt(k("p95"))} ms (bare ${fmt(a("p95"))}) ratio ${per("p95")}; ` +
        `move to drawn frame p50 ${fmt(k("move50"))} ms (bare ${fmt(a("move50"))}) ratio ${per("move50")}; ` +
        `p95 ${fmt(k("move95"))} ms (bare ${fmt(a("move95"))}) ratio ${per("move95")}; ` +
        `frames missed ${fmt(k("missed"), 0)} (bare ${fmt(a("missed"), 0)}) ratio of (missed + 1) ${per("missed", true)}; ` +
        `bare stage's median interval ${fmt(median(refreshes))} ms, ${MOVES} moves a round, ${ROUNDS} rounds`,
    );
  }
  return reached;
}

it("times the canvas gestures against a bare stage, idle and under load", async () => {
  const idle = await measure("no added load");
  startLoad(LOAD_PROCS);
  let loaded = 0;
  try {
    loaded = await measure(`with busy loops on ${LOAD_PROCS} cores`);
  } finally {
    stopLoad();
  }
  console.log("gestures: figures from a shared machine; the load average is given with each");
  expect(idle + loaded).toBeGreaterThan(0);
}, 3_000_000);
