// The page's calls of the font commands. Neither catches: a command's failure
// text reaches the caller as the rejection.

import { invoke } from '../host';

/** One described font file of a folder scan. */
export interface ScannedFont {
  family: string;
  postscript: string;
  path: string;
  hasVietnamese: boolean;
}

/** One font file handed to the page, its bytes in `dataUri`. */
export interface LoadedFont {
  family: string;
  /** Absent for a store font, which is registered under its catalogue names. */
  postscript?: string;
  /** As `load_fonts` answers it, a data URI; a local file the page loaded itself keeps its asset URL here. */
  dataUri: string;
  hasVietnamese: boolean;
  file: string;
}

export const scanFontFolder = (path: string) => invoke<ScannedFont[]>('scan_font_folder', { path });
/** One font per path, in order; one unreadable file fails the whole call. */
export const loadFontFiles = (paths: readonly string[]) => invoke<LoadedFont[]>('load_fonts', { paths });
