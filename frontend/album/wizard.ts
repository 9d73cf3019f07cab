// The new-album wizard's form and the request it makes of it.
import { DEFAULT_SETTINGS, type AlbumSettings, type LayoutSource } from './model';
import { loadCustomDefaults } from './settings';

export type SizeUnit = 'cm' | 'in' | 'px';

export interface WizardForm {
  step: 1 | 2;
  name: string;
  size: string;
  custom: boolean;
  spreadW: string;
  spreadH: string;
  unit: SizeUnit;
  spreads: string;
  dpi: number;
  safe: string;
  trim: string;
  background: string;
  border: string;
  borderColor: string;
  gap: string;
  layoutSource: LayoutSource;
}

export const WIZARD_DPIS = [150, 200, 300, 400, 600] as const;
/** @internal Read by tests and benchmarks. */
export const PAGE_CM = { min: 10, max: 100 } as const;
export const LAYOUT_SOURCE_LABELS: readonly { id: LayoutSource; label: string }[] = [
  { id: 'all', label: 'All layout sets' },
  { id: 'basic', label: 'Basic' },
  { id: 'kalemo', label: 'Kalemo (PSD)' },
  { id: 'custom', label: 'My templates' },
];

// The decoration fields as the given settings hold them.
function decorationOf(settings: Readonly<AlbumSettings>) {
  return {
    dpi: settings.dpi,
    safe: String(settings.safeMm),
    trim: String(settings.trimMm),
    border: String(settings.borderPt),
    borderColor: settings.borderColor,
    gap: String(settings.gapPt),
    layoutSource: settings.layoutSource,
  };
}

export function initialWizardForm(): WizardForm {
  return {
    step: 1,
    name: '',
    size: '25x35',
    custom: false,
    spreadW: '60',
    spreadH: '30',
    unit: 'cm',
    spreads: '10',
    background: '#ffffff',
    ...decorationOf(DEFAULT_SETTINGS),
  };
}

// Switching to or from a custom size brings the matching decoration defaults;
// the background colour stays as chosen.
export function withCustom(form: WizardForm, custom: boolean): WizardForm {
  if (form.custom === custom) return form;
  return { ...form, custom, ...decorationOf(custom ? loadCustomDefaults() : DEFAULT_SETTINGS) };
}

const toCm = (value: number, unit: SizeUnit) =>
  unit === 'cm' ? value : unit === 'in' ? value * 2.54 : (value / 300) * 2.54;
const fromCm = (cm: number, unit: SizeUnit) => (unit === 'cm' ? cm : unit === 'in' ? cm / 2.54 : (cm / 2.54) * 300);
const round = (v: number, digits: number) => Math.round(v * 10 ** digits) / 10 ** digits;
const numeric = (text: string) => (text.trim() === '' ? NaN : Number(text));

// Each numeric field converted to the new unit, two decimals; other text stays.
export function withUnit(form: WizardForm, unit: SizeUnit): WizardForm {
  const convert = (text: string) => {
    const v = numeric(text);
    return Number.isFinite(v) ? String(round(fromCm(toCm(v, form.unit), unit), 2)) : text;
  };
  return { ...form, unit, spreadW: convert(form.spreadW), spreadH: convert(form.spreadH) };
}

// A custom page in cm ("30x30" for a 60 × 30 cm spread), or null when out of range.
/** @internal Read by tests. */
export function customSizeId(form: Pick<WizardForm, 'spreadW' | 'spreadH' | 'unit'>): string | null {
  const w = numeric(form.spreadW);
  const h = numeric(form.spreadH);
  if (!Number.isFinite(w) || !Number.isFinite(h)) return null;
  const pageW = round(toCm(w, form.unit) / 2, 1);
  const pageH = round(toCm(h, form.unit), 1);
  const ok = (v: number) => v >= PAGE_CM.min && v <= PAGE_CM.max;
  return ok(pageW) && ok(pageH) ? `${pageW}x${pageH}` : null;
}

export const wizardSize = (form: WizardForm): string | null => (form.custom ? customSizeId(form) : form.size || null);

function clampedNumber(text: string, lo: number, hi: number): number {
  const v = numeric(text);
  return Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : 0;
}

function spreadCountOf(text: string): number {
  const n = parseInt(text, 10);
  return Number.isFinite(n) ? Math.min(50, Math.max(1, n)) : 1;
}

export interface WizardRequest {
  name: string;
  size: string;
  count: number;
  options: { settings: AlbumSettings; bgColor: string };
}

// What the wizard asks to create, or null without a valid size.
export function wizardRequest(form: WizardForm): WizardRequest | null {
  const size = wizardSize(form);
  if (!size) return null;
  const settings: AlbumSettings = {
    dpi: form.dpi,
    trimMm: clampedNumber(form.trim, 0, 30),
    safeMm: clampedNumber(form.safe, 0, 30),
    borderPt: clampedNumber(form.border, 0, 200),
    gapPt: clampedNumber(form.gap, 0, 200),
    borderColor: form.borderColor,
    layoutSource: form.layoutSource,
  };
  return { name: form.name, size, count: spreadCountOf(form.spreads), options: { settings, bgColor: form.background } };
}

// The preview's note and aspect (width over height).
export function sizePreview(size: string | null): {
  aspect: number;
  spine: boolean;
  note: { key: string; w: string; h: string };
} {
  const px = size ? /^(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)px$/i.exec(size) : null;
  if (px)
    return {
      aspect: Number(px[1]) / Number(px[2]),
      spine: false,
      note: { key: 'Single page · {w} × {h} px', w: px[1], h: px[2] },
    };
  const cm = size ? /^(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)$/.exec(size) : null;
  if (!cm) return { aspect: 1, spine: false, note: { key: '2-page spread · {w} × {h} cm', w: '0', h: '0' } };
  const w = Number(cm[1]) * 2;
  const h = Number(cm[2]);
  return {
    aspect: w / h,
    spine: true,
    note: { key: '2-page spread · {w} × {h} cm', w: w.toFixed(1), h: h.toFixed(1) },
  };
}
