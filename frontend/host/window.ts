import { invoke, listen } from './core';

export type ResizeDirection =
  'North' | 'South' | 'East' | 'West' | 'NorthEast' | 'NorthWest' | 'SouthEast' | 'SouthWest';

const op = (name: string, args: Record<string, unknown> = {}) => invoke<void>(`plugin:window|${name}`, args);

// The program's one window, as the page's title bar and close handling use it.
export function getCurrentWindow() {
  return {
    minimize: () => op('minimize'),
    maximize: () => op('maximize'),
    unmaximize: () => op('unmaximize'),
    toggleMaximize: () => op('toggle_maximize'),
    isMaximized: () => invoke<boolean>('plugin:window|is_maximized'),
    close: () => op('close'),
    destroy: () => op('destroy'),
    startDragging: () => op('start_dragging'),
    startResizeDragging: (direction: ResizeDirection) => op('start_resize_dragging', { direction }),
    // Disarms the close watchdog while the page asks the user before closing.
    keepOpen: () => op('keep_open'),
    onCloseRequested: (handler: () => void) => listen('window:close-requested', () => handler()),
    onFocusChanged: (handler: (focused: boolean) => void) => listen<boolean>('window:focus', (e) => handler(e.payload)),
  };
}

export type AppWindow = ReturnType<typeof getCurrentWindow>;
