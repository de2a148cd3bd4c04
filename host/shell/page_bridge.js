// Installed by the desktop shell into the app's own page before any page code runs. It gives the
// page `window.__qmrHost` (commands, events, shell requests, raw bytes both ways, asset URLs), a
// `fetch` that works for the app's own URL schemes, native alert/confirm, and the system browser for
// external links. `__QMR_CONFIG__` and `__QMR_BYTES__` (the byte channel's address and secret) are
// prepended by the host, in a block of their own.
(function () {
  'use strict';
  if (location.protocol !== 'app:' || window.top !== window) return;

  const config = __QMR_CONFIG__;
  const channelReady = new Promise((resolve) => {
    const connect = () => new QWebChannel(qt.webChannelTransport, (channel) => resolve(channel.objects.qmrHost));
    if (window.qt && window.qt.webChannelTransport) connect();
    else document.addEventListener('DOMContentLoaded', connect, { once: true });
  });

  let nextId = 0;
  const pending = new Map();
  const listeners = new Map();

  // Raw bytes travel through the host's byte channel on 127.0.0.1, never as text: answers are read
  // as a stream straight into a buffer of their announced size (no second copy of a large answer
  // is ever gathered), and bytes for a command are sent ahead in one request.
  const byteChannel = __QMR_BYTES__;
  const nativeFetch = window.fetch.bind(window);

  // One ArrayBuffer may hold up to about 2 GB in this web view; WebAssembly memory holds up to 4 GiB
  // (hours of decoded audio).
  function byteBuffer(size) {
    try {
      return new Uint8Array(size);
    } catch (error) {
      if (!(error instanceof RangeError)) throw error;
    }
    const pages = Math.ceil(size / 65536);
    if (pages > 65536) throw new RangeError('the answer is larger than the page can hold (4 GiB)');
    return new Uint8Array(new WebAssembly.Memory({ initial: pages, maximum: pages }).buffer, 0, size);
  }

  async function readBytes(token, size) {
    if (!byteChannel) throw 'the host offers no byte channel';
    let response;
    try {
      response = await nativeFetch(byteChannel.url + '/bytes/' + token, {
        headers: { Authorization: 'Bearer ' + byteChannel.secret },
        cache: 'no-store',
      });
    } catch (error) {
      throw 'the host answer could not be read: ' + error;
    }
    if (!response.ok) throw 'the host answer could not be read (HTTP ' + response.status + ')';
    let target;
    try {
      target = byteBuffer(size);
    } catch (error) {
      void response.body.cancel();
      throw 'the host answer does not fit in the page: ' + error.message;
    }
    const reader = response.body.getReader();
    let offset = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (value.length > size - offset) {
        void reader.cancel();
        throw 'the host answer was longer than announced';
      }
      target.set(value, offset);
      offset += value.length;
    }
    if (offset !== size) throw 'the host answer was cut short';
    return target;
  }

  // Opens a stream that a command writes into while it works (the samples of a running decode):
  // resolves to the token to pass to the command and the reader of the bytes as they come. The
  // host sends the token first, on a line of its own. A stream the host cuts makes the reader
  // fail; cancelling the reader tells the host that nobody reads any more.
  const STREAM_TOKEN_LINE = 33;
  async function openStream() {
    if (!byteChannel) throw 'the host offers no byte channel';
    let response;
    try {
      response = await nativeFetch(byteChannel.url + '/stream', {
        headers: { Authorization: 'Bearer ' + byteChannel.secret },
        cache: 'no-store',
      });
    } catch (error) {
      throw 'the host stream could not be opened: ' + error;
    }
    if (!response.ok) {
      void response.body.cancel();
      throw 'the host stream could not be opened (HTTP ' + response.status + ')';
    }
    const reader = response.body.getReader();
    let line = '';
    while (line.length < STREAM_TOKEN_LINE) {
      const { done, value } = await reader.read();
      // Nothing else comes before the command starts, and that needs the token.
      if (done || line.length + value.length > STREAM_TOKEN_LINE) {
        void reader.cancel();
        throw 'the host stream did not start with its token';
      }
      line += String.fromCharCode(...value);
    }
    if (!line.endsWith('\n')) {
      void reader.cancel();
      throw 'the host stream did not start with its token';
    }
    return { token: line.slice(0, -1), reader, byteBuffer };
  }

  // Sends bytes ahead of the command that uses them; resolves to the token the command names.
  function sendBytes(bytes) {
    if (!byteChannel) return Promise.reject('the host offers no byte channel');
    if (!(bytes instanceof Uint8Array)) return Promise.reject('bytes to send must be a Uint8Array');
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open('POST', byteChannel.url + '/upload');
      xhr.setRequestHeader('Authorization', 'Bearer ' + byteChannel.secret);
      xhr.onload = () => {
        if (xhr.status === 200) resolve(xhr.responseText);
        else reject('the host refused the bytes (HTTP ' + xhr.status + ': ' + xhr.responseText + ')');
      };
      xhr.onerror = () => reject('the bytes could not be sent to the host');
      // A Blob body leaves the page at once; a typed array is copied on the page's thread first,
      // which held typing up for tens of milliseconds on a recovery copy.
      xhr.send(new Blob([bytes]));
    });
  }

  channelReady.then((host) => {
    host.answered.connect((id, ok, json, bytesToken) => {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (bytesToken) {
        readBytes(bytesToken, JSON.parse(json)).then(call.resolve, call.reject);
        return;
      }
      const value = JSON.parse(json);
      if (ok) call.resolve(value);
      else call.reject(value);
    });
    host.hostEvent.connect((name, payloadJson) => {
      const handlers = listeners.get(name);
      if (!handlers || handlers.size === 0) return;
      const payload = JSON.parse(payloadJson);
      for (const handler of [...handlers]) {
        try {
          handler({ event: name, payload });
        } catch (error) {
          console.error(error);
        }
      }
    });
  });

  function call(method, name, args) {
    // Arguments the page cannot encode (a cycle, a BigInt, nesting too deep) fail the call here:
    // once an id is pending, only the host's answer would settle it, and the host never hears of it.
    let encoded;
    try {
      encoded = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    const id = String(++nextId);
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      channelReady.then((host) => host[method](id, String(name), encoded === undefined ? '{}' : encoded));
    });
  }

  function assetUrl(path) {
    const encoded = path.split('/').map(encodeURIComponent).join('/');
    return 'asset://localhost' + (encoded.startsWith('/') ? '' : '/') + encoded;
  }

  window.__qmrHost = Object.freeze({
    config,
    invoke: (name, args) => call('invoke', name, args),
    shell: (name, args) => call('shell', name, args),
    sendBytes: byteChannel ? sendBytes : undefined,
    openStream: byteChannel ? openStream : undefined,
    listen(name, handler) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = (event) => handler(event);
      listeners.get(name).add(entry);
      return Promise.resolve(() => listeners.get(name).delete(entry));
    },
    assetUrl,
  });

  // alert returns at once; confirm answers with a promise of the user's choice.
  window.alert = (message) => {
    void call('shell', 'message', { message: String(message === undefined ? '' : message) });
  };
  window.confirm = (message) => call('shell', 'confirm', { message: String(message === undefined ? '' : message) });

  // The web view of this Qt version cannot fetch from custom schemes; XHR can.
  const localSchemes = new Set(['app:', 'asset:']);
  window.fetch = function (input, init) {
    const request = input instanceof Request ? input : null;
    const url = new URL(request ? request.url : String(input), location.href);
    const method = ((init && init.method) || (request && request.method) || 'GET').toUpperCase();
    if (!localSchemes.has(url.protocol) || (method !== 'GET' && method !== 'HEAD')) return nativeFetch(input, init);
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open(method, url.href);
      xhr.responseType = 'arraybuffer';
      const signal = (init && init.signal) || (request && request.signal);
      if (signal) {
        if (signal.aborted) return reject(new DOMException('The operation was aborted.', 'AbortError'));
        signal.addEventListener('abort', () => xhr.abort(), { once: true });
      }
      xhr.onload = () => {
        const type = xhr.getResponseHeader('Content-Type');
        const response = new Response(method === 'HEAD' ? null : xhr.response, {
          status: xhr.status || 200,
          headers: type ? { 'Content-Type': type } : {},
        });
        Object.defineProperty(response, 'url', { value: url.href });
        resolve(response);
      };
      xhr.onerror = () => reject(new TypeError('Failed to fetch'));
      xhr.onabort = () => reject(new DOMException('The operation was aborted.', 'AbortError'));
      xhr.send();
    });
  };

  // External links open in the system browser: a primary click without Meta or Alt, not handled by
  // the page, on a link that targets "_blank" (or with Ctrl or Shift held), for http, https, mailto, tel.
  const externalSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
    if (!link) return;
    const base = document.querySelector('base[target]');
    const target = link.target || (base ? base.target : '');
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    const url = new URL(link.href, location.href);
    if (!externalSchemes.has(url.protocol)) return;
    event.preventDefault();
    void call('shell', 'open', { target: url.href });
  });
})();
