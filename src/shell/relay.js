// Injected into the top frame in the program's own script world, which no script of the page
// can reach and which alone is shown the message handler: frames, and the empty first
// document of a frame (where WebKit injects nothing), never see it. The page's bridge hands
// each call over as a DOM event, the one thing both worlds share ("<id> <JSON of the call>");
// this script adds the key the program gave it, and the answer goes back the same way
// ("<id> <1 or 0> <JSON of the value, or the failure's text>").
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kf;
  if (!handler || window !== window.top) return;
  const key = '@BRIDGE_KEY@';
  const texts = @CALL_TEXTS@;
  // The guarded postMessage, put in place by the script that ran before this one.
  const post = handler.postMessage.bind(handler);
  const answer = (id, ok, text) =>
    window.dispatchEvent(new CustomEvent('kf:answer', { detail: `${id} ${ok ? 1 : 0} ${text}` }));
  const failure = (error) => (error && error.message !== undefined ? String(error.message) : String(error));

  window.addEventListener('kf:call', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const space = text.indexOf(' ');
    const id = Number(text.slice(0, space));
    if (space < 1 || !Number.isSafeInteger(id)) return;
    event.preventDefault(); // tells the bridge that the call arrived
    let call;
    try {
      call = JSON.parse(text.slice(space + 1));
    } catch (e) {
      answer(id, false, texts.malformed);
      return;
    }
    if (call === null || typeof call !== 'object' || Array.isArray(call)) {
      answer(id, false, texts.malformed);
      return;
    }
    let sent;
    try {
      sent = post({ cmd: call.cmd, args: call.args === undefined ? {} : call.args, key });
    } catch (e) {
      sent = Promise.reject(e);
    }
    sent.then(
      (value) => answer(id, true, value === undefined ? 'null' : JSON.stringify(value)),
      (error) => answer(id, false, failure(error)),
    );
  });
})();
