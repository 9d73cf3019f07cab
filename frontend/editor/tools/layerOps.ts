// Operations the layers panel, the canvas's keys and menus and the pages strip
// share: a new text, and deleting spreads after asking when they hold content.
import { ADDED_TEXT_DEFAULTS } from '../../album/model';
import { pagesOf } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { getTemplate } from '../../album/catalog';
import { translate } from '../../shared/translate';
import { EDIT_TEXT_EVENT } from '../../shared/events';

// Where a new text goes: a 0.4 wide box centred on the right page of a
// two-page spread (0.8 wide and centred otherwise), each further new text
// stacked 0.05 lower, no lower than 0.9.
/** @internal Read by tests. */
export function newTextPlace(
  pages: number,
  added: readonly { x: number; y: number }[],
): { x: number; y: number; w: number } {
  const [x, w] = pages === 2 ? [0.55, 0.4] : [0.1, 0.8];
  const stacked = added.filter((t) => Math.abs(t.x - x) <= 0.01 && t.y >= 0.449).length;
  return { x, y: Math.min(0.9, 0.45 + stacked * 0.05), w };
}

// Adds a new text to the current spread and opens its inline editor on the next frame.
export function addNewText(): void {
  const s = useAlbum.getState();
  const spread = s.spreads[s.currentIndex];
  if (!spread || !s.size) return;
  const place = newTextPlace(pagesOf(spread, getTemplate(spread.templateId)?.ratioWH, s.size), spread.addedTexts);
  s.addText({
    ...ADDED_TEXT_DEFAULTS,
    content: translate('New text'),
    font: '',
    sizeFrac: 0.035,
    boxW: place.w,
    x: place.x,
    y: place.y,
  });
  const t = useAlbum.getState().selectedText;
  if (t?.kind !== 'added') return;
  requestAnimationFrame(() => window.dispatchEvent(new CustomEvent(EDIT_TEXT_EVENT, { detail: t.id })));
}
