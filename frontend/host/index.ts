export { invoke, listen, markReady, pageRestarts, upload, Channel, type HostEvent } from './core';
export { dialog, type OpenOptions, type SaveOptions, type FileFilter, type MessageKind } from './dialog';
export { opener } from './opener';
export { path, joinPath, convertFileSrc } from './path';
export { getCurrentWindow, type AppWindow, type ResizeDirection } from './window';
