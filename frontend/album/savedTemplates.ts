// Saved page and album templates as data: what a saved template holds, how it
// is built from the open album, and how one read from a file is checked before
// any of it reaches the store. A template file is album input like a project:
// its spreads and settings pass the same checks, and the paths of kept photos
// must stay inside the template's own folder.
import { errorText } from '../shared/errorText';
import type { AlbumSettings, Spread } from './model';
import type { ImageMeta } from '../shared/records';
import { readProjectSettings } from './projectFormat';
import { baseName } from './recents';
import { checkSpreads, NestingTooDeepError } from './spreadCheck';

export const PAGE_TEMPLATE_KIND = 'page-template';
export const ALBUM_TEMPLATE_KIND = 'album-template';
export const PLAIN_TEMPLATE_EXTENSION = 'albumtemplate';
export const DESIGN_EXTENSION = 'kqmau';

export type TemplateKind = typeof PAGE_TEMPLATE_KIND | typeof ALBUM_TEMPLATE_KIND;
export type SaveScope = 'album' | 'page';

export interface SavedTemplate {
  version: number;
  kind: TemplateKind;
  name: string;
  size: string | null;
  bgColor: string;
  settings: AlbumSettings;
  withPhotos: boolean;
  spreads: Spread[];
  images: ImageMeta[];
}

// The same rule as the program's design names, so a name sent twice comes back unchanged:
// characters no file name may hold and every C0 control become "_", the ends are trimmed.
// eslint-disable-next-line no-control-regex -- control characters are what it replaces
export const UNSAFE_NAME_CHARS = /[\\/:*?"<>|\u0000-\u001f]/g;
export function sanitizeName(name: string): string {
  return name.replace(UNSAFE_NAME_CHARS, '_').trim() || 'mau';
}

/** The base64 part of a data URI. */
export const dataUriPayload = (uri: string) => uri.slice(uri.indexOf(',') + 1);

export const stripPhotos = (spread: Spread): Spread => ({ ...spread, imageIds: [], transforms: {}, bgImageId: null });

const hasPhoto = (spread: Spread) => spread.imageIds.some((id) => !!id);

/** The page whose picture stands for a new album template. */
export function defaultCoverIndex(spreads: readonly Spread[], index: number): number {
  if (spreads[index] && hasPhoto(spreads[index])) return index;
  const first = spreads.findIndex((s) => !s.isCover && hasPhoto(s));
  return first >= 0 ? first : 0;
}

/** The spreads a save keeps, and the one its thumbnail shows. */
export function savedSpreadsOf(
  spreads: readonly Spread[],
  scope: SaveScope,
  coverIndex: number,
  currentIndex: number,
): { spreads: Spread[]; thumb: Spread | undefined } {
  if (scope === 'page') {
    const page = spreads[coverIndex] ?? spreads[currentIndex];
    return { spreads: page ? [page] : [], thumb: page };
  }
  return { spreads: [...spreads], thumb: spreads[coverIndex] ?? spreads[0] };
}

/** Every photo the spreads show: slot photos and background photos. */
export function usedPhotoIds(spreads: readonly Spread[]): Set<string> {
  const used = new Set<string>();
  for (const spread of spreads) {
    for (const id of spread.imageIds) if (id) used.add(id);
    if (spread.bgImageId) used.add(spread.bgImageId);
  }
  return used;
}

// "-2", "-3", … go between the stem and the extension; a leading dot is no extension.
function withSuffix(name: string, k: number): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? `${name.slice(0, dot)}-${k}${name.slice(dot)}` : `${name}-${k}`;
}

/** `name`, or the first suffixed form of it not taken (compared without case); the choice is marked taken. */
function uniqueAssetName(name: string, taken: Set<string>): string {
  let candidate = name;
  for (let k = 2; taken.has(candidate.toLowerCase()); k++) candidate = withSuffix(name, k);
  taken.add(candidate.toLowerCase());
  return candidate;
}

export interface KeptPhotos {
  /** Copies to make: the photo's file and its name in the assets folder. */
  copies: { from: string; name: string }[];
  /** The used photo records, each path relative to the template's folder. */
  records: ImageMeta[];
}

