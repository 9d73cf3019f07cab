import { translate } from '../shared/translate';

// The names of failed photos, the first three and then "…".
/** @internal Read by tests. */
export function failedImportsText(paths: readonly string[]): string {
  const names = paths.slice(0, 3).map((p) => p.slice(p.lastIndexOf('/') + 1));
  return translate("{n} photos couldn't be imported: {names}", {
    n: paths.length,
    names: names.join(', ') + (paths.length > 3 ? ', …' : ''),
  });
}

// One notice for an import that ended with failures; nothing otherwise.
export function reportFailedImports(paths: readonly string[]): void {
  if (paths.length > 0) alert(failedImportsText(paths));
}
