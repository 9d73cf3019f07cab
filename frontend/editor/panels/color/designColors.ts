// The colours a design already uses, in the order the picker offers them.

import type { AlbumDocument } from '../../../album/albumState';
import type { Template } from '../../../templates/model';

type DesignState = Pick<AlbumDocument, 'spreads' | 'currentIndex' | 'bgColor' | 'settings'>;

export function usedDesignColors(state: DesignState, templateOf: (id: string) => Template | undefined): string[] {
  const spread = state.spreads[state.currentIndex];
  const colours: (string | null | undefined)[] = [];
  if (spread) {
    const texts = templateOf(spread.templateId)?.texts ?? [];
    texts.forEach((text, i) => colours.push(spread.textEdits?.[i]?.color || text.color));
    for (const text of spread.addedTexts ?? []) colours.push(text.color);
    for (const typo of spread.typos ?? []) colours.push(typo.color);
    colours.push(spread.bg?.color);
  }
  colours.push(state.bgColor, state.settings?.borderColor);
  return colours.filter((c): c is string => !!c);
}
