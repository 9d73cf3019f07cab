// The in-memory object clipboard of the editor: not part of the album, never undone.
export interface ClipboardData {
  kind: 'objects' | 'spread';
  [field: string]: unknown;
}

let clipboard: ClipboardData | null = null;

export const peekClipboard = (): ClipboardData | null => clipboard;

export function setClipboardData(data: ClipboardData | null): void {
  clipboard = data;
}
