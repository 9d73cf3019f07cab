// Texts of the current spread. A template text itself never changes: the
// spread keeps an edit under the text's index, drawn over it. Added texts are
// the spread's own. Both may carry rich-text runs, kept on their characters
// while the wording changes. Changes as in spreadActions.ts.
import { clamp } from './lists';
import { newId, type AddedText, type Spread, type TextEdit, type TextRun } from './model';
import { isSoundPart } from './spreadCheck';
import { onCurrent } from './spreadActions';
import { tplGeomOf } from './spreads';
import { textContentChanged } from './templateTexts';
import type { TemplateText } from './templateTypes';
import {
  editRunsText,
  matchRunsToText,
  normalizeNewlines,
  restyleRuns,
  styleRunRange,
  type RunStyle,
} from './textRuns';
import type { AlbumResult, AlbumState } from './albumState';

export interface TextsStyle {
  font?: string;
  color?: string;
  sizeMul?: number;
}

const templateTextOf = (s: AlbumState, spread: Spread, index: number): TemplateText | undefined =>
  Number.isInteger(index) && index >= 0 ? tplGeomOf(spread, s.size)?.texts?.[index] : undefined;

// The runs a template text shows now: its edit's, none once the edit set a
// font or changed the wording, else the template's own.
function templateRuns(edit: TextEdit | undefined, text: TemplateText): TextRun[] | undefined {
  if (edit?.runs?.length) return edit.runs;
  if (edit?.font !== undefined || textContentChanged(edit, text)) return undefined;
  return text.runs;
}

const wordingOf = (edit: TextEdit | undefined, text: TemplateText) =>
  normalizeNewlines(edit?.content ?? text.content ?? '');

function withEdit(spread: Spread, index: number, edit: TextEdit | undefined): Spread {
  const textEdits = { ...spread.textEdits };
  if (edit) textEdits[index] = edit;
  else delete textEdits[index];
  return { ...spread, textEdits };
}

// The edit, refused when the check would mend it.
const storeEdit = (spread: Spread, index: number, edit: TextEdit) =>
  isSoundPart('textEdit', edit) ? withEdit(spread, index, edit) : null;

function replaceText(spread: Spread, text: AddedText): Spread | null {
  if (!isSoundPart('addedText', text)) return null;
  return { ...spread, addedTexts: spread.addedTexts.map((t) => (t.id === text.id ? text : t)) };
}

// Styled runs laid onto a text: several stay runs; one (or none) is folded
// into the text's own font, colour, bold and italic.
function foldRuns<T extends TextEdit | AddedText>(target: T, runs: TextRun[]): T {
  const out = { ...target };
  if (runs.length > 1) {
    out.runs = runs;
    return out;
  }
  delete out.runs;
  const only = runs[0];
  if (only) {
    for (const field of ['font', 'color', 'bold', 'italic'] as const) {
      if (only[field] !== undefined) (out as Record<string, unknown>)[field] = only[field];
    }
  }
  return out;
}

const isRunStyle = (style: RunStyle) =>
  !!style && typeof style === 'object' && isSoundPart('run', { ...style, text: '' });

const has = <T extends object>(partial: T, field: keyof T) =>
  Object.hasOwn(partial, field) && partial[field] !== undefined;

