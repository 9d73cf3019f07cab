// The `.album` file: version 1, compact JSON, photos by path only. Writing
// keeps the key order of the format; reading accepts old, hand-edited and
// damaged files as far as they still describe an album, and refuses the rest
// with a message the user can act on.
import { translate } from '../shared/translate';
import { PERSISTED_FIELDS, persistedFieldsOf, type PersistedAlbum } from './albumState';
import { DEFAULT_SETTINGS, type AlbumSettings, type Density, type PhotoMeta } from './model';
import { overlaySettings } from './settings';
import { checkSpreads, MAX_NESTING, NestingTooDeepError } from './spreadCheck';
import { normalizeSpread } from './spreads';

const PROJECT_VERSION = 1;

// The album as its file holds it: the persisted fields.
export type ProjectDocument = PersistedAlbum;

export interface LoadedProject extends ProjectDocument {
  imagePaths: string[];
}

/** @internal Read by tests. */
export class ProjectFormatError extends Error {}

// Each path once, first occurrence kept.
function uniquePaths(...lists: readonly (readonly string[])[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const list of lists)
    for (const path of list)
      if (!seen.has(path)) {
        seen.add(path);
        out.push(path);
      }
  return out;
}

export function writeAlbumProject(doc: ProjectDocument, imagePaths: readonly string[]): string {
  const file: Record<string, unknown> = { version: PROJECT_VERSION };
  for (const field of PERSISTED_FIELDS) {
    // The photo paths come just before the spreads, where the format has them.
    if (field === 'spreads') file.imagePaths = uniquePaths(imagePaths);
    file[field] = doc[field];
  }
  return JSON.stringify(file);
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const DENSITIES: readonly Density[] = ['thua', 'can', 'day'];
const MM_TO_PT = 72 / 25.4;

// The defaults of the file's settings, extra keys carried along; the legacy
// millimetre fields are read once into points and never written again.
export function readProjectSettings(raw: unknown): AlbumSettings {
  if (!isRecord(raw)) return { ...DEFAULT_SETTINGS };
  const extras: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(raw)) {
    if (key === 'borderMm' || key === 'gapMm' || key in DEFAULT_SETTINGS) continue;
    if (typeof value === 'number' && !Number.isFinite(value)) continue;
    extras[key] = value;
  }
  const settings = { ...overlaySettings(DEFAULT_SETTINGS, raw), ...extras } as AlbumSettings;
  if (!finite(raw.borderPt) && finite(raw.borderMm)) settings.borderPt = raw.borderMm * MM_TO_PT;
  if (!finite(raw.gapPt) && finite(raw.gapMm)) settings.gapPt = raw.gapMm * MM_TO_PT;
  return settings;
}

function readPhotoMeta(raw: unknown): Record<string, PhotoMeta> {
  const out: Record<string, PhotoMeta> = {};
  if (!isRecord(raw)) return out;
  for (const [id, value] of Object.entries(raw)) {
    if (!isRecord(value)) continue;
    const meta: PhotoMeta = {};
    if (finite(value.rating)) meta.rating = value.rating;
    if (typeof value.rejected === 'boolean') meta.rejected = value.rejected;
    if (finite(value.label)) meta.label = value.label;
    out[id] = meta;
  }
  return out;
}

export function parseAlbumProject(text: string): LoadedProject {
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    throw new ProjectFormatError(translate('This file is not an album project (it is not valid JSON).'));
  }
  if (!isRecord(raw) || !Array.isArray(raw.spreads))
    throw new ProjectFormatError(translate('This file is not an album project (it has no list of spreads).'));
  let spreads;
  try {
    spreads = checkSpreads(raw.spreads);
  } catch (error) {
    if (!(error instanceof NestingTooDeepError)) throw error;
    throw new ProjectFormatError(
      translate('This file is not an album project (its data are nested more than {n} levels deep).', {
        n: MAX_NESTING,
      }),
    );
  }
  const index = Number.isInteger(raw.currentIndex) ? (raw.currentIndex as number) : 0;
  return {
    size: typeof raw.size === 'string' ? raw.size : null,
    bgColor: typeof raw.bgColor === 'string' ? raw.bgColor : '#ffffff',
    density: DENSITIES.includes(raw.density as Density) ? (raw.density as Density) : 'can',
    currentIndex: Math.max(0, Math.min(index, spreads.length - 1)),
    imagePaths: Array.isArray(raw.imagePaths)
      ? raw.imagePaths.filter((p): p is string => typeof p === 'string' && p !== '')
      : [],
    spreads,
    photoMeta: readPhotoMeta(raw.photoMeta),
    settings: readProjectSettings(raw.settings),
  };
}

// The album as the store takes it: spreads normalised, and only the first
// spread can be the cover.
export function projectDocument(project: ProjectDocument): ProjectDocument {
  const spreads = project.spreads.map((spread, i) => {
    const normal = normalizeSpread(spread);
    if (i === 0 || (normal.isCover === undefined && normal.pages === undefined)) return normal;
    const { isCover: _cover, pages: _pages, ...rest } = normal;
    return rest;
  });
  return { ...persistedFieldsOf(project), spreads };
}
