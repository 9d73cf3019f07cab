// Injected into the top frame of the page before its own scripts run.
// It is the page's only way to reach the program: commands, events, channels,
// and the native alert/confirm boxes and link handling the desktop expects.
// The message handler lives in a script world of the program's own, which
// this page cannot see: a call goes there as a DOM event holding its JSON,
// and its answer comes back the same way.
(() => {
  if (window.__kf) return;

  const listeners = new Map();
  const channels = new Map();
  let nextChannel = 1;

  // Judged here as the program judges it, so a call too deep or too large is
  // refused before it is turned into text.
  const check = @MESSAGE_CHECK@;
  // The program's failure texts, in the product's language.
  const texts = @CALL_TEXTS@;
  // Taken now, before any script of the page runs.
  const dispatch = window.dispatchEvent.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const fetchOwn = window.fetch.bind(window);
  const encoder = new TextEncoder();
  // A call this large goes to the program as an upload on the page's scheme, which the
  // program reads off its window's thread, and a message that names it.
  const largeCallChars = 256 * 1024;
  const uploadCall = (text) => {
    const body = encoder.encode(text);
    return fetchOwn('/upload', {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream', 'X-Upload-Bytes': String(body.byteLength) },
      body,
    }).then((response) =>
      response.text().then((answer) => {
        if (!response.ok) throw new Error(texts.uploadFailed + ' (' + response.status + '): ' + answer);
        return answer;
      }),
    );
  };
  // A large answer is not in the reply, which only names it: it is read from the page's own
  // scheme, which the program streams without holding its window.
  const readLargeAnswer = (id) =>
    fetchOwn('/answer/' + encodeURIComponent(id)).then((response) => {
      if (!response.ok) throw new Error(texts.answerUnread + ' (' + response.status + ')');
      return response.text().then(parse);
    });
  const namesLargeAnswer = (value) =>
    value !== null &&
    typeof value === 'object' &&
    typeof value.__kfLargeAnswer === 'string' &&
    Object.keys(value).length === 1;
  const pending = new Map();
  let nextCall = 1;

  window.addEventListener('kf:answer', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const space = text.indexOf(' ');
    const id = Number(text.slice(0, space));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const body = text.slice(space + 3);
    if (text[space + 1] !== '1') {
      call.reject(new Error(body));
      return;
    }
    let value;
    try {
      value = parse(body);
    } catch (e) {
      call.reject(e);
      return;
    }
    if (namesLargeAnswer(value)) readLargeAnswer(value.__kfLargeAnswer).then(call.resolve, call.reject);
    else call.resolve(value);
  });

  const invoke = (cmd, args) => {
    const message = { cmd: String(cmd), args: args === undefined ? {} : args };
    const refusal = check(message, undefined);
    if (refusal !== null) return Promise.reject(new Error(refusal));
    let text;
    try {
      text = stringify(message);
    } catch (e) {
      return Promise.reject(e);
    }
    const send = (text) => {
      const id = nextCall++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        const call = new CustomEvent('kf:call', { detail: `${id} ${text}`, cancelable: true });
        if (dispatch(call)) {
          pending.delete(id);
          reject(new Error(texts.bridgeMissing));
        }
      });
    };
    if (text.length < largeCallChars) return send(text);
    return uploadCall(text).then((upload) => send(stringify({ cmd: message.cmd, args: { __kfUploadedCall: upload } })));
  };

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