export const textChanges = {
  editTplText(s: AlbumState, index: number, partial: Partial<TextEdit>): AlbumResult {
    return onCurrent(s, (spread) => {
      const text = templateTextOf(s, spread, index);
      if (!text || !partial || typeof partial !== 'object') return null;
      const old = spread.textEdits[index];
      const next: TextEdit = { ...old, ...partial };
      if (!has(partial, 'runs')) {
        const runs = templateRuns(old, text);
        if (has(partial, 'font')) delete next.runs;
        else if (has(partial, 'content') && runs?.length)
          next.runs = editRunsText(runs, wordingOf(old, text), partial.content!);
        else if (has(partial, 'color') && old?.runs?.length)
          next.runs = restyleRuns(old.runs, { color: partial.color });
      }
      return storeEdit(spread, index, next);
    });
  },

  styleTextRange(s: AlbumState, key: string, start: number, end: number, style: RunStyle): AlbumResult {
    if (!Number.isFinite(start) || !Number.isFinite(end) || !isRunStyle(style)) return null;
    const from = Math.min(start, end);
    const to = Math.max(start, end);
    return onCurrent(s, (spread) => {
      if (/^t\d+$/.test(key)) {
        const index = Number(key.slice(1));
        const text = templateTextOf(s, spread, index);
        if (!text) return null;
        const old = spread.textEdits[index];
        const content = wordingOf(old, text);
        if (clamp(to, 0, content.length) <= clamp(from, 0, content.length)) return null;
        const runs = styleRunRange(matchRunsToText(templateRuns(old, text), content), from, to, style);
        return storeEdit(spread, index, foldRuns({ ...old, content }, runs));
      }
      if (key.startsWith('a')) {
        const text = spread.addedTexts.find((t) => t.id === key.slice(1));
        if (!text) return null;
        const content = normalizeNewlines(text.content);
        if (clamp(to, 0, content.length) <= clamp(from, 0, content.length)) return null;
        const runs = styleRunRange(matchRunsToText(text.runs, content), from, to, style);
        return replaceText(spread, foldRuns({ ...text, content }, runs));
      }
      return null;
    });
  },

  deleteTplText(s: AlbumState, index: number): AlbumResult {
    return onCurrent(
      s,
      (spread) =>
        templateTextOf(s, spread, index)
          ? storeEdit(spread, index, { ...spread.textEdits[index], deleted: true })
          : null,
      { selectedText: null },
    );
  },

  resetTplText(s: AlbumState, index: number): AlbumResult {
    return onCurrent(s, (spread) =>
      spread.textEdits[index] && templateTextOf(s, spread, index) ? withEdit(spread, index, undefined) : null,
    );
  },

  addText(s: AlbumState, text: Omit<AddedText, 'id'>): AlbumResult {
    const added = { ...text, id: newId('tx') } as AddedText;
    if (!isSoundPart('addedText', added)) return null;
    return onCurrent(s, (spread) => ({ ...spread, addedTexts: [...spread.addedTexts, added] }), {
      selectedText: { kind: 'added', id: added.id },
      selectedSlot: null,
    });
  },

  updateAddedText(s: AlbumState, id: string, partial: Partial<AddedText>): AlbumResult {
    if (!partial || typeof partial !== 'object') return null;
    return onCurrent(s, (spread) => {
      const old = spread.addedTexts.find((t) => t.id === id);
      if (!old) return null;
      const next: AddedText = { ...old, ...partial, id };
      if (has(partial, 'runs')) return replaceText(spread, next);
      if (has(partial, 'font')) delete next.runs;
      else if (has(partial, 'content')) {
        if (old.runs?.length) next.runs = editRunsText(old.runs, old.content, partial.content!);
        else delete next.runs;
      } else {
        const sizeMul = has(partial, 'sizeFrac') && old.sizeFrac > 0 ? next.sizeFrac / old.sizeFrac : 1;
        next.runs = restyleRuns(old.runs, { color: partial.color, sizeMul });
        if (next.runs === undefined) delete next.runs;
      }
      return replaceText(spread, next);
    });
  },

  styleTexts(s: AlbumState, keys: readonly string[], style: TextsStyle): AlbumResult {
    const m = style?.sizeMul ?? 1;
    if (!style || !(m > 0) || !Number.isFinite(m)) return null;
    const { font, color } = style;
    if (font === undefined && color === undefined && m === 1) return null;
    return onCurrent(s, (spread) => {
      let next = spread;
      for (const key of new Set(keys)) {
        if (/^t\d+$/.test(key)) {
          const index = Number(key.slice(1));
          if (!templateTextOf(s, spread, index)) continue;
          const edit: TextEdit = { ...next.textEdits[index] };
          if (font !== undefined) edit.font = font;
          if (color !== undefined) edit.color = color;
          if (m !== 1) edit.sizeScale = clamp((edit.sizeScale ?? 1) * m, 0.05, 8);
          const stored = storeEdit(next, index, edit);
          if (!stored) return null;
          next = stored;
        } else if (key.startsWith('a')) {
          const old = next.addedTexts.find((t) => t.id === key.slice(1));
          if (!old) continue;
          const text: AddedText = { ...old };
          if (font !== undefined) text.font = font;
          if (color !== undefined) text.color = color;
          if (m !== 1) text.sizeFrac = clamp(old.sizeFrac * m, 0.002, 1);
          // Runs keep their sizes in step with the size the text really got.
          const factor = old.sizeFrac > 0 ? text.sizeFrac / old.sizeFrac : 1;
          if (font !== undefined) delete text.runs;
          else if (old.runs) text.runs = restyleRuns(old.runs, { color, sizeMul: factor });
          const stored = replaceText(next, text);
          if (!stored) return null;
          next = stored;
        }
      }
      return next === spread ? null : next;
    });
  },

  removeAddedText(s: AlbumState, id: string): AlbumResult {
    return onCurrent(
      s,
      (spread) =>
        spread.addedTexts.some((t) => t.id === id)
          ? { ...spread, addedTexts: spread.addedTexts.filter((t) => t.id !== id) }
          : null,
      { selectedText: null },
    );
  },
};
