export { invoke, listen, markReady, pageRestarts, upload, exportImageUrl, Channel } from './core';
export { dialog } from './dialog';
export { opener } from './opener';
export { path, joinPath, convertFileSrc } from './path';
export { getCurrentWindow, type AppWindow, type ResizeDirection } from './window';
