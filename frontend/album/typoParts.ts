import { ADDED_TEXT_DEFAULTS, type AddedText, type Rect, type TextRun, type TextWarp, type TypoRef } from './model';
import { normalizeNewlines } from './textRuns';

// A library typo: its base image, element images and texts, and photo slots,
// all as fractions of the typo's own box.
interface TypoText extends Rect {
  content?: string;
  font?: string;
  color?: string;
  fontSizeFrac?: number;
  align?: string;
  valign?: string;
  tracking?: number;
  caps?: string;
  wrap?: boolean;
  runs?: TextRun[];
  warp?: TextWarp | null;
  rotDeg?: number;
  img?: Rect;
}

interface TypoSlot extends Rect {
  rotDeg?: number;
}

export interface Typo {
  id: string;
  ratioWH?: number;
  category?: string;
  // Placed part by part (its base, elements and texts as layers of their own).
  parts?: boolean;
  base?: boolean;
  elements?: Rect[];
  texts?: TypoText[];
  slots?: TypoSlot[];
}

const WHOLE: Rect = { x: 0, y: 0, w: 1, h: 1 };
const ratioOf = (typo: Typo) => (typo.ratioWH && typo.ratioWH > 0 ? typo.ratioWH : 1);

function partIndex(part: string, letter: 'e' | 't'): number | null {
  if (!part.startsWith(letter)) return null;
  const rest = part.slice(1);
  return /^\d+$/.test(rest) ? Number(rest) : null;
}

function typoPartRect(typo: Typo, part?: string | null): Rect | undefined {
  if (!part || part === 'base') return WHOLE;
  const e = partIndex(part, 'e');
  if (e !== null) return typo.elements?.[e];
  const t = partIndex(part, 't');
  if (t !== null) return typo.texts?.[t]?.img;
  return undefined;
}

export function typoPartRatio(typo: Typo, part?: string | null): number {
  const rect = part && part !== 'base' ? typoPartRect(typo, part) : undefined;
  if (!rect || !(rect.w > 0) || !(rect.h > 0)) return ratioOf(typo);
  return (rect.w / rect.h) * ratioOf(typo);
}

/** @internal Read by tests. */
export function typoPartKeys(typo: Typo): string[] {
  const keys: string[] = [];
  if (typo.base) keys.push('base');
  (typo.elements ?? []).forEach((_, i) => keys.push(`e${i}`));
  (typo.texts ?? []).forEach((t, i) => {
    if (t.img) keys.push(`t${i}`);
  });
  return keys;
}

type TypoPart = Omit<TypoRef, 'id'>;

export interface ExplodedTypo {
  parts: TypoPart[];
  slots: (Rect & { rotDeg?: number })[];
}

// The typo laid out at (x, y) with width w, one reference per part plus its photo slots.
export function explodeTypo(typo: Typo, x: number, y: number, w: number, stageAspect: number): ExplodedTypo {
  const h = (w * stageAspect) / ratioOf(typo);
  const place = (q: Rect): Rect => ({ x: x + q.x * w, y: y + q.y * h, w: q.w * w, h: q.h * h });
  const parts = typoPartKeys(typo).map((part) => {
    const r = place(typoPartRect(typo, part) ?? WHOLE);
    return { typoId: typo.id, part, x: r.x, y: r.y, w: r.w, color: null };
  });
  const slots = (typo.slots ?? []).map((s) => {
    const r = place(s);
    return s.rotDeg ? { ...r, rotDeg: s.rotDeg } : r;
  });
  return { parts, slots };
}

export const isSocialCategory = (typo: Pick<Typo, 'category'>) => (typo.category ?? '').toLowerCase() === 'social';

// A social typo sits in the right page of a two-page spread (else the whole
// spread), as large as fits, centred.
export function typoDropBox(typoRatio: number, stageAspect: number, pages: number): Rect {
  const r = typoRatio > 0 ? typoRatio : 1;
  const bandX = pages >= 2 ? 0.5 : 0;
  const bandW = pages >= 2 ? 0.5 : 1;
  const l = Math.min(bandW, r / stageAspect);
  const c = (l * stageAspect) / r;
  return { x: bandX + (bandW - l) / 2, y: (1 - c) / 2, w: l, h: c };
}

// A new typo's width, reduced so that it stays within 0.9 of the spread's height.
export function typoDefaultWidth(typoRatio: number, stageAspect: number, width = 0.32): number {
  const r = typoRatio > 0 ? typoRatio : 1;
  return (width * stageAspect) / r > 0.9 ? (0.9 * r) / stageAspect : width;
}

const lines = (text: string) => Math.max(1, text.split('\n').length);
// Line ends as the text layout counts them.
export const normalizeLineEnds = normalizeNewlines;

// The added text that shows a typo's text part the same size and place.
export function typoPartAsText(ref: TypoRef, typo: Typo, stageAspect: number): Omit<AddedText, 'id'> | undefined {
  const t = ref.part ? partIndex(ref.part, 't') : null;
  const text = t === null ? undefined : typo.texts?.[t];
  const img = text?.img;
  if (!text || !img || !(img.w > 0)) return undefined;
  const kx = (ref.w * (ref.scaleX ?? 1)) / img.w;
  const ky = ((ref.w * (ref.scaleY ?? 1)) / img.w) * (stageAspect / ratioOf(typo));
  const ox = ref.x - img.x * kx;
  const oy = ref.y - img.y * ky;
  const content = normalizeLineEnds(text.content ?? '');
  const added: Omit<AddedText, 'id'> = {
    ...ADDED_TEXT_DEFAULTS,
    content,
    font: text.font ?? '',
    color: ref.color ?? text.color ?? ADDED_TEXT_DEFAULTS.color,
    sizeFrac: (text.fontSizeFrac ?? (text.h / lines(content)) * 0.86) * ky,
    align: text.align ?? ADDED_TEXT_DEFAULTS.align,
    valign: text.valign ?? ADDED_TEXT_DEFAULTS.valign,
    tracking: text.tracking ?? ADDED_TEXT_DEFAULTS.tracking,
    caps: text.caps === 'all' ? 'all' : 'none',
    boxW: text.w * kx,
    rotDeg: (text.rotDeg ?? 0) + (ref.rotDeg ?? 0),
    x: ox + text.x * kx,
    y: oy + text.y * ky,
  };
  if (text.wrap) added.wrap = true;
  if (text.runs) added.runs = text.runs;
  if (text.warp !== undefined) added.warp = text.warp;
  return added;
}
