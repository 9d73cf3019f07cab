// The colour picker a double click on the spread's background opens. It
// belongs to one spread and closes when another is shown.
import { useEffect, useState } from 'react';
import { useAlbum } from '../../album/store';
import type { BackgroundSide } from '../rules/canvasGestures';

export interface BackgroundPickerAt {
  x: number;
  y: number;
  side: BackgroundSide;
  spreadId: string;
}

export function useBackgroundPicker(currentId: string | undefined) {
  const [picker, setPicker] = useState<BackgroundPickerAt | null>(null);
  // Leaving the layout mode (Escape, a click elsewhere) closes it too.
  useEffect(
    () =>
      useAlbum.subscribe((s, before) => {
        if (before.spreadSelected && !s.spreadSelected) setPicker(null);
      }),
    [],
  );
  return {
    shown: picker && picker.spreadId === currentId ? picker : null,
    open: setPicker,
    close: () => setPicker(null),
  };
}
