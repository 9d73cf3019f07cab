// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import type { Spread } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { DEFAULT_SETTINGS } from '../../album/model';
import { setAlbumNotifier } from '../../album/notices';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testAddedText, testSpread } from '../../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { translate } from '../../shared/translate';
import { useLibrary } from '../../library/libraryStore';
import { testLayout } from '../../library/testLayouts';
import { forgetLibraryTemplate } from '../../templates/registry';
import { printTemplates } from '../../templates/catalogue';
import {
  applyAlbumTemplateFile,
  applyPageTemplateFile,
  setNewFromTemplate,
  TEMPLATE_LEFT_OVER_NOTICE,
} from './templateFiles';

const withSlots = (n: number) => printTemplates().find((t) => t.size === '30x30' && t.slotCount === n)!.id;
const two = withSlots(2);
const three = withSlots(3);
const photo = (id: string): ImageMeta => ({
  id,
  path: `/p/${id}.jpg`,
  name: id,
  width: 3,
  height: 2,
  ratio: 1.5,
  capturedAt: '',
  thumb: '',
  isBw: false,
});

let host: MemoryHost;
let notices: string[];
const fileText = (kind: string, spreads: unknown[], over: Record<string, unknown> = {}) =>
  JSON.stringify({ version: 2, kind, name: 'T', size: '30x30', bgColor: '#aa0000', settings: {}, spreads, ...over });
const answerFile = (text: string) => host.handle('read_design_file', () => text);
const spreads = () => useAlbum.getState().spreads;
const alerts = () => host.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message);

beforeEach(() => {
  host = installMemoryHost();
  notices = [];
  setAlbumNotifier((text) => notices.push(text));
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    images: ['p1', 'p2', 'p3', 'p4', 'p5'].map(photo),
    photoMeta: { p5: { rejected: true } },
    spreads: [
      testSpread('a', { templateId: three, imageIds: ['p1', 'p2', 'p3'] }),
      testSpread('b', { templateId: two, imageIds: ['p4', ''] }),
    ],
    currentIndex: 0,
  });
});

describe('a page template applied to the current page', () => {
  it("pours the page's own photos into the template's slots and keeps the rest in the tray", async () => {
    answerFile(fileText('page-template', [testSpread('t', { templateId: two, addedTexts: [testAddedText('x')] })]));
    expect(await applyPageTemplateFile('/lib/T.kqmau')).toBe(true);
    const [page, other] = spreads();
    expect([page.id, page.templateId, page.imageIds]).toEqual(['a', two, ['p1', 'p2']]);
    expect(page.addedTexts.map((t) => t.id)).toEqual(['x']);
    expect(other.imageIds).toEqual(['p4', '']);
    expect(useAlbum.getState().images.map((i) => i.id)).toContain('p3');
    expect(notices).toEqual([translate(TEMPLATE_LEFT_OVER_NOTICE, { n: 1 })]);
  });

  it("keeps an element's file only inside the template's folder or the libraries", async () => {
    localStorage.setItem('folioforge2.userLibrary', '/home/u/Mine');
    const element = (id: string, srcPath: string) => ({ id, elementId: '', x: 0.5, y: 0.5, w: 0.1, srcPath });
    const elements = [
      element('beside', '/lib/T.assets/star.png'),
      element('mine', '/home/u/Mine/element/.layers/x/3.png'),
      element('elsewhere', '/home/u/Pictures/secret.png'),
      element('climbing', '/lib/../home/u/Pictures/secret.png'),
    ];
    answerFile(fileText('page-template', [testSpread('t', { templateId: two, elements } as never)]));
    try {
      expect(await applyPageTemplateFile('/lib/T.kqmau')).toBe(true);
    } finally {
      localStorage.clear();
    }
    const kept = Object.fromEntries((spreads()[0].elements ?? []).map((e) => [e.id, e.srcPath]));
    expect(kept).toEqual({
      beside: '/lib/T.assets/star.png',
      mine: '/home/u/Mine/element/.layers/x/3.png',
      elsewhere: undefined,
      climbing: undefined,
    });
  });

  it('re-fits a design made for another page shape, and leaves one of the same shape alone', async () => {
    const text = (size: string) =>
      fileText('page-template', [testSpread('t', { templateId: two, addedTexts: [testAddedText('x', { x: 0.1 })] })], {
        size,
      });
    answerFile(text('30x30'));
    await applyPageTemplateFile('/lib/T.kqmau');
    expect(spreads()[0].addedTexts[0].x).toBe(0.1);
    answerFile(text('25x35'));
    await applyPageTemplateFile('/lib/T.kqmau');
    expect(spreads()[0].addedTexts[0].x).not.toBeCloseTo(0.1, 3);
  });

  it('re-fits a design on a library layout not loaded yet as that layout, not as a plain page', async () => {
    // A layout drawn at 3:2 on the two-page 30x30 spread sits in a band; 25x35 pages take it almost whole.
    const id = 'cuoi-30x30/ba-hai';
    useLibrary.getState().setLayouts([testLayout(id)]);
    host.handle('read_layout_json', () =>
      JSON.stringify({ photoSlots: [{ x: 0.1, y: 0.1, w: 0.8, h: 0.8 }], canvas: { ratioWH: 1.5 } }),
    );
    forgetLibraryTemplate(id);
    try {
      answerFile(
        fileText('page-template', [testSpread('t', { templateId: id, addedTexts: [testAddedText('x', { x: 0.2 })] })], {
          size: '30x30',
        }),
      );
      useAlbum.setState({ size: '25x35' });
      expect(await applyPageTemplateFile('/lib/T.kqmau')).toBe(true);
      // The band's left edge (x 0.125 of 1.5:2) becomes the page's edge: 0.2 maps to 0.1.
      expect(spreads()[0].addedTexts[0].x).toBeCloseTo((0.2 - 0.125) / 0.75, 3);
    } finally {
      forgetLibraryTemplate(id);
      useLibrary.getState().setLayouts([]);
    }
  });

  it('mends a hand-edited template before it reaches the page', async () => {
    answerFile(
      fileText('page-template', [
        'junk',
        { id: 9, templateId: two, margin: 'wide', imageIds: 'p9', transforms: 3, addedTexts: [{ id: 'x', x: 'l' }] },
      ]),
    );
    expect(await applyPageTemplateFile('/lib/T.kqmau')).toBe(true);
    const page = spreads()[0];
    expect([page.id, page.templateId, page.margin, page.imageIds]).toEqual(['a', two, 0, ['p1', 'p2']]);
    expect(page.addedTexts[0]).toMatchObject({ id: 'x', x: 0.5 });
  });

  it.each([
    [
      'a damaged file',
      () => Promise.reject(new Error('File mẫu bị hỏng hoặc đã bị sửa ngoài phần mềm')),
      `${translate("Couldn't read the album template:")} File mẫu bị hỏng hoặc đã bị sửa ngoài phần mềm`,
    ],
    [
      'an album template',
      () => fileText('album-template', [testSpread('t')]),
      translate('This file is not a page template.'),
    ],
    [
      'a template without pages',
      () => fileText('page-template', [1, 2]),
      translate('This file is not a page template.'),
    ],
  ])('refuses %s with a message box and changes nothing', async (_name, answer, message) => {
    host.handle('read_design_file', answer);
    const before = spreads();
    expect(await applyPageTemplateFile('/lib/T.kqmau')).toBe(false);
    expect(spreads()).toBe(before);
    expect(alerts()).toEqual([message]);
    expect(notices).toEqual([]);
  });

  it('needs an album first', async () => {
    useAlbum.setState({ spreads: [] });
    expect(await applyPageTemplateFile('/lib/T.kqmau')).toBe(false);
    expect(notices).toEqual([translate('Create an album first.')]);
    expect(host.calls.some((c) => c.cmd === 'read_design_file')).toBe(false);
  });
});

