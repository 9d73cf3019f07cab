// @vitest-environment jsdom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setAlbumNotifier } from '../../album/notices';
import { useProject } from '../../album/project';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { setDesignLibraryFolder } from '../../shared/designLibraryFolder';
import { translate } from '../../shared/translate';
import { useSaveTemplateDialog } from './designLibrary';
import { SaveTemplateDialog } from './SaveTemplateDialog';
import { testRoot } from '../../shared/testRoot';

vi.mock('../../render/spreadImage', () => ({
  renderSpreadImage: async () => ({ dataUrl: 'data:image/jpeg;base64,QUJD', w: 900, h: 450 }),
}));

const view = testRoot();
const q = <T extends Element>(sel: string) => view.container.querySelector<T>(sel);
const click = (sel: string) => act(async () => q<HTMLButtonElement>(sel)!.click());
let host: MemoryHost;
const written = () => host.calls.filter((c) => c.cmd === 'write_design_file').map((c) => c.args);

beforeEach(async () => {
  host = installMemoryHost();
  host.handle('write_design_file', (args) => `${args.dir}/${args.name}.kqmau`);
  host.handle('scan_design_library', () => []);
  setAlbumNotifier(() => {});
  localStorage.clear();
  useProject.setState({ name: 'Cưới Lan.ALBUM' });
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [
      testSpread('c', { isCover: true, pages: 2, imageIds: ['p0'] }),
      testSpread('s1'),
      testSpread('s2', { imageIds: ['p1'] }),
    ],
    currentIndex: 1,
  });
  useSaveTemplateDialog.setState({ isOpen: false });
  await view.render(<SaveTemplateDialog />);
});

const open = () => act(async () => useSaveTemplateDialog.getState().open());

describe('the save-template dialog', () => {
  it('shows nothing while closed, and opens with the project name, a chosen page and no folder', async () => {
    expect(q('[data-testid="save-template-dialog"]')).toBeNull();
    await open();
    expect(q<HTMLInputElement>('[data-testid="save-template-name"]')!.value).toBe('Cưới Lan');
    expect(document.activeElement).toBe(q('[data-testid="save-template-name"]'));
    const pressed = [0, 1, 2].map((i) => q(`[data-testid="cover-choice-${i}"]`)!.getAttribute('aria-pressed'));
    expect(pressed).toEqual(['false', 'false', 'true']);
    expect(q('[data-testid="cover-choice-0"]')!.textContent).toBe(translate('Cover'));
    expect(q('[data-testid="save-template-folder"]')!.textContent).toBe(
      translate("No library folder yet — you'll pick one when saving."),
    );
    expect(view.container.textContent).toContain(translate('Whole album · {n} spreads', { n: 3 }));
  });

  it('saves the album under "My album" when the name is empty, with the chosen cover, and closes', async () => {
    setDesignLibraryFolder('/lib');
    await open();
    const name = q<HTMLInputElement>('[data-testid="save-template-name"]')!;
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(name, '   ');
      name.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await click('[data-testid="cover-choice-0"]');
    await click('[data-testid="save-template-run"]');
    expect(written()).toHaveLength(1);
    expect(written()[0]).toMatchObject({ dir: '/lib', name: translate('My album'), kind: 'album', thumbB64: 'QUJD' });
    expect(useSaveTemplateDialog.getState().isOpen).toBe(false);
    expect(q('[data-testid="save-template-dialog"]')).toBeNull();
  });

  it('saves the chosen page as a page template', async () => {
    setDesignLibraryFolder('/lib');
    await open();
    await click('[data-testid="save-scope-page"]');
    expect(view.container.textContent).toContain(translate('Page to save — click a page'));
    await click('[data-testid="save-template-run"]');
    expect(written()[0].kind).toBe('page');
    const saved = JSON.parse(written()[0].json as string) as { kind: string; spreads: { id: string }[] };
    expect([saved.kind, saved.spreads.map((s) => s.id)]).toEqual(['page-template', ['s2']]);
  });

  it('stays open with the failure in its error line, and open without a word when no folder is picked', async () => {
    await open();
    host.dialogAnswers.push(null);
    await click('[data-testid="save-template-run"]');
    expect(written()).toEqual([]);
    expect(useSaveTemplateDialog.getState().isOpen).toBe(true);
    expect(q('[data-testid="save-template-error"]')).toBeNull();

    setDesignLibraryFolder('/lib');
    host.handle('write_design_file', () => Promise.reject(new Error('Lưu mẫu lỗi: Permission denied (os error 13)')));
    await click('[data-testid="save-template-run"]');
    expect(q('[data-testid="save-template-error"]')!.textContent).toBe('Lưu mẫu lỗi: Permission denied (os error 13)');
    expect(q<HTMLButtonElement>('[data-testid="save-template-run"]')!.disabled).toBe(false);
  });

  it('closes on a click outside it, and starts afresh when opened again', async () => {
    await open();
    await click('[data-testid="save-scope-page"]');
    await act(async () => {
      q('.modal-overlay')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    expect(q('[data-testid="save-template-dialog"]')).toBeNull();
    await open();
    expect(q('[data-testid="save-scope-album"]')!.className).toBe('active');
  });
});
