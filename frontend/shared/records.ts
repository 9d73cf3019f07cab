export interface DesignEntry {
  id: string;
  category: string;
  name: string;
  kind: string;
  path: string;
  thumbPath: string | null;
  modified: number;
  size: string | null;
}

export interface ElementEntry {
  id: string;
  category: string;
  name: string;
  ratioWH: number;
  path: string;
  isPsd: boolean;
  thumbPath: string | null;
}

export interface TypoEntry {
  id: string;
  category: string;
  rawId: string;
  ratioWH: number;
  texts: unknown;
  previewPath: string;
  decoPath: string | null;
  textPath: string | null;
  added: string | null;
  parts: boolean;
  base: boolean;
  elements: unknown;
  slots: unknown;
  partPaths: Record<string, string>;
  sourcePath: string | null;
}

// One entry of the recent-albums list as the shell receives it: [project path, display name].
export type RecentMenuEntry = [path: string, name: string];

// One copy job: [source, destination].
export type CopyPair = [source: string, destination: string];

// A photo record as the import builds it: id from the path, size after EXIF
// orientation, capture time "YYYY-MM-DD HH:MM:SS", a 320-pixel JPEG data URI.
export interface ImageMeta {
  id: string;
  path: string;
  name: string;
  width: number;
  height: number;
  ratio: number;
  capturedAt: string;
  thumb: string;
  isBw: boolean;
}

// The layers of a split PSD, as the extraction answers them.
/** @internal Read by tests. */
export interface OutLayer {
  name: string;
  groups: string[];
  x: number;
  y: number;
  w: number;
  h: number;
  ratioWH: number;
  opacity: number;
  blend?: string | null;
  png: string;
  isText?: boolean;
}

export interface OutPsd {
  w: number;
  h: number;
  layers: OutLayer[];
}

// One progress message of a pack sync, in the order the sync sends them.
export type PackSyncEvent =
  | { kind: 'started'; total: number; version: string }
  | { kind: 'file'; done: number; total: number; name: string }
  | { kind: 'done'; downloaded: number; removed: number; kept: number; version: string; pack_kind: string };
