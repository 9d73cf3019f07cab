// The size a template text is set in: as wide as its box when its one line
// can be fitted (the plates do not already show it at a size of their own),
// else its own size, else its box height shared among its lines.
import type { TemplateText } from '../album/templateTypes';
import { normalizeNewlines } from '../album/textRuns';
import { fitFontSizeToWidth, isSingleLine } from '../album/measure';

// The font size in stage pixels of a template text, before its edit's size scale.
export function templateTextFontSize(
  text: TemplateText,
  font: string | undefined,
  stageW: number,
  stageH: number,
  caps?: boolean,
  tracking?: number,
  force?: boolean,
): number {
  const raw = text.content ?? '';
  const content = caps ? raw.toUpperCase() : raw;
  if (!force && !text.wrap && !tracking && content.trim() !== '' && isSingleLine(content)) {
    const fit = fitFontSizeToWidth(content, font, text.w * stageW);
    if (fit > 0) return fit;
  }
  if (typeof text.fontSizeFrac === 'number' && text.fontSizeFrac > 0) return text.fontSizeFrac * stageH;
  return ((text.h * stageH) / Math.max(1, normalizeNewlines(content).split('\n').length)) * 0.86;
}
