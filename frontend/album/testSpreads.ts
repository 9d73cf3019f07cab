// The smallest valid spread, for tests that build albums by hand.
import type { Spread } from './model';
import { checkSpread } from './spreadCheck';

export const testSpread = (id: string, over: Partial<Spread> = {}): Spread => ({
  id,
  templateId: '',
  margin: 0,
  imageIds: [],
  transforms: {},
  textEdits: {},
  addedTexts: [],
  typos: [],
  ...over,
});

// Ids of the spreads that the check of spreads read from files would mend,
// taken as a project file holds them: no action may leave one behind.
export function spreadsTheCheckMends(spreads: readonly Spread[]): string[] {
  return spreads
    .filter((spread) => {
      const stored = JSON.parse(JSON.stringify(spread)) as unknown;
      return JSON.stringify(checkSpread(stored)) !== JSON.stringify(stored);
    })
    .map((s) => s.id);
}