/** The kept photos of a save, in the album's photo order, each under a free name in the assets folder. */
export function keptPhotos(images: readonly ImageMeta[], used: Set<string>, assetsFolder: string): KeptPhotos {
  const taken = new Set<string>();
  const copies: KeptPhotos['copies'] = [];
  const records: ImageMeta[] = [];
  for (const image of images) {
    if (!used.has(image.id)) continue;
    const name = uniqueAssetName(baseName(image.path), taken);
    copies.push({ from: image.path, name });
    records.push({ ...image, path: `${assetsFolder}/${name}` });
  }
  return { copies, records };
}

export const assetsFolderName = (name: string, nowMs: number) => `${sanitizeName(name)}-${nowMs.toString(36)}.assets`;

/** The template's JSON text, keys in their file order. */
export function savedTemplateText(template: SavedTemplate): string {
  const { version, kind, name, size, bgColor, settings, withPhotos, spreads, images } = template;
  return JSON.stringify({ version, kind, name, size, bgColor, settings, withPhotos, spreads, images });
}

export type TemplateReadFailure = 'not-json' | 'wrong-kind';

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === 'string';
const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

// A photo record from a file: the fields of the wrong type make it unusable, so it is left out.
function checkedImage(raw: unknown): ImageMeta | null {
  if (!isRecord(raw) || !isText(raw.id) || !raw.id || !isText(raw.path)) return null;
  return {
    id: raw.id,
    path: raw.path,
    name: isText(raw.name) ? raw.name : baseName(raw.path),
    width: isFiniteNumber(raw.width) ? raw.width : 0,
    height: isFiniteNumber(raw.height) ? raw.height : 0,
    ratio: isFiniteNumber(raw.ratio) && raw.ratio > 0 ? raw.ratio : 1,
    capturedAt: isText(raw.capturedAt) ? raw.capturedAt : '',
    thumb: isText(raw.thumb) && raw.thumb.startsWith('data:image/') ? raw.thumb : '',
    isBw: raw.isBw === true,
  };
}

/**
 * A template read from a file, checked as album input: its spreads mended by the
 * spreads check (a template left without spreads is not one), its settings read as a
 * project's, its photo records kept only when usable. Fails with why it is not a
 * template of `kind`.
 */
export function parseSavedTemplate(
  text: string,
  kind: TemplateKind,
): { ok: true; template: SavedTemplate } | { ok: false; why: TemplateReadFailure; detail?: string } {
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch (error) {
    return { ok: false, why: 'not-json', detail: errorText(error) };
  }
  if (!isRecord(raw) || raw.kind !== kind || !Array.isArray(raw.spreads)) return { ok: false, why: 'wrong-kind' };
  let spreads: Spread[];
  try {
    spreads = checkSpreads(raw.spreads);
  } catch (error) {
    if (!(error instanceof NestingTooDeepError)) throw error;
    return { ok: false, why: 'wrong-kind' };
  }
  if (spreads.length === 0) return { ok: false, why: 'wrong-kind' };
  const images = Array.isArray(raw.images) ? raw.images.map(checkedImage).filter((i): i is ImageMeta => !!i) : [];
  return {
    ok: true,
    template: {
      version: isFiniteNumber(raw.version) ? raw.version : 2,
      kind,
      name: isText(raw.name) ? raw.name : '',
      size: isText(raw.size) && raw.size ? raw.size : null,
      bgColor: isText(raw.bgColor) ? raw.bgColor : '#ffffff',
      settings: readProjectSettings(raw.settings),
      withPhotos: raw.withPhotos === true,
      spreads,
      images,
    },
  };
}

// One safe name component: not empty, not "." or "..", no separator and no control character.
// eslint-disable-next-line no-control-regex -- control characters are what it refuses
const UNSAFE_COMPONENT = /[\\/\u0000-\u001f]/;
export const isSafeComponent = (part: string) =>
  part !== '' && part !== '.' && part !== '..' && !UNSAFE_COMPONENT.test(part);

/**
 * Where a kept photo of a template lies: its relative path resolved in the template's
 * folder. Only a relative path made of safe components counts; an absolute path or one
 * that climbs out of the folder is a missing photo (null), so a template can never point
 * the album at files elsewhere on the machine.
 */
export function keptPhotoPath(templatePath: string, relative: string): string | null {
  const parts = relative.split('/');
  if (!parts.every(isSafeComponent)) return null;
  const slash = templatePath.lastIndexOf('/');
  if (slash < 0) return null;
  return `${templatePath.slice(0, slash)}/${parts.join('/')}`;
}
