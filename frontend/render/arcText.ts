// Arc-warped text: one circular arc per line, concentric, as SVG paths the
// text is drawn along.

import { clamp } from '../album/lists';
import type { TextWarp } from '../album/model';

interface ArcTextLine {
  d: string;
  length: number;
}

export interface ArcTextLayout {
  lines: ArcTextLine[];
  centerX: number;
  width: number;
  height: number;
}

export interface ArcTextInput {
  lineWidths: readonly number[];
  boxW: number;
  fs: number;
  lh: number;
  bend: number;
}

// A bend below 1 in magnitude is drawn flat.
export function isArcWarp(warp: TextWarp | null | undefined): warp is TextWarp {
  return !!warp && warp.style === 'arc' && Math.abs(warp.bend) >= 1;
}

const round2 = (v: number) => String(Math.round(v * 100) / 100);

export function arcTextLayout({ lineWidths, boxW, fs, lh, bend }: ArcTextInput): ArcTextLayout {
  const widths = lineWidths.length ? lineWidths : [0];
  const i = clamp(bend / 100, -1, 1);
  const widest = Math.max(1, ...widths);
  const R = widest / Math.max(0.001, Math.abs(i) * Math.PI);
  const up = i > 0;
  const f = Math.max(boxW, widest) / 2;
  const c = up ? R : -R;
  const arcs = widths.map((L, k) => {
    const r = Math.max(0.5 * fs, up ? R - k * lh : R + k * lh);
    const s = clamp(L / r, 0.001, 2 * Math.PI - 0.001);
    const h = s / 2;
    const endY = up ? c - r * Math.cos(h) : c + r * Math.cos(h);
    return { L, r, s, x0: f - r * Math.sin(h), x1: f + r * Math.sin(h), endY, apexY: up ? c - r : c + r };
  });
  const ys = arcs.flatMap((a) => [a.endY, a.apexY]);
  const top = Math.min(...ys) - 0.85 * fs;
  const bottom = Math.max(...ys) + 0.3 * fs;
  const left = Math.min(0, ...arcs.map((a) => a.x0 - 0.2 * fs));
  const right = Math.max(2 * f, ...arcs.map((a) => a.x1 + 0.2 * fs));
  const lines = arcs.map((a) => {
    const large = a.s > Math.PI ? 1 : 0;
    const sweep = up ? 1 : 0;
    const d = [
      'M',
      round2(a.x0 - left),
      round2(a.endY - top),
      'A',
      round2(a.r),
      round2(a.r),
      0,
      large,
      sweep,
      round2(a.x1 - left),
      round2(a.endY - top),
    ].join(' ');
    return { d, length: a.L };
  });
  return { lines, centerX: f - left, width: right - left, height: bottom - top };
}