describe('an album template applied to the album', () => {
  const design: Spread[] = [testSpread('t1', { templateId: two }), testSpread('t2', { templateId: three })];

  it.each([
    ['a page template', fileText('page-template', [testSpread('t')]), 'This file is not a valid album template.'],
    ['a file that is not JSON', '{ not json', "Couldn't read the album template:"],
  ])('refuses %s with a message box', async (_name, text, message) => {
    answerFile(text);
    const before = spreads();
    expect(await applyAlbumTemplateFile('/lib/A.kqmau')).toBe(false);
    expect(spreads()).toBe(before);
    expect(alerts()).toEqual([expect.stringContaining(translate(message))]);
    expect(notices).toEqual([]);
  });

  it('changes nothing when the user says no', async () => {
    answerFile(fileText('album-template', design));
    host.dialogAnswers.push(false);
    const before = spreads();
    expect(await applyAlbumTemplateFile('/lib/A.kqmau')).toBe(false);
    expect(spreads()).toBe(before);
  });

  it("replaces every page, pouring the album's photos in page order and leaving rejected ones out", async () => {
    answerFile(fileText('album-template', design, { settings: DEFAULT_SETTINGS }));
    host.dialogAnswers.push(true);
    expect(await applyAlbumTemplateFile('/lib/A.kqmau')).toBe(true);
    const after = spreads();
    expect(after.map((s) => [s.templateId, s.imageIds])).toEqual([
      [two, ['p1', 'p2']],
      [three, ['p3', 'p4', '']],
    ]);
    expect(new Set(after.map((s) => s.id)).size).toBe(2);
    expect(after.some((s) => s.id === 't1' || s.id === 'a')).toBe(false);
    expect(useAlbum.getState().bgColor).toBe('#aa0000');
    expect(notices).toEqual([]);
  });

  it('makes a new album from the template when the album has no pages', async () => {
    answerFile(fileText('album-template', design));
    useAlbum.setState({ spreads: [] });
    const made: string[] = [];
    setNewFromTemplate(async (path) => {
      made.push(path);
      return true;
    });
    expect(await applyAlbumTemplateFile('/lib/A.kqmau')).toBe(true);
    expect(made).toEqual(['/lib/A.kqmau']);
    expect(host.calls.some((c) => c.cmd === 'plugin:dialog|ask')).toBe(false);
  });
});
