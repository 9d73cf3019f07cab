// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { PERSISTED_FIELDS, type PersistedAlbum, type PersistedField } from './albumState';
import { isCountingChange } from './changes';
import { clearUndoHistory, installUndoHistory, undoAlbum } from './history';
import { useMissingItems } from './missingItems';
import { DEFAULT_SETTINGS } from './model';
import { albumContentJson } from './projectFile';
import { parseAlbumProject } from './projectFormat';
import { initialAlbumDocument, initialEditorState, useAlbum } from './store';
import { testSpread } from './testSpreads';

// A new value for every persisted field; a field added to the list needs a row
// here, and its row says whether going back to the old value is an undo step.
const changes: { [F in PersistedField]: { value: PersistedAlbum[F]; content: boolean } } = {
  size: { value: '25x35', content: true },
  bgColor: { value: '#102030', content: true },
  density: { value: 'day', content: true },
  // The spread in view is saved with the album, but moving to another is not an edit.
  currentIndex: { value: 1, content: false },
  spreads: { value: [testSpread('sp_a'), testSpread('sp_b'), testSpread('sp_c')], content: true },
  photoMeta: { value: { img_1: { rating: 4 } }, content: true },
  settings: { value: { ...DEFAULT_SETTINGS, gapPt: 2 }, content: true },
};

let stop: () => void;
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  useMissingItems.getState().clear();
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [testSpread('sp_a'), testSpread('sp_b')],
  });
  stop = installUndoHistory();
  clearUndoHistory();
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('the persisted fields', () => {
  it.each(PERSISTED_FIELDS.map((field) => [field, changes[field]] as const))(
    '%s is saved, read back, undone and autosaved as its row says',
    (field, { value, content }) => {
      const before = useAlbum.getState();
      const old = before[field];
      useAlbum.setState({ [field]: value });
      const after = useAlbum.getState();

      const text = albumContentJson();
      expect(JSON.parse(text)[field]).toEqual(value);
      expect(parseAlbumProject(text)[field]).toEqual(value);
      expect(isCountingChange(after, before)).toBe(content);
      expect(undoAlbum()).toBe(content);
      expect(useAlbum.getState()[field]).toEqual(content ? old : value);
    },
  );
});
