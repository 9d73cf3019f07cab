import { invoke } from './core';

// Folders of this machine, and joining paths the way the program does ("/" only).
export const path = {
  appLocalDataDir: () => invoke<string>('plugin:path|resolve_directory', { directory: 'appLocalData' }),
  documentDir: () => invoke<string>('plugin:path|resolve_directory', { directory: 'document' }),
  homeDir: () => invoke<string>('plugin:path|resolve_directory', { directory: 'home' }),
  join: async (...parts: string[]) => joinPath(...parts),
};

export function joinPath(...parts: string[]): string {
  const kept = parts.filter((p) => p !== '');
  if (kept.length === 0) return '';
  const joined = kept
    .map((p, i) => (i === 0 ? p.replace(/\/+$/, '') || '/' : p.replace(/^\/+|\/+$/g, '')))
    .filter((p, i) => i === 0 || p !== '')
    .join('/');
  return joined.replace(/^\/\//, '/');
}

// The address under which the page may load a local file (images, fonts, PSD files).
export function convertFileSrc(filePath: string): string {
  const segments = filePath.split('/').filter((s, i) => i > 0 || s !== '');
  return 'asset://localhost/' + segments.map(encodeURIComponent).join('/');
}
