import { invoke } from './core';

/** @internal Read by tests. */
export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

export interface SaveOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

/** @internal Read by tests. */
export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
}

export interface AskOptions extends MessageOptions {
  okLabel?: string;
  cancelLabel?: string;
}

// Native file and folder pickers and message boxes.
export const dialog = {
  open: (options: OpenOptions = {}) => invoke<string | string[] | null>('plugin:dialog|open', { ...options }),
  save: (options: SaveOptions = {}) => invoke<string | null>('plugin:dialog|save', { ...options }),
  message: (text: string, options: MessageOptions = {}) =>
    invoke<void>('plugin:dialog|message', { message: text, ...options }),
  ask: (text: string, options: AskOptions = {}) =>
    invoke<boolean>('plugin:dialog|ask', { message: text, buttons: 'yesno', ...options }),
  confirm: (text: string, options: AskOptions = {}) =>
    invoke<boolean>('plugin:dialog|ask', { message: text, buttons: 'okcancel', ...options }),
};
