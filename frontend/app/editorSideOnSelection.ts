// The editor side opens by itself whenever something on the spread becomes
// selected: a slot, a text, a typo, an element, the spread or several at once.
import { useEffect } from 'react';
import type { EditorState } from '../album/albumState';
import { useAlbum } from '../album/store';
import { useFrame } from './frameStore';

type Selection = Pick<
  EditorState,
  'selectedSlot' | 'selectedText' | 'selectedTypo' | 'selectedElement' | 'multiSel' | 'spreadSelected'
>;

const SELECTION_FIELDS = [
  'selectedSlot',
  'selectedText',
  'selectedTypo',
  'selectedElement',
  'multiSel',
  'spreadSelected',
] as const satisfies readonly (keyof Selection)[];

const hasSelection = (s: Selection) =>
  s.selectedSlot !== null ||
  s.selectedText !== null ||
  s.selectedTypo !== null ||
  s.selectedElement !== null ||
  s.multiSel.length > 0 ||
  s.spreadSelected;

export function useEditorSideOnSelection(): void {
  useEffect(
    () =>
      useAlbum.subscribe((s, before) => {
        if (!hasSelection(s) || SELECTION_FIELDS.every((field) => s[field] === before[field])) return;
        if (useFrame.getState().propsMin) useFrame.getState().setPref('propsMin', false);
      }),
    [],
  );
}
