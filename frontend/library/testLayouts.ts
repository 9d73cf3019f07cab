// A listed layout for tests: its category is the id up to its last "/", its name the rest.
import type { LayoutEntry } from '../shared/layoutCommands';

export const testLayout = (id: string, extra: Partial<LayoutEntry> = {}): LayoutEntry => ({
  id,
  category: id.slice(0, Math.max(0, id.lastIndexOf('/'))),
  name: id.slice(id.lastIndexOf('/') + 1),
  jsonPath: `/lib/${id}.json`,
  thumbPath: null,
  bgPath: null,
  fgPath: null,
  slotCount: 1,
  added: null,
  ratioWH: null,
  sourcePath: null,
  ...extra,
});
