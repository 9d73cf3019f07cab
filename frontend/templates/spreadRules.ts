// Spread templates made by rule for two-page sizes. Their ids, their order and
// their rectangles are stored in albums, so none of them may change.

import type { Rect } from './model';

/** Aspect classes: real width over height of a frame. */
export const p = 2 / 3;
export const l = 3 / 2;
export const s = 1;

export type Align = 't' | 'b' | 'l' | 'r' | 'tl' | 'tr' | 'bl' | 'br' | 'c';

const M = 0.03; // margin, of the width horizontally and of the height vertically
const USABLE_H = 0.94;

/** Page 0 (left), page 1 (right) or the whole spread. */
type Area = 0 | 1 | 'S';

interface AreaBox {
  x0: number;
  width: number; // G
  usable: number; // B
}

function areaBox(area: Area): AreaBox {
  if (area === 'S') return { x0: 0, width: 1, usable: 0.94 };
  return { x0: area === 0 ? 0 : 0.5, width: 0.5, usable: 0.44 };
}

function horizontal(align: Align | undefined): 'l' | 'r' | 'c' {
  return align?.includes('l') ? 'l' : align?.includes('r') ? 'r' : 'c';
}

function vertical(align: Align | undefined): 't' | 'b' | 'c' {
  return align?.startsWith('t') ? 't' : align?.startsWith('b') ? 'b' : 'c';
}

/** Moves frames laid out from (0, 0) so that their w × h block sits in the area. */
function place(frames: Rect[], w: number, h: number, area: Area, align?: Align): Rect[] {
  const { x0, width } = areaBox(area);
  const hz = horizontal(align);
  const vt = vertical(align);
  const x = hz === 'l' ? x0 + M : hz === 'r' ? x0 + width - M - w : x0 + (width - w) / 2;
  const y = vt === 't' ? M : vt === 'b' ? 1 - M - h : (1 - h) / 2;
  return frames.map((f) => ({ ...f, x: f.x + x, y: f.y + y }));
}

function withY(frames: Rect[], y: number): Rect[] {
  return frames.map((f) => ({ ...f, y }));
}

export function mirrorFrames(frames: Rect[]): Rect[] {
  return frames.map((f) => ({ ...f, x: 1 - f.x - f.w }));
}

/** The primitives of the spread rules for one spread ratio n. */
export class SpreadGeometry {
  constructor(readonly n: number) {}

  /** Height of a class-a frame that wants height h and may be at most `width` wide. */
  fit(a: number, h: number, width: number): number {
    return Math.min(h, USABLE_H, (width * this.n) / a);
  }

  widthOf(a: number, h: number): number {
    return (h * a) / this.n;
  }

  bleed(page: 0 | 1): Rect[] {
    return [{ x: areaBox(page).x0, y: 0, w: 0.5, h: 1 }];
  }

  rect(x: number, y: number, w: number, h: number): Rect[] {
    return [{ x, y, w, h }];
  }

  one(area: Area, a: number, h: number, align?: Align): Rect[] {
    const fh = this.fit(a, h, areaBox(area).usable);
    const fw = this.widthOf(a, fh);
    return place([{ x: 0, y: 0, w: fw, h: fh }], fw, fh, area, align);
  }

  stack(area: Area, a: number, k: number, align?: Align, hMax = Infinity): Rect[] {
    const fh = this.fit(a, Math.min(hMax, USABLE_H / k), areaBox(area).usable);
    const fw = this.widthOf(a, fh);
    const frames = Array.from({ length: k }, (_, i) => ({ x: 0, y: i * fh, w: fw, h: fh }));
    return place(frames, fw, k * fh, area, align);
  }

  row(area: Area, a: number, k: number, align?: Align, hMax = Infinity): Rect[] {
    const fh = this.fit(a, Math.min(hMax, USABLE_H), areaBox(area).usable / k);
    const fw = this.widthOf(a, fh);
    const frames = Array.from({ length: k }, (_, i) => ({ x: i * fw, y: 0, w: fw, h: fh }));
    return place(frames, k * fw, fh, area, align);
  }

  grid(area: Area, a: number, align?: Align): Rect[] {
    const fh = this.fit(a, 0.47, areaBox(area).usable / 2);
    const fw = this.widthOf(a, fh);
    const frames = [
      { x: 0, y: 0, w: fw, h: fh },
      { x: fw, y: 0, w: fw, h: fh },
      { x: 0, y: fh, w: fw, h: fh },
      { x: fw, y: fh, w: fw, h: fh },
    ];
    return place(frames, 2 * fw, 2 * fh, area, align);
  }

