// Font families and styles as the canvas, the text nodes and the measurer are
// given them: one CSS string each, with the fallbacks that draw a family that
// is not loaded.

// A family that is not loaded measures and draws as the first of these that is.
const FALLBACK_FONTS = '"EB Garamond", Georgia, serif';

// A family name as one CSS string: a quote or backslash in a name would
// otherwise make the whole font shorthand invalid, and a canvas silently keeps
// its previous font when given an invalid one.
export function quoteFamily(family: string): string {
  return `"${family.replace(/["\\]/g, (c) => `\\${c}`)}"`;
}

export function fontStack(font: string | undefined): string {
  return font ? `${quoteFamily(font)}, ${FALLBACK_FONTS}` : FALLBACK_FONTS;
}

export function fontStyleOf(bold?: boolean, italic?: boolean): string | undefined {
  if (bold && italic) return 'italic bold';
  if (bold) return 'bold';
  if (italic) return 'italic';
  return undefined;
}

// The CSS font shorthand for measuring a family at a size in pixels.
export function cssFont(font: string | undefined, size: number, style?: string): string {
  return `${style ? `${style} ` : ''}${size}px ${fontStack(font)}`;
}
