// Whether a font family can be drawn at all: registered with the document
// (loaded or on its way) or installed on the system. A family that is neither
// draws with the fallback list; the nodes report it so the user learns why.
import { useFonts, type FontsState } from '../../shared/fontStore';

// Whether a family can be judged yet: until the album's fonts are registered
// and loaded, a family still on its way would look missing. That holds for an
// album opened later too, whose fonts arrive after the start's.
/** @internal Read by tests. */
export const fontsSettled = (s: Pick<FontsState, 'measured' | 'measuring'>) => s.measured > 0 && s.measuring === 0;
export const useFontsSettled = () => useFonts(fontsSettled);

const PROBE = 'mmmmmmmmmmlli WQ@#ọữ';
const GENERIC = ['monospace', 'serif', 'sans-serif'];
const known = new Map<string, boolean>();

const registered = (family: string) => {
  const fonts = typeof document === 'undefined' ? undefined : document.fonts;
  if (!fonts) return false;
  for (const face of fonts) if (face.family.replace(/^["']|["']$/g, '') === family) return true;
  return false;
};

export function isFontAvailable(family: string): boolean {
  if (registered(family)) return true;
  const cached = known.get(family);
  if (cached !== undefined) return cached;
  const ctx = typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d');
  if (!ctx) return true;
  const width = (font: string) => {
    ctx.font = `72px ${font}`;
    return ctx.measureText(PROBE).width;
  };
  const quoted = `"${family.replace(/["\\]/g, (c) => `\\${c}`)}"`;
  // An unknown family falls back to the generic one behind it, so every width matches.
  const available = GENERIC.some((generic) => width(`${quoted}, ${generic}`) !== width(generic));
  known.set(family, available);
  return available;
}
