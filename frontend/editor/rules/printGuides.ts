// The print guides drawn over the spread while bleed is shown: the trim line,
// the safe line and, on two-page spreads, the gutter. Pure, in stage pixels.
import type { Rect as Box } from '../../album/model';

export interface PrintGuideInput {
  showBleed: boolean;
  // Stage pixels per centimetre; none when the album size does not parse.
  pxPerCm: number | null | undefined;
  trimMm: number;
  safeMm: number;
  twoPage: boolean;
  W: number;
  H: number;
}

export type PrintGuide =
  | { kind: 'line'; rect: Box; stroke: string; dash: number[]; opacity: number }
  | { kind: 'band'; rect: Box; fill: string; opacity: number };

const GUTTER_CM = 1.2;

export function printGuidesOf(p: PrintGuideInput): PrintGuide[] {
  const cm = p.pxPerCm;
  if (!p.showBleed || !cm || !(cm > 0)) return [];
  const inset = (mm: number): Box => {
    const d = (mm / 10) * cm;
    return { x: d, y: d, w: p.W - 2 * d, h: p.H - 2 * d };
  };
  const out: PrintGuide[] = [];
  if (p.trimMm > 0) out.push({ kind: 'line', rect: inset(p.trimMm), stroke: '#ef4444', dash: [7, 5], opacity: 0.75 });
  if (p.safeMm > 0) out.push({ kind: 'line', rect: inset(p.safeMm), stroke: '#10b981', dash: [4, 4], opacity: 0.65 });
  if (p.twoPage) {
    const band = GUTTER_CM * cm;
    out.push({ kind: 'band', rect: { x: p.W / 2 - band / 2, y: 0, w: band, h: p.H }, fill: '#000000', opacity: 0.1 });
    out.push({ kind: 'band', rect: { x: p.W / 2 - 0.5, y: 0, w: 1, h: p.H }, fill: '#00000055', opacity: 1 });
  }
  return out;
}
