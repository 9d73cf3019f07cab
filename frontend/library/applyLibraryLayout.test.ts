import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearUndoHistory, installUndoHistory } from '../album/history';
import { setAlbumNotifier } from '../album/notices';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { testSpread } from '../album/testSpreads';
import type { LayoutEntry } from '../shared/layoutCommands';
import { translate } from '../shared/translate';
import { clearLibraryTemplates, registerLibraryTemplate, type Template } from '../templates';
import { applyLibraryLayout } from './applyLibraryLayout';
import { setKhoEnabled } from './khoClient';

// The loader's answer for the layout, settled by each test.
const loader = vi.hoisted(() => ({ settle: (_t: unknown) => {}, calls: 0 }));
vi.mock('./templateLoader', () => ({
  ensureLibraryTemplate: () => {
    loader.calls++;
    return new Promise((resolve) => (loader.settle = resolve));
  },
}));

const entry = (id: string): LayoutEntry => ({
  id,
  category: 'cuoi-30x30',
  name: 'Một ảnh',
  jsonPath: `/packs/${id}.json`,
  thumbPath: null,
  bgPath: null,
  fgPath: null,
  slotCount: 1,
  added: null,
  ratioWH: 2,
  sourcePath: null,
});
const template = (id: string): Template => ({
  id,
  name: 'Một ảnh',
  size: '30x30',
  ratioWH: 2,
  slots: [{ x: 0, y: 0, w: 1, h: 1, ratioWH: 2 }],
  texts: [],
  slotCount: 1,
  source: 'kalemo',
  kind: 'spread',
});
const notices: string[] = [];
const templateId = () => useAlbum.getState().spreads[0].templateId;
const settle = () => new Promise((r) => setTimeout(r, 0));
let stopHistory = () => {};

beforeEach(() => {
  notices.length = 0;
  loader.calls = 0;
  setAlbumNotifier((text) => notices.push(text));
  setKhoEnabled(true);
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30', spreads: [testSpread('a')] });
  clearUndoHistory();
  stopHistory = installUndoHistory();
});
afterEach(() => {
  stopHistory();
  setKhoEnabled(false);
  clearLibraryTemplates();
});

describe('applying a library layout from the panel', () => {
  it('needs an album', async () => {
    useAlbum.setState({ spreads: [] });
    expect(await applyLibraryLayout(entry('kalemo/l1'))).toBe(false);
    expect(notices).toEqual([translate('Create an album first.')]);
    expect(loader.calls).toBe(0);
  });

  it('applies a layout that is not registered yet only once it is complete', async () => {
    const applying = applyLibraryLayout(entry('kalemo/l1'));
    expect(templateId()).toBe('');
    loader.settle(registerLibraryTemplate(template('kalemo/l1')));
    expect(await applying).toBe(true);
    expect(templateId()).toBe('kalemo/l1');
  });

  it('shows a registered store layout at once and takes it back when it cannot be fetched', async () => {
    registerLibraryTemplate(template('kalemo/l1'));
    const applying = applyLibraryLayout(entry('kalemo/l1'));
    expect(templateId()).toBe('kalemo/l1');
    loader.settle(null);
    expect(await applying).toBe(false);
    expect(templateId()).toBe('');
  });

  it('leaves the early apply alone when the user changed the album meanwhile', async () => {
    registerLibraryTemplate(template('kalemo/l1'));
    const applying = applyLibraryLayout(entry('kalemo/l1'));
    await settle();
    useAlbum.getState().setBgColor('#000000');
    loader.settle(null);
    expect(await applying).toBe(false);
    expect([templateId(), useAlbum.getState().bgColor]).toEqual(['kalemo/l1', '#000000']);
  });
});
