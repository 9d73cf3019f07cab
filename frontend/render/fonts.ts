// Whether the faces that measuring depends on are there, and the wait for them.
import { quoteFamily } from '../album/fontStack';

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
