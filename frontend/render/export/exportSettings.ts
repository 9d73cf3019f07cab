// The export dialog's choices and how they move together: a lab preset sets
// dpi and bleed, changing either by hand makes the choice custom, and no bleed
// means no crop marks.
import { isSinglePageSize } from '../../templates';
import { EXPORT_PRESETS, type ExportPreset } from './exportChecks';
import type { ExportFormat } from './exportPipeline';

export const EXPORT_FOLDER_KEY = 'folioforge2.exportFolder';

export interface ExportChoices {
  format: ExportFormat;
  rangeMode: 'all' | 'range';
  rangeText: string;
  includeCover: boolean;
  dpi: number;
  quality: number;
  prefix: string;
  folder: string;
  preset: ExportPreset['id'];
  pageMode: 'spread' | 'page';
  bleedMm: number;
  cropMarks: boolean;
}

export function initialChoices(size: string | null, albumDpi: number, storedFolder: string): ExportChoices {
  const single = isSinglePageSize(size);
  return {
    format: 'both',
    rangeMode: 'all',
    rangeText: '',
    includeCover: true,
    dpi: single ? 96 : albumDpi,
    quality: 100,
    prefix: 'Spread_',
    folder: storedFolder,
    preset: single ? 'custom' : 'kalemo',
    pageMode: 'spread',
    bleedMm: single ? 0 : 3,
    cropMarks: false,
  };
}

export function choosePreset(c: ExportChoices, id: ExportPreset['id']): ExportChoices {
  const preset = EXPORT_PRESETS.find((p) => p.id === id);
  if (!preset) return c;
  return id === 'custom' ? { ...c, preset: id } : { ...c, preset: id, dpi: preset.dpi, bleedMm: preset.bleedMm };
}

export const changeDpi = (c: ExportChoices, dpi: number): ExportChoices => ({ ...c, dpi, preset: 'custom' });

export const changeBleed = (c: ExportChoices, bleedMm: number): ExportChoices => ({
  ...c,
  bleedMm,
  preset: 'custom',
  cropMarks: bleedMm === 0 ? false : c.cropMarks,
});
