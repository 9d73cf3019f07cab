// Records that the program's commands answer, field for field as they cross
// the bridge (absent values arrive as null).

export type { LayoutEntry } from '../templates/layoutCommands';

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
