// The door to the library's typos for the document's actions. The library
// sits above the album on the ladder, so it hands its lookup in here once its
// stores are loaded; until then no typo is known.
import type { Typo } from './typoParts';

type TypoLookup = (id: string) => Typo | undefined;

let lookup: TypoLookup = () => undefined;

export function setTypoLookup(next: TypoLookup | null): void {
  lookup = next ?? (() => undefined);
}

export const typoById = (id: string): Typo | undefined => (id ? lookup(id) : undefined);
