// Element image files that albums and templates name. An album names files of
// this machine by absolute path; a template's are kept only inside its own
// folder or the libraries, so no file can make the program read or copy any other.
import type { Spread } from './model';
import { folderOfPath } from './projectPaths';

const ELEMENT_IMAGE = /\.(png|gif|webp|svg|psd|psb)$/i;
// eslint-disable-next-line no-control-regex -- control characters are what it refuses
const CONTROL = /[\u0000-\u001f]/;

/** An absolute path without empty, "." or ".." parts, naming a file of an element image kind. */
export function isElementFilePath(path: string): boolean {
  if (!path.startsWith('/') || CONTROL.test(path) || !ELEMENT_IMAGE.test(path)) return false;
  return path
    .slice(1)
    .split('/')
    .every((part) => part !== '' && part !== '.' && part !== '..');
}

const isInside = (path: string, folder: string) => {
  const bare = folder.replace(/\/+$/, '');
  return bare !== '' && path.startsWith(`${bare}/`);
};

/** Where a template's element file lies: a relative path in the template's folder; null when outside it and the libraries. */
/** @internal Read by tests. */
export function templateElementPath(
  path: string,
  templatePath: string,
  libraryRoots: readonly string[],
): string | null {
  const folder = folderOfPath(templatePath);
  const resolved = path.startsWith('/') ? path : `${folder}/${path}`;
  if (!isElementFilePath(resolved)) return null;
  return [folder, ...libraryRoots].some((root) => isInside(resolved, root)) ? resolved : null;
}

/** The template's spreads with each element file checked; a refused one is dropped, leaving the element's library item. */
export function withTemplateElementPaths(
  spreads: readonly Spread[],
  templatePath: string,
  libraryRoots: readonly string[],
): Spread[] {
  return spreads.map((spread) => {
    if (!spread.elements?.some((e) => e.srcPath)) return spread;
    const elements = spread.elements.map((element) => {
      if (!element.srcPath) return element;
      const srcPath = templateElementPath(element.srcPath, templatePath, libraryRoots);
      if (srcPath === element.srcPath) return element;
      const { srcPath: _refused, ...rest } = element;
      return srcPath ? { ...rest, srcPath } : rest;
    });
    return { ...spread, elements };
  });
}
