import { lastSegment } from '../album/projectPaths';
import { UNSAFE_NAME_CHARS } from '../album/savedTemplates';

// File names and paths inside the user's own library. Its folders are paths of
// this machine, where "/" is the only separator; its files are named after what
// the user typed, so every name is made safe before it reaches a folder.

/** The folder and a name in it. */
export function joinIn(folder: string, name: string): string {
  return `${folder.replace(/\/+$/, '')}/${name}`;
}

/** The text after the last "/"; the whole path when that is empty. */
export function baseNameOf(path: string): string {
  return lastSegment(path) || path;
}

/** The base name without its last extension (".png" alone has an empty stem). */
export function stemOf(path: string): string {
  const base = baseNameOf(path);
  const dot = base.lastIndexOf('.');
  return dot < 0 ? base : base.slice(0, dot);
}

/** The last extension of the base name with its dot, or "". */
export function extensionOf(path: string): string {
  const base = baseNameOf(path);
  const dot = base.lastIndexOf('.');
  return dot < 0 ? '' : base.slice(dot);
}

/** A name every file system takes: reserved and control characters become "_"; nothing left gives "tai-nguyen". */
export function safeFileName(text: string): string {
  return text.replace(UNSAFE_NAME_CHARS, '_').trim() || 'tai-nguyen';
}

/** The id part made from a file stem: plain lower-case letters and digits joined by "-", at most 40. */
export function slugOf(text: string): string {
  const slug = text
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .replace(/đ/g, 'd')
    .replace(/Đ/g, 'D')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 40);
  return slug || 'mau';
}

/**
 * The first of `wanted`, "wanted (2)", "wanted (3)" … that no taken name has,
 * compared without case; the answer joins `taken` so one batch never names two
 * files alike.
 */
export function takeUniqueName(wanted: string, taken: Set<string>): string {
  let name = wanted;
  for (let n = 2; taken.has(name.toLowerCase()); n++) name = `${wanted} (${n})`;
  taken.add(name.toLowerCase());
  return name;
}

/** A subfolder as words, each beginning with a capital: "layout-25x35" reads "Layout 25x35". */
export const prettySub = (sub: string) =>
  sub.replace(/-/g, ' ').replace(/[A-Za-z0-9_]+/g, (word) => word[0].toUpperCase() + word.slice(1));
