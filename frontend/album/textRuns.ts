// Rich-text runs: restyling them, and keeping their styles on the right
// characters while the text is edited. The document's text actions and the
// text layout both use them. Offsets are UTF-16 code units of the text with
// its line ends normalised.

import type { TextRun } from './model';

export const normalizeNewlines = (text: string) => text.replace(/\r\n?/g, '\n');

export type RunStyle = Omit<TextRun, 'text'>;

export function hasSeveralRuns(runs: readonly TextRun[] | null | undefined): boolean {
  return (runs?.length ?? 0) > 1;
}

// The runs with a colour set on each and their own sizes scaled by sizeMul.
export function restyleRuns<R extends TextRun[] | undefined>(
  runs: R,
  { color, sizeMul = 1 }: { color?: string; sizeMul?: number },
): R {
  if (!runs?.length) return runs;
  const scale = Math.abs(sizeMul - 1) > 1e-6;
  if (!color && !scale) return runs;
  return runs.map((run) => ({
    ...run,
    ...(color ? { color } : {}),
    ...(scale && typeof run.sizeFrac === 'number' ? { sizeFrac: run.sizeFrac * sizeMul } : {}),
  })) as R;
}

// Two styles are equal when their fields, in order, serialise the same.
function styleKey(run: TextRun): string {
  const { text: _text, ...style } = run;
  return JSON.stringify(style);
}

/** @internal Read by tests. */
export function mergeAdjacentRuns(runs: readonly TextRun[]): TextRun[] {
  const out: TextRun[] = [];
  for (const run of runs) {
    if (!run.text) continue;
    const last = out[out.length - 1];
    if (last && styleKey(last) === styleKey(run)) last.text += run.text;
    else out.push({ ...run });
  }
  return out;
}

// The runs when they spell the text, else the text as one plain run.
export function matchRunsToText(runs: readonly TextRun[] | null | undefined, text: string): TextRun[] {
  const wanted = normalizeNewlines(text);
  if (runs?.length) {
    const normalised = runs.map((run) => {
      const t = normalizeNewlines(run.text);
      return t === run.text ? run : { ...run, text: t };
    });
    if (normalised.map((run) => run.text).join('') === wanted) return normalised;
  }
  return wanted ? [{ text: wanted }] : [];
}

// Cuts the run that strictly contains the offset in two of the same style.
function splitAt(runs: readonly TextRun[], offset: number): TextRun[] {
  const out: TextRun[] = [];
  let start = 0;
  for (const run of runs) {
    const end = start + run.text.length;
    if (start < offset && offset < end) {
      out.push({ ...run, text: run.text.slice(0, offset - start) }, { ...run, text: run.text.slice(offset - start) });
    } else {
      out.push(run);
    }
    start = end;
  }
  return out;
}

export function styleRunRange(runs: readonly TextRun[], start: number, end: number, style: RunStyle): TextRun[] {
  const a = Math.max(0, Math.min(start, end));
  const b = Math.max(start, end);
  if (b <= a) return runs as TextRun[];
  let offset = 0;
  const styled = splitAt(splitAt(runs, a), b).map((run) => {
    const from = offset;
    offset += run.text.length;
    return from >= a && offset <= b ? { ...run, ...style, text: run.text } : run;
  });
  return mergeAdjacentRuns(styled);
}

// Runs for the edited text: the unchanged beginning and end keep their
// characters' styles, and what was typed between them takes the style of the
// character before it (at the very start, of the one after the change).
export function editRunsText(runs: readonly TextRun[] | null | undefined, oldText: string, newText: string): TextRun[] {
  const before = normalizeNewlines(oldText);
  const after = normalizeNewlines(newText);
  const matched = matchRunsToText(runs, before);
  if (!matched.length) return after ? [{ text: after }] : [];
  // Characters as code points, so an edit never splits a surrogate pair between runs.
  const styles: RunStyle[] = [];
  for (const run of matched) {
    const { text, ...style } = run;
    for (const _ of text) styles.push(style);
  }
  const oldChars = [...before];
  const newChars = [...after];
  let p = 0;
  while (p < oldChars.length && p < newChars.length && oldChars[p] === newChars[p]) p += 1;
  let q = 0;
  while (
    q < oldChars.length - p &&
    q < newChars.length - p &&
    oldChars[oldChars.length - 1 - q] === newChars[newChars.length - 1 - q]
  ) {
    q += 1;
  }
  const middle = newChars.slice(p, newChars.length - q).join('');
  const middleStyle = styles[p - 1] ?? styles[oldChars.length - q] ?? styles[0] ?? {};
  const out: TextRun[] = [];
  for (let i = 0; i < p; i += 1) out.push({ text: oldChars[i], ...styles[i] });
  if (middle) out.push({ text: middle, ...middleStyle });
  for (let i = oldChars.length - q; i < oldChars.length; i += 1) out.push({ text: oldChars[i], ...styles[i] });
  return mergeAdjacentRuns(out);
}