  spreadRow(a: number, k: number, align?: Align, hMax?: number): Rect[] {
    return this.row('S', a, k, align, hMax);
  }

  diagonal(a: number, h: number): Rect[] {
    const fh = this.fit(a, h, 0.94);
    const w = this.widthOf(a, fh);
    return [
      { x: 0.03 + 0.94 - w, y: 0.03, w, h: fh },
      { x: 0.03 + (0.94 - w) / 2, y: (1 - fh) / 2, w, h: fh },
      { x: 0.03, y: 1 - 0.03 - fh, w, h: fh },
    ];
  }

  /** A big class-a frame with k class-b frames stacked to its right. */
  bigStack(area: Area, a: number, h: number, k: number, b: number, align?: Align): Rect[] {
    const usable = areaBox(area).usable;
    let big = Math.min(h, USABLE_H);
    const total = (height: number) => this.widthOf(a, height) + this.widthOf(b, height / k);
    if (total(big) > usable) big *= usable / total(big);
    const bw = this.widthOf(a, big);
    const sh = big / k;
    const sw = this.widthOf(b, sh);
    const frames = [
      { x: 0, y: 0, w: bw, h: big },
      ...Array.from({ length: k }, (_, i) => ({ x: bw, y: i * sh, w: sw, h: sh })),
    ];
    return place(frames, bw + sw, big, area, align);
  }

  /** Two landscape frames side by side over one landscape frame twice as wide. */
  tee(area: Area, wMax: number, align?: Align): Rect[] {
    const n = this.n;
    const height = (w: number) => ((w / 2) * n) / 1.5 + (w * n) / 1.5;
    let w = Math.min(wMax, areaBox(area).usable);
    if (height(w) > USABLE_H) w *= USABLE_H / height(w);
    const top = ((w / 2) * n) / 1.5;
    const frames = [
      { x: 0, y: 0, w: w / 2, h: top },
      { x: w / 2, y: 0, w: w / 2, h: top },
      { x: 0, y: top, w, h: (w * n) / 1.5 },
    ];
    return place(frames, w, height(w), area, align);
  }

  /** One landscape frame over two portrait frames half as wide. */
  invTee(area: Area, wMax: number, align?: Align): Rect[] {
    const n = this.n;
    const height = (w: number) => (w * n) / 1.5 + ((w / 2) * n) / (2 / 3);
    let w = Math.min(wMax, areaBox(area).usable);
    if (height(w) > USABLE_H) w *= USABLE_H / height(w);
    const top = (w * n) / 1.5;
    const bottom = ((w / 2) * n) / (2 / 3);
    const frames = [
      { x: 0, y: 0, w, h: top },
      { x: 0, y: top, w: w / 2, h: bottom },
      { x: w / 2, y: top, w: w / 2, h: bottom },
    ];
    return place(frames, w, height(w), area, align);
  }

  bands(page: 0 | 1, k: number): Rect[] {
    const x0 = areaBox(page).x0;
    return Array.from({ length: k }, (_, i) => ({ x: x0, y: i / k, w: 0.5, h: 1 / k }));
  }

  band(page: 0 | 1): Rect[] {
    const e = Math.min(1, (0.5 * this.n) / 1.5);
    return [{ x: areaBox(page).x0, y: (1 - e) / 2, w: 0.5, h: e }];
  }

  /** The frames mirrored inside one page. */
  pageMirror(page: 0 | 1, frames: Rect[]): Rect[] {
    return frames.map((f) => ({ ...f, x: page + 0.5 - f.x - f.w }));
  }
}

/** @internal Read by tests. */
export const MIRRORED = true;

/** k, name, frames, and whether k + 1 is its mirrored variant. */
export type SpreadRule = [k: number, name: string, frames: (g: SpreadGeometry) => Rect[], mirrored?: boolean];

