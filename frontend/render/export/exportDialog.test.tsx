// @vitest-environment jsdom
import { act } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { testRoot } from '../../shared/testRoot';
import { ExportDialog } from './ExportDialog';

const view = testRoot();
let host: MemoryHost;
const q = <T extends Element>(id: string) => view.container.querySelector<T>(`[data-testid="${id}"]`);
const title = () => q('export-title')?.textContent;

async function choose(id: string, value: string) {
  const select = q<HTMLSelectElement>(id)!;
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

async function type(id: string, text: string) {
  const input = q<HTMLInputElement>(id)!;
  await act(async () => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const selected = (id: string) => {
  const select = q<HTMLSelectElement>(id)!;
  return select.value;
};

beforeEach(() => {
  host = installMemoryHost();
  host.handle('plugin:path|resolve_directory', () => '/home/u/Documents');
  host.handle('release_export_cache', () => 0);
  const spreads = [
    testSpread('cover', { isCover: true }),
    ...Array.from({ length: 12 }, (_, i) => testSpread(`s${i}`)),
  ];
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30', spreads });
});

describe('the export dialog', () => {
  it('opens a print album with the lab preset, and a hand-set dpi or bleed makes it custom', async () => {
    await view.render(<ExportDialog onClose={() => {}} />);
    expect([selected('export-preset'), selected('export-dpi'), selected('export-bleed')]).toEqual([
      'kalemo',
      '300',
      '3',
    ]);
    // JPG + PDF: the cover's and twelve spreads' JPEGs, and the PDF.
    expect(title()).toMatch(/· 14 /);
    await choose('export-dpi', '600');
    expect([selected('export-preset'), selected('export-bleed')]).toEqual(['custom', '3']);
    await choose('export-bleed', '0');
    expect(q<HTMLSelectElement>('export-bleed')!.closest('.export-cols')!.querySelectorAll('select')[1]!.disabled).toBe(
      true,
    );
  });

  it('counts the chosen range, and a range that does not parse names the limits and disables the export', async () => {
    await view.render(<ExportDialog onClose={() => {}} />);
    await choose('export-range-mode', 'range');
    expect(q<HTMLButtonElement>('export-run')!.disabled).toBe(true);
    expect(q('export-range-error')).toBeNull();
    await type('export-range', '3,1');
    // The cover and two spreads as JPEGs, and the PDF.
    expect(title()).toMatch(/· 4 /);
    expect(q<HTMLButtonElement>('export-run')!.disabled).toBe(false);
    await type('export-range', '5-3');
    expect(q('export-range-error')!.textContent).toMatch(/\(1–12\)$/);
    expect(q<HTMLButtonElement>('export-run')!.disabled).toBe(true);
  });

  it('opens a pixel album without the page choice, at 96 dpi and without bleed', async () => {
    useAlbum.setState({ size: '1080x1350px', spreads: [testSpread('a')] });
    await view.render(<ExportDialog onClose={() => {}} />);
    expect(q('export-page-mode')).toBeNull();
    expect([selected('export-preset'), selected('export-dpi'), selected('export-bleed')]).toEqual([
      'custom',
      '96',
      '0',
    ]);
  });
});
