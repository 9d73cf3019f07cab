// Single-page templates made by rule for pixel sizes: framed layouts, full-bleed
// grids and moodboards. Ids, order and rectangles are stored in albums.

import type { Rect } from './model';
import { l, p, s, type Align } from './spreadRules';

const MARGIN_X = 0.04;
const USABLE_W = 0.92;

/** The primitives of the single-page rules for one page ratio n. */
export class PageGeometry {
  /** Vertical margin: the same physical width as the horizontal one. */
  readonly v: number;
  readonly usableH: number;

  constructor(readonly n: number) {
    this.v = MARGIN_X * n;
    this.usableH = 1 - 2 * this.v;
  }

  fit(a: number, h: number, width: number, height: number): number {
    return Math.min(h, height, (width * this.n) / a);
  }

  widthOf(a: number, h: number): number {
    return (h * a) / this.n;
  }

  private place(frames: Rect[], w: number, h: number, align?: Align): Rect[] {
    const hz = align?.includes('l') ? 'l' : align?.includes('r') ? 'r' : 'c';
    const vt = align?.startsWith('t') ? 't' : align?.startsWith('b') ? 'b' : 'c';
    const x = hz === 'l' ? MARGIN_X : hz === 'r' ? 1 - MARGIN_X - w : (1 - w) / 2;
    const y = vt === 't' ? this.v : vt === 'b' ? 1 - this.v - h : (1 - h) / 2;
    return frames.map((f) => ({ ...f, x: f.x + x, y: f.y + y }));
  }

  bleed(): Rect[] {
    return [{ x: 0, y: 0, w: 1, h: 1 }];
  }

  one(a: number, h: number, align?: Align): Rect[] {
    const fh = this.fit(a, h, USABLE_W, this.usableH);
    const fw = this.widthOf(a, fh);
    return this.place([{ x: 0, y: 0, w: fw, h: fh }], fw, fh, align);
  }

  stack(a: number, k: number, align?: Align, hMax = Infinity): Rect[] {
    const q = Math.min(hMax, this.usableH / k);
    const fh = this.fit(a, q, USABLE_W, q);
    const fw = this.widthOf(a, fh);
    const frames = Array.from({ length: k }, (_, i) => ({ x: 0, y: i * fh, w: fw, h: fh }));
    return this.place(frames, fw, k * fh, align);
  }

  row(a: number, k: number, align?: Align, hMax = Infinity): Rect[] {
    const fh = this.fit(a, Math.min(hMax, this.usableH), USABLE_W / k, this.usableH);
    const fw = this.widthOf(a, fh);
    const frames = Array.from({ length: k }, (_, i) => ({ x: i * fw, y: 0, w: fw, h: fh }));
    return this.place(frames, k * fw, fh, align);
  }

  grid(a: number, cols: number, rows: number, align?: Align, hMax = Infinity): Rect[] {
    const e = Math.min(hMax, this.usableH / rows);
    const fh = this.fit(a, e, USABLE_W / cols, e);
    const fw = this.widthOf(a, fh);
    const frames: Rect[] = [];
    for (let r = 0; r < rows; r++) for (let c = 0; c < cols; c++) frames.push({ x: c * fw, y: r * fh, w: fw, h: fh });
    return this.place(frames, cols * fw, rows * fh, align);
  }

  /** A big class-a frame with k class-b frames stacked to its right. */
  bigStack(a: number, h: number, k: number, b: number, align?: Align): Rect[] {
    let big = Math.min(h, this.usableH);
    const total = (height: number) => this.widthOf(a, height) + this.widthOf(b, height / k);
    if (total(big) > USABLE_W) big *= USABLE_W / total(big);
    const bw = this.widthOf(a, big);
    const sh = big / k;
    const sw = this.widthOf(b, sh);
    const frames = [
      { x: 0, y: 0, w: bw, h: big },
      ...Array.from({ length: k }, (_, i) => ({ x: bw, y: i * sh, w: sw, h: sh })),
    ];
    return this.place(frames, bw + sw, big, align);
  }

  /** A row of i class-a frames over a row of j class-b frames, as wide as the page allows. */
  twoRows(a: number, i: number, b: number, j: number): Rect[] {
    const n = this.n;
    const height = (u: number) => ((u / i) * n) / a + ((u / j) * n) / b;
    let u = USABLE_W;
    if (height(u) > this.usableH) u *= this.usableH / height(u);
    const topH = ((u / i) * n) / a;
    const bottomH = ((u / j) * n) / b;
    const frames = [
      ...Array.from({ length: i }, (_, c) => ({ x: (c * u) / i, y: 0, w: u / i, h: topH })),
      ...Array.from({ length: j }, (_, c) => ({ x: (c * u) / j, y: topH, w: u / j, h: bottomH })),
    ];
    return this.place(frames, u, height(u));
  }

