// Font families as the canvas and the text nodes are given them, and the
// wait for the faces that measuring depends on.

// A family that is not loaded measures and draws as the first of these that is.
export const FALLBACK_FONTS = '"EB Garamond", Georgia, serif';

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

// Whether the document has the family ready at that size; a document without
// a font set (or a font text it refuses) counts as ready, since measuring then
// cannot do better by waiting.
export function fontIsLoaded(font: string, size: number): boolean {
  const fonts = typeof document === 'undefined' ? undefined : document.fonts;
  if (!fonts) return true;
  try {
    return fonts.check(`${size}px ${quoteFamily(font)}`);
  } catch {
    return true;
  }
}

// Resolves once every named family (registered by @font-face or FontFace) has
// been fetched and the document's fonts have settled, so the first measurement
// already uses them: WebKitGTK otherwise measures with a fallback until the face
// arrives. A family that fails to load leaves the fallbacks in charge.
export async function loadFontsForMeasuring(families: readonly string[]): Promise<void> {
  const fonts = typeof document === 'undefined' ? undefined : document.fonts;
  if (!fonts) return;
  const styles = ['', 'bold ', 'italic ', 'italic bold '];
  await Promise.all(
    families.flatMap((family) =>
      styles.map((style) => fonts.load(`${style}16px ${quoteFamily(family)}`).catch(() => [])),
    ),
  );
  await fonts.ready;
}
