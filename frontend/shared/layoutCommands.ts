// The page's calls of the layout commands. None of them catches: a command's
// failure text reaches the caller as the rejection.

import { invoke } from '../host';

/** One listed layout, field for field as the scan answers it. */
export interface LayoutEntry {
  id: string;
  category: string;
  name: string;
  jsonPath: string;
  thumbPath: string | null;
  bgPath: string | null;
  fgPath: string | null;
  slotCount: number;
  added: string | null;
  ratioWH: number | null;
  sourcePath: string | null;
}

export const scanLayoutLibrary = (root: string) => invoke<LayoutEntry[]>('scan_layout_library', { root });
export const readLayoutJson = (path: string) => invoke<string>('read_layout_json', { path });
/** A JPEG data URI, or null when the file is not there. */
export const readLayoutBgPath = (path: string) => invoke<string | null>('read_layout_bg_path', { path });
/** A PNG data URI, or null when the file is not there. */
export const readLayoutFgPath = (path: string) => invoke<string | null>('read_layout_fg_path', { path });
/** The file `name` beside the layout file as a PNG data URI, or null. */
export const readLayoutSibling = (path: string, name: string) =>
  invoke<string | null>('read_layout_sibling', { path, name });
/** "<name>.bg.jpg" of the folder as a JPEG data URI, or null. */
export const readLayoutBg = (folder: string, name: string) => invoke<string | null>('read_layout_bg', { folder, name });
/** Answers how many files were removed; 0 means nothing was deleted. */
export const deletePackItem = (path: string) => invoke<number>('delete_pack_item', { path });
