import { readStoredJson, writeStoredJson } from '../shared/pageStorage';
import { CUSTOM_FACTORY_SETTINGS, type AlbumSettings, type LayoutSource } from './model';

const CUSTOM_DEFAULTS_KEY = 'folioforge2.customDefaults';
const LOUPE_KEY = 'folioforge2.ui.loupe';

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const LAYOUT_SOURCES: readonly LayoutSource[] = ['all', 'basic', 'kalemo', 'custom'];

// Settings from a file or the storage: each field of the right kind is taken
// over the base, anything else keeps the base's value.
export function overlaySettings(base: Readonly<AlbumSettings>, raw: unknown): AlbumSettings {
  const out: AlbumSettings = { ...base };
  if (!isRecord(raw)) return out;
  for (const key of ['dpi', 'trimMm', 'safeMm', 'borderPt', 'gapPt'] as const)
    if (finite(raw[key])) out[key] = raw[key];
  if (typeof raw.borderColor === 'string') out.borderColor = raw.borderColor;
  if (LAYOUT_SOURCES.includes(raw.layoutSource as LayoutSource)) out.layoutSource = raw.layoutSource as LayoutSource;
  return out;
}

export function loadCustomDefaults(): AlbumSettings {
  return overlaySettings(CUSTOM_FACTORY_SETTINGS, readStoredJson(CUSTOM_DEFAULTS_KEY));
}

export function saveCustomDefaults(settings: AlbumSettings): void {
  // Not remembered when the storage refuses it.
  writeStoredJson(CUSTOM_DEFAULTS_KEY, settings);
}

export type LoupeSize = 's' | 'm' | 'l';
export interface LoupeOptions {
  size: LoupeSize;
  zoom: number;
  centered: boolean;
}

const DEFAULT_LOUPE: Readonly<LoupeOptions> = Object.freeze({ size: 'l', zoom: 100, centered: false });

function overlayLoupe(base: Readonly<LoupeOptions>, raw: unknown): LoupeOptions {
  const out: LoupeOptions = { ...base };
  if (!isRecord(raw)) return out;
  if (raw.size === 's' || raw.size === 'm' || raw.size === 'l') out.size = raw.size;
  if (finite(raw.zoom) && raw.zoom > 0) out.zoom = raw.zoom;
  if (typeof raw.centered === 'boolean') out.centered = raw.centered;
  return out;
}

export const loadLoupe = (): LoupeOptions => overlayLoupe(DEFAULT_LOUPE, readStoredJson(LOUPE_KEY));
export const saveLoupe = (loupe: LoupeOptions) => void writeStoredJson(LOUPE_KEY, loupe);
