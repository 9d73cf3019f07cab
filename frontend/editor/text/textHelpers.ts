// The commit of an inline text edit, and the inline editor's character selection.
import { create } from 'zustand';
import { useAlbum } from '../../album/store';

export interface InlineTextState {
  key: string;
  value: string;
  orig?: string;
  // A size multiplier stored with a template text whose shown size left its template's.
  keepScale?: number;
}

export function commitInlineText(state: InlineTextState): void {
  if (state.orig !== undefined && state.value === state.orig) return;
  const album = useAlbum.getState();
  const kind = state.key[0];
  const rest = state.key.slice(1);
  const blank = state.value.trim() === '';
  if (kind === 't') {
    const index = Number(rest);
    if (!Number.isInteger(index)) return;
    if (blank) album.deleteTplText(index);
    else album.editTplText(index, { content: state.value, ...(state.keepScale ? { sizeScale: state.keepScale } : {}) });
  } else if (kind === 'a') {
    if (blank) album.removeAddedText(rest);
    else album.updateAddedText(rest, { content: state.value });
  }
}

export interface TextSelection {
  key: string | null;
  start: number;
  end: number;
  set(key: string, a: number, b: number): void;
  clear(): void;
}

export const useTextSelection = create<TextSelection>()((set) => ({
  key: null,
  start: 0,
  end: 0,
  set: (key, a, b) => set({ key, start: Math.min(a, b), end: Math.max(a, b) }),
  clear: () => set({ key: null, start: 0, end: 0 }),
}));
