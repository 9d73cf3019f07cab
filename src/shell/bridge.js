// Injected into the top frame of the page before its own scripts run.
// It is the page's only way to reach the program: commands, events, channels,
// and the native alert/confirm boxes and link handling the desktop expects.
// WebKit shows the message handler to every frame; only this script knows the
// key the program gave it, so calls from other frames are refused.
(() => {
  if (window.__kf) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kf;
  if (!handler) return;

  const listeners = new Map();
  const channels = new Map();
  let nextChannel = 1;

  const key = '@BRIDGE_KEY@';
  // Bound now, before any script of the page runs: a later change to the handler cannot see the key.
  const post = handler.postMessage.bind(handler);
  const invoke = (cmd, args) => post({ cmd: String(cmd), args: args === undefined ? {} : args, key });

  const bridge = {
    invoke,
    listen(event, fn) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(fn);
      return () => set.delete(fn);
    },
    channel(fn) {
      const id = nextChannel++;
      channels.set(id, fn);
      return id;
    },
    closeChannel(id) {
      channels.delete(id);
    },
    _emit(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const fn of [...set]) {
        try { fn(payload); } catch (e) { console.error(e); }
      }
    },
    _ch(id, message) {
      const fn = channels.get(id);
      if (fn) {
        try { fn(message); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__kf', { value: Object.freeze(bridge), configurable: false, writable: false });

  // alert shows a native box and returns at once; confirm answers later, as a promise.
  window.alert = (message) => {
    invoke('plugin:dialog|message', { message: message === undefined ? '' : String(message) }).catch(() => {});
  };
  window.confirm = (message) =>
    invoke('plugin:dialog|ask', { message: message === undefined ? '' : String(message), buttons: 'okcancel' });

  // Links meant for another window (target _blank, or Ctrl/Shift-click) open in
  // the system's browser, for web, mail and phone addresses only.
  const external = /^(https?|mailto|tel):/i;
  document.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.composedPath().find((n) => n instanceof HTMLAnchorElement || n instanceof SVGAElement);
    if (!link) return;
    const href = link instanceof SVGAElement ? link.href.baseVal : link.href;
    if (!href) return;
    const target = link instanceof SVGAElement ? link.target.baseVal : link.target;
    if (target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    if (!external.test(href)) return;
    e.preventDefault();
    invoke('plugin:opener|open_url', { url: href }).catch((err) => console.error(err));
  });
})();