  fullGrid(cols: number, rows: number): Rect[] {
    const frames: Rect[] = [];
    for (let r = 0; r < rows; r++)
      for (let c = 0; c < cols; c++) frames.push({ x: c / cols, y: r / rows, w: 1 / cols, h: 1 / rows });
    return frames;
  }

  /** Frames given in percent of a 2:3 portrait board centred on the page. */
  moodboard(percent: readonly number[]): Rect[] {
    const boardRatio = 2 / 3;
    const bw = this.n > boardRatio ? boardRatio / this.n : 1;
    const bh = this.n > boardRatio ? 1 : this.n / boardRatio;
    const x0 = (1 - bw) / 2;
    const y0 = (1 - bh) / 2;
    const frames: Rect[] = [];
    for (let i = 0; i + 3 < percent.length; i += 4) {
      const [x, y, w, h] = percent.slice(i, i + 4);
      frames.push({ x: x0 + (x / 100) * bw, y: y0 + (y / 100) * bh, w: (w / 100) * bw, h: (h / 100) * bh });
    }
    return frames;
  }
}

/** @internal Read by tests. */
export const MIRRORED = true;

type PagePrefix = 'ss' | 'sf' | 'sc';

/** k, id prefix, name, frames, and whether k + 1 is its mirrored variant. */
export type PageRule = [
  k: number,
  prefix: PagePrefix,
  name: string,
  frames: (g: PageGeometry) => Rect[],
  mirrored?: boolean,
];

export const PAGE_RULES: readonly PageRule[] = [
  [1, 'ss', '1 · tràn trang', (g) => g.bleed()],
  [2, 'ss', '1 · dọc lớn giữa', (g) => g.one(p, 0.86)],
  [3, 'ss', '1 · ngang giữa', (g) => g.one(l, 0.6)],
  [4, 'ss', '1 · vuông giữa', (g) => g.one(s, 0.6)],
  [5, 'ss', '1 · dọc sát dưới', (g) => g.one(p, 0.6, 'b')],
  [6, 'ss', '1 · ngang sát trên', (g) => g.one(l, 0.5, 't')],
  [7, 'ss', '2 · dọc cạnh nhau', (g) => g.row(p, 2)],
  [8, 'ss', '2 · ngang chồng', (g) => g.stack(l, 2)],
  [9, 'ss', '2 · dọc chồng', (g) => g.stack(p, 2)],
  [10, 'ss', '2 · vuông chồng', (g) => g.stack(s, 2)],
  [11, 'ss', '2 · tràn + dọc nhỏ góc', (g) => [...g.bleed(), ...g.one(p, 0.3, 'br')], MIRRORED],
  [13, 'ss', '2 · ngang trên + dọc dưới', (g) => [...g.one(l, 0.38, 't'), ...g.one(p, 0.42, 'b')]],
  [14, 'ss', '2 · dọc lớn + dọc nhỏ', (g) => g.bigStack(p, 0.55, 1, p), MIRRORED],
  [16, 'ss', '3 · ngang trên + 2 dọc dưới', (g) => g.twoRows(l, 1, p, 2)],
  [17, 'ss', '3 · 2 dọc trên + ngang dưới', (g) => g.twoRows(p, 2, l, 1)],
  [18, 'ss', '3 · ngang chồng', (g) => g.stack(l, 3)],
  [19, 'ss', '3 · dọc cạnh nhau', (g) => g.row(p, 3)],
  [20, 'ss', '3 · dọc lớn + 2 dọc chồng sát', (g) => g.bigStack(p, 0.6, 2, p), MIRRORED],
  [22, 'ss', '3 · ngang lớn + 2 vuông chồng', (g) => g.bigStack(l, 0.4, 2, s), MIRRORED],
  [24, 'ss', '3 · tràn + 2 dọc nhỏ dưới', (g) => [...g.bleed(), ...g.row(p, 2, 'b', 0.22)]],
  [25, 'ss', '4 · lưới 2×2 dọc', (g) => g.grid(p, 2, 2)],
  [26, 'ss', '4 · lưới 2×2 ngang', (g) => g.grid(l, 2, 2)],
  [27, 'ss', '4 · lưới 2×2 vuông', (g) => g.grid(s, 2, 2)],
  [28, 'ss', '4 · ngang chồng', (g) => g.stack(l, 4)],
  [29, 'ss', '4 · dọc lớn + 3 dọc chồng sát', (g) => g.bigStack(p, 0.66, 3, p), MIRRORED],
  [31, 'ss', '4 · ngang trên + 3 dọc dưới', (g) => g.twoRows(l, 1, p, 3)],
  [32, 'ss', '4 · 2 ngang trên + 2 dọc dưới', (g) => g.twoRows(l, 2, p, 2)],
  [33, 'ss', '5 · 2 dọc trên + 3 dọc dưới', (g) => g.twoRows(p, 2, p, 3)],
  [34, 'ss', '5 · ngang lớn + lưới 2×2', (g) => [...g.one(l, 0.3, 't'), ...g.grid(p, 2, 2, 'b', 0.27)]],
  [35, 'ss', '5 · dọc lớn + 4 vuông chồng', (g) => g.bigStack(p, 0.7, 4, s), MIRRORED],
  [37, 'ss', '6 · lưới 2×3 dọc', (g) => g.grid(p, 2, 3)],
  [38, 'ss', '6 · lưới 3×2 ngang', (g) => g.grid(l, 3, 2)],
  [39, 'ss', '6 · lưới 3×2 vuông', (g) => g.grid(s, 3, 2)],
  [40, 'ss', '6 · lưới 2×3 vuông', (g) => g.grid(s, 2, 3)],
  [41, 'sf', '4 · lưới tràn 2×2', (g) => g.fullGrid(2, 2)],
  [42, 'sf', '6 · lưới tràn 2×3', (g) => g.fullGrid(2, 3)],
  [43, 'sf', '6 · lưới tràn 3×2', (g) => g.fullGrid(3, 2)],
  [44, 'sf', '9 · lưới tràn 3×3', (g) => g.fullGrid(3, 3)],
  [45, 'sf', '12 · lưới tràn 3×4', (g) => g.fullGrid(3, 4)],
  [46, 'sf', '12 · lưới 3×4 vuông', (g) => g.grid(s, 3, 4)],
  [47, 'sf', '9 · lưới 3×3 vuông', (g) => g.grid(s, 3, 3)],
];

