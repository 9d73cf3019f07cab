// The door to the library's typos for the document's actions. The library
// sits above the album on the ladder, so it hands its lookup in here once its
// stores are loaded; until then no typo is known.
import type { Typo } from './typoParts';
import { declareProviderHook } from '../shared/providers';

type TypoLookup = (id: string) => Typo | undefined;

let lookup: TypoLookup | null = null;

export function setTypoLookup(next: TypoLookup | null): void {
  lookup = next;
}
declareProviderHook('typoLookup', () => lookup !== null);

export const typoById = (id: string): Typo | undefined => (id ? lookup?.(id) : undefined);