export const SPREAD_RULES: readonly SpreadRule[] = [
  [1, '1 · tràn trang', (g) => g.bleed(0), MIRRORED],
  [3, '1 · tràn cả spread', (g) => g.rect(0, 0, 1, 1)],
  [4, '1 · dọc full-cao', (g) => g.one(0, p, 1), MIRRORED],
  [6, '1 · dọc giữa', (g) => g.one(0, p, 0.8), MIRRORED],
  [8, '1 · vuông giữa', (g) => g.one(0, s, 0.87), MIRRORED],
  [10, '1 · ngang giữa', (g) => g.one(0, l, 0.5), MIRRORED],
  [12, '2 · tràn cả hai', (g) => [...g.bleed(0), ...g.bleed(1)]],
  [13, '2 · tràn + dọc', (g) => [...g.bleed(0), ...g.one(1, p, 0.87)], MIRRORED],
  [15, '2 · tràn + vuông nhỏ', (g) => [...g.bleed(0), ...g.one(1, s, 0.58)], MIRRORED],
  [17, '2 · dọc full-cao đôi', (g) => [...g.one(0, p, 1), ...g.one(1, p, 1)]],
  [18, '2 · dọc nhỏ + full-cao', (g) => [...g.one(0, p, 0.8), ...g.one(1, p, 1)], MIRRORED],
  [20, '2 · dọc nhỏ + vuông', (g) => [...g.one(0, p, 0.6), ...g.one(1, s, 0.87)], MIRRORED],
  [22, '2 · vuông nhỏ + dọc', (g) => [...g.one(0, s, 0.58), ...g.one(1, p, 0.87)], MIRRORED],
  [24, '2 · vuông nhỏ + vuông', (g) => [...g.one(0, s, 0.58), ...g.one(1, s, 0.87)], MIRRORED],
  [26, '2 · full-cao + dọc nhỏ', (g) => [...g.one(0, p, 1), ...g.one(1, p, 0.6)], MIRRORED],
  [28, '2 · ngang đôi', (g) => [...g.one(0, l, 0.5), ...g.one(1, l, 0.5)]],
  [29, '2 · cạnh nhau một trang', (g) => g.row(0, p, 2), MIRRORED],
  [31, '2 · chồng ngang một trang', (g) => g.stack(0, l, 2), MIRRORED],
  [33, '3 · tràn + 2 chồng', (g) => [...g.bleed(0), ...g.stack(1, l, 2)], MIRRORED],
  [35, '3 · tràn + 2 cạnh', (g) => [...g.bleed(0), ...g.row(1, p, 2)], MIRRORED],
  [37, '3 · full-cao + 2 chồng', (g) => [...g.one(0, p, 1), ...g.stack(1, l, 2)], MIRRORED],
  [39, '3 · dọc + 2 vuông chồng', (g) => [...g.one(0, p, 0.87), ...g.stack(1, s, 2)], MIRRORED],
  [41, '3 · vuông + 2 dọc chồng', (g) => [...g.one(0, s, 0.87), ...g.stack(1, p, 2)], MIRRORED],
  [43, '3 · 2 cạnh + dọc', (g) => [...g.row(0, p, 2), ...g.one(1, p, 0.87)], MIRRORED],
  [45, '3 · 2 chồng + tràn', (g) => [...g.stack(0, l, 2), ...g.bleed(1)], MIRRORED],
  [47, '3 · hàng ngang', (g) => g.spreadRow(p, 3)],
  [48, '4 · 2 + 2 cạnh', (g) => [...g.row(0, p, 2), ...g.row(1, p, 2)]],
  [49, '4 · 2 + 2 chồng', (g) => [...g.stack(0, l, 2), ...g.stack(1, l, 2)]],
  [50, '4 · tràn + 3 chồng', (g) => [...g.bleed(0), ...g.stack(1, l, 3)], MIRRORED],
  [52, '4 · full-cao + 3 vuông', (g) => [...g.one(0, p, 1), ...g.stack(1, s, 3)], MIRRORED],
  [54, '4 · lưới vuông một trang', (g) => g.grid(0, s), MIRRORED],
  [56, '4 · lưới dọc một trang', (g) => g.grid(0, p), MIRRORED],
  [58, '4 · tràn + 3 cạnh', (g) => [...g.bleed(0), ...g.row(1, p, 3)], MIRRORED],
  [60, '4 · 2 cạnh + 2 chồng', (g) => [...g.row(0, p, 2), ...g.stack(1, l, 2)], MIRRORED],
  [62, '4 · hàng ngang', (g) => g.spreadRow(p, 4)],
  [63, '5 · tràn + lưới vuông', (g) => [...g.bleed(0), ...g.grid(1, s)], MIRRORED],
  [65, '5 · full-cao + lưới dọc', (g) => [...g.one(0, p, 1), ...g.grid(1, p)], MIRRORED],
  [67, '5 · 2 cạnh + 3 chồng', (g) => [...g.row(0, p, 2), ...g.stack(1, l, 3)], MIRRORED],
  [69, '5 · 2 chồng + 3 cạnh', (g) => [...g.stack(0, l, 2), ...g.row(1, p, 3)], MIRRORED],
  [71, '5 · dọc + lưới vuông', (g) => [...g.one(0, p, 0.87), ...g.grid(1, s)], MIRRORED],
  [73, '6 · 3 + 3 cạnh', (g) => [...g.row(0, p, 3), ...g.row(1, p, 3)]],
  [74, '6 · 3 + 3 chồng', (g) => [...g.stack(0, l, 3), ...g.stack(1, l, 3)]],
  [75, '6 · lưới vuông + 2 cạnh', (g) => [...g.grid(0, s), ...g.row(1, p, 2)], MIRRORED],
  [77, '6 · lưới dọc + 2 chồng', (g) => [...g.grid(0, p), ...g.stack(1, l, 2)], MIRRORED],
  [79, '6 · 2 cạnh + lưới vuông', (g) => [...g.row(0, p, 2), ...g.grid(1, s)], MIRRORED],
  [81, '7 · lưới vuông + 3 chồng', (g) => [...g.grid(0, s), ...g.stack(1, l, 3)], MIRRORED],
  [83, '8 · lưới vuông đôi', (g) => [...g.grid(0, s), ...g.grid(1, s)]],
  [84, '8 · lưới dọc đôi', (g) => [...g.grid(0, p), ...g.grid(1, p)]],
  [85, '2 · đôi nhỏ góc trên-trái', (g) => g.row(0, l, 2, 'tl', 0.3), MIRRORED],
  [87, '2 · đôi nhỏ góc dưới-phải', (g) => g.row(1, l, 2, 'br', 0.3), MIRRORED],
  [89, '2 · đôi nhỏ sát trên', (g) => g.spreadRow(l, 2, 't', 0.32)],
  [90, '2 · đôi nhỏ sát dưới', (g) => g.spreadRow(l, 2, 'b', 0.32)],
  [91, '2 · đôi nhỏ giữa', (g) => g.spreadRow(l, 2, 'c', 0.32)],
  [92, '2 · dọc đôi nhỏ giữa', (g) => g.spreadRow(p, 2, 'c', 0.55)],
  [93, '2 · chồng nhỏ sát mép', (g) => g.stack(0, l, 2, 'l', 0.3), MIRRORED],
  [95, '2 · ngang lớn + nhỏ góc', (g) => [...g.one(0, l, 0.5), ...g.one(1, l, 0.28, 'br')], MIRRORED],
  [97, '3 · hàng sát trên', (g) => g.spreadRow(l, 3, 't', 0.3)],
  [98, '3 · hàng sát dưới', (g) => g.spreadRow(l, 3, 'b', 0.3)],
  [99, '3 · so le chéo', (g) => g.diagonal(l, 0.3)],
  [100, '3 · cột sát mép', (g) => g.stack(0, l, 3, 'l', 0.28), MIRRORED],
  [102, '3 · 2 chồng nhỏ + dọc lớn', (g) => [...g.stack(0, l, 2, 'l', 0.3), ...g.one(1, p, 0.87)], MIRRORED],
  [104, '3 · dọc lớn + 2 chồng nhỏ góc', (g) => [...g.one(0, p, 0.87), ...g.stack(1, l, 2, 'r', 0.3)], MIRRORED],
  [
    106,
    '4 · đôi trên-trái + đôi dưới-phải',
    (g) => [...g.row(0, l, 2, 'tl', 0.3), ...g.row(1, l, 2, 'br', 0.3)],
    MIRRORED,
  ],
  [108, '4 · đôi sát trên + đôi sát dưới', (g) => [...g.spreadRow(l, 2, 't', 0.3), ...g.spreadRow(l, 2, 'b', 0.3)]],
  [109, '2 · chồng dọc giữa spread', (g) => g.stack('S', p, 2, 'c', 0.44)],
  [110, '2 · chồng ngang giữa spread', (g) => g.stack('S', l, 2, 'c', 0.4)],
  [111, '3 · ngang lớn + 2 chồng sát', (g) => g.bigStack('S', l, 0.55, 2, l), MIRRORED],
  [113, '3 · dọc lớn + 2 chồng sát', (g) => g.bigStack('S', p, 0.8, 2, l), MIRRORED],
  [115, '3 · lớn + 2 chồng sát (một trang)', (g) => g.bigStack(0, l, 0.5, 2, l), MIRRORED],
  [117, '3 · chữ T (2 trên + 1 dưới)', (g) => g.tee('S', 0.6)],
  [118, '3 · chữ T một trang', (g) => g.tee(0, 0.44), MIRRORED],
  [120, '4 · ngang lớn + 3 chồng sát', (g) => g.bigStack('S', l, 0.6, 3, l), MIRRORED],
  [122, '4 · dọc lớn + 3 chồng sát', (g) => g.bigStack('S', p, 0.85, 3, l), MIRRORED],
  [124, '4 · lưới sát trên một trang', (g) => g.grid(0, l, 't'), MIRRORED],
  [126, '2 · dọc lớn + dọc nhỏ góc', (g) => [...g.one(0, p, 0.87), ...g.one(1, p, 0.45, 'br')], MIRRORED],
  [128, '2 · dọc đôi sát gáy', (g) => [...g.one(0, p, 0.8, 'r'), ...g.one(1, p, 0.8, 'l')]],
  [129, '2 · dọc đôi giữa spread', (g) => g.spreadRow(p, 2, 'c', 0.75)],
  [130, '2 · tràn + ngang nhỏ', (g) => [...g.bleed(0), ...g.one(1, l, 0.4)], MIRRORED],
  [132, '2 · ngang lớn + dọc', (g) => [...g.one(0, l, 0.5), ...g.one(1, p, 0.87)], MIRRORED],
  [134, '2 · ngang sát gáy + dọc', (g) => [...g.one(0, l, 0.42, 'r'), ...g.one(1, p, 0.87)], MIRRORED],
  [136, '3 · 3 dọc cạnh một trang', (g) => g.row(0, p, 3), MIRRORED],
  [138, '3 · dọc lớn + 2 dọc chồng sát', (g) => g.bigStack('S', p, 0.85, 2, p), MIRRORED],
  [140, '3 · tràn + 2 dọc chồng', (g) => [...g.bleed(0), ...g.stack(1, p, 2)], MIRRORED],
  [142, '3 · dọc + 2 ngang chồng', (g) => [...g.one(0, p, 0.87), ...g.stack(1, l, 2)], MIRRORED],
  [144, '3 · ngang + 2 dọc cạnh', (g) => [...g.one(0, l, 0.5), ...g.row(1, p, 2)], MIRRORED],
  [146, '3 · 2 dọc cạnh + ngang', (g) => [...g.row(0, p, 2), ...g.one(1, l, 0.5)], MIRRORED],
  [148, '3 · dọc + 2 dọc cạnh nhỏ', (g) => [...g.one(0, p, 0.87), ...g.row(1, p, 2, 'c', 0.55)], MIRRORED],
  [150, '4 · dọc lớn + 3 dọc chồng sát', (g) => g.bigStack('S', p, 0.85, 3, p), MIRRORED],
  [152, '4 · tràn + 3 dọc chồng', (g) => [...g.bleed(0), ...g.stack(1, p, 3)], MIRRORED],
  [154, '4 · dọc + 3 dọc cạnh', (g) => [...g.one(0, p, 0.87), ...g.row(1, p, 3)], MIRRORED],
  [156, '4 · ngang lớn + 3 dọc cạnh', (g) => [...g.one(0, l, 0.5), ...g.row(1, p, 3)], MIRRORED],
  [158, '4 · 2 dọc cạnh + 2 dọc nhỏ', (g) => [...g.row(0, p, 2), ...g.row(1, p, 2, 'c', 0.55)], MIRRORED],
  [160, '4 · lưới ngang một trang', (g) => g.grid(0, l), MIRRORED],
  [162, '4 · 2 ngang chồng + 2 dọc nhỏ', (g) => [...g.stack(0, l, 2), ...g.row(1, p, 2, 'c', 0.55)], MIRRORED],
  [164, '5 · 2 dọc cạnh + 3 dọc cạnh', (g) => [...g.row(0, p, 2), ...g.row(1, p, 3)], MIRRORED],
  [166, '5 · ngang lớn + lưới dọc', (g) => [...g.one(0, l, 0.5), ...g.grid(1, p)], MIRRORED],
  [168, '5 · tràn + lưới dọc', (g) => [...g.bleed(0), ...g.grid(1, p)], MIRRORED],
  [170, '6 · lưới dọc + 2 dọc cạnh', (g) => [...g.grid(0, p), ...g.row(1, p, 2)], MIRRORED],
  [172, '6 · 2 ngang chồng + lưới dọc', (g) => [...g.stack(0, l, 2), ...g.grid(1, p)], MIRRORED],
  [174, '3 · 3 ngang chồng một trang', (g) => g.stack(0, l, 3), MIRRORED],
  [176, '5 · 2 ngang chồng + 3 ngang chồng', (g) => [...g.stack(0, l, 2), ...g.stack(1, l, 3)], MIRRORED],
  [178, '5 · dọc lớn + lưới ngang', (g) => [...g.one(0, p, 0.87), ...g.grid(1, l)], MIRRORED],
  [180, '6 · 2 dọc cạnh + lưới ngang', (g) => [...g.row(0, p, 2), ...g.grid(1, l)], MIRRORED],
  [182, '6 · lưới ngang + 2 ngang chồng', (g) => [...g.grid(0, l), ...g.stack(1, l, 2)], MIRRORED],
  [184, '6 · 3 dọc cạnh + 3 ngang chồng', (g) => [...g.row(0, p, 3), ...g.stack(1, l, 3)], MIRRORED],
  [
    186,
    '4 · cụm 3 (2 chồng + cao) + dọc lớn',
    (g) => [...g.pageMirror(0, g.bigStack(0, p, 0.62, 2, p)), ...g.one(1, p, 0.87)],
    MIRRORED,
  ],
  [
    188,
    '4 · cụm 3 (cao + 2 chồng) + dọc lớn',
    (g) => [...g.bigStack(0, p, 0.62, 2, p), ...g.one(1, p, 0.87)],
    MIRRORED,
  ],
  [190, '3 · ngang + 2 ngang tràn chồng', (g) => [...g.one(0, l, 0.5), ...g.bands(1, 2)], MIRRORED],
  [192, '3 · 2 ngang tràn chồng + dọc', (g) => [...g.bands(0, 2), ...g.one(1, p, 0.8)], MIRRORED],
  [
    194,
    '3 · tràn + 2 dọc so le nhẹ',
    (g) => [...g.bleed(0), ...withY(g.one(1, p, 0.46, 'l'), 0.2), ...withY(g.one(1, p, 0.46, 'r'), 0.34)],
    MIRRORED,
  ],
  [196, '3 · 2 dọc cạnh nhỏ + tràn', (g) => [...g.row(0, p, 2, 'c', 0.5), ...g.bleed(1)], MIRRORED],
  [
    198,
    '3 · ngang lớn + 2 dọc chồng (spread)',
    (g) => [...g.one('S', l, 0.65, 'l'), ...g.stack('S', p, 2, 'r', 0.44)],
    MIRRORED,
  ],
  [200, '2 · tràn + dọc nhỏ sát mép', (g) => [...g.bleed(0), ...g.one(1, p, 0.68, 'r')], MIRRORED],
  [202, '2 · tràn + dọc nhỏ giữa', (g) => [...g.bleed(0), ...g.one(1, p, 0.58)], MIRRORED],
  [204, '2 · dọc + ngang tràn ngang', (g) => [...g.one(0, p, 0.8), ...g.band(1)], MIRRORED],
  [206, '2 · dọc lớn + dọc nhỏ giữa', (g) => [...g.one(0, p, 0.8), ...g.one(1, p, 0.66)], MIRRORED],
  [
    208,
    '2 · ngang lớn + dọc nhỏ (spread)',
    (g) => [...g.one('S', l, 0.62, 'l'), ...g.one('S', p, 0.47, 'r')],
    MIRRORED,
  ],
  [
    210,
    '4 · dọc + 3 dọc so le',
    (g) => [...g.one(0, p, 0.87), ...g.stack(1, p, 2, 'l', 0.44), ...g.one(1, p, 0.5, 'r')],
    MIRRORED,
  ],
  [
    212,
    '4 · chữ L dọc + tràn',
    (g) => [...g.one(0, p, 0.43, 'tl'), ...g.row(0, p, 2, 'bl', 0.43), ...g.bleed(1)],
    MIRRORED,
  ],
];