/** Moodboards (prefix "sc", never mirrored): k, name, frames as x y w h percent of the board. */
export const MOODBOARDS: readonly [k: number, name: string, percent: readonly number[]][] = [
  [
    48,
    '15 · moodboard rải (Socia 1)',
    [
      23, 7, 14, 13, 36, 14, 19, 20, 57, 3, 20, 17, 56, 22, 24, 10, 16, 25, 18, 12, 28, 37, 25, 18, 50, 33, 15, 19, 66,
      36, 26, 12, 16, 46, 11, 11, 50, 47, 15, 10, 66, 50, 18, 17, 25, 58, 17, 20, 47, 58, 15, 17, 62, 68, 12, 12, 40,
      76, 19, 20,
    ],
  ],
  [
    49,
    '8 · rải thưa nhiều trắng (Socia 2)',
    [
      28, 10, 17, 15, 40, 22, 17, 14, 82, 13, 17, 19, 0, 36, 17, 24, 50, 46, 22, 17, 35, 57, 21, 19, 6, 73, 16, 15, 82,
      72, 17, 19,
    ],
  ],
  [
    50,
    '8 · mosaic lớn nhỏ (Socia 3)',
    [
      25, 13, 21, 12, 50, 8, 26, 20, 79, 15, 18, 12, 3, 25, 45, 24, 51, 30, 45, 32, 11, 52, 36, 35, 51, 62, 36, 19, 49,
      81, 19, 13,
    ],
  ],
  [
    51,
    '13 · moodboard đen trắng (Socia 4)',
    [
      16, 8, 15, 18, 36, 3, 22, 25, 61, 13, 20, 19, 82, 19, 14, 12, 11, 27, 18, 19, 34, 30, 23, 23, 60, 34, 22, 13, 12,
      48, 17, 17, 30, 54, 29, 34, 62, 50, 18, 16, 81, 52, 13, 13, 64, 67, 29, 24, 16, 77, 19, 19,
    ],
  ],
  [52, '5 · mosaic sát mép (Socia 5)', [0, 8, 33, 29, 0, 37, 33, 27, 33, 37, 33, 27, 33, 64, 34, 29, 67, 64, 33, 29]],
  [53, '4 · polaroid 2×2 (Socia 6)', [21, 11, 26, 22, 51, 11, 27, 22, 21, 40, 26, 24, 53, 40, 25, 22]],
  [54, '2 · đôi sát nhau (Socia 7)', [2, 18, 47, 47, 50, 18, 47, 47]],
  [55, '2 · thẻ giữa (Socia 8)', [15, 34, 30, 32, 53, 34, 30, 32]],
  [
    56,
    '8 · rải chồng nhẹ (Socia 9)',
    [
      7, 14, 24, 22, 18, 27, 26, 25, 48, 21, 26, 27, 69, 12, 21, 20, 2, 57, 43, 18, 48, 52, 37, 16, 48, 70, 21, 20, 72,
      62, 20, 20,
    ],
  ],
  [
    57,
    '5 · rải góc + ngang giữa (Socia 10)',
    [4, 13, 24, 20, 71, 10, 25, 26, 24, 40, 52, 21, 9, 65, 29, 25, 68, 67, 15, 11],
  ],
];
