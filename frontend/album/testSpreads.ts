// The smallest valid spread, for tests that build albums by hand.
import type { Spread } from './model';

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
