import { invoke } from './core';

// Hands addresses and files to the desktop.
export const opener = {
  openUrl: (url: string) => invoke<void>('plugin:opener|open_url', { url }),
  revealItemInDir: (path: string) => invoke<void>('plugin:opener|reveal_item_in_dir', { path }),
};
