// Headless Chromium driven through its DevTools protocol over a pipe, with
// plain Node and no package: commands as JSON ended by a NUL byte written to
// the browser's fd 3, answers and events read from its fd 4. Every wait has
// a limit, so a test that goes wrong fails instead of hanging.
'use strict';

const fs = require('fs');
const { spawn } = require('child_process');

const commandLimit = 10000;

function timedOut(what, ms) {
  return new Error(`${what}: no answer within ${ms} ms`);
}

class Connection {
  constructor(child) {
    this.child = child;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Map();  // "sessionId method" -> Set of functions
    this.buffer = '';
    this.stderr = '';
    child.stdio[4].setEncoding('utf8');
    child.stdio[4].on('data', (chunk) => this.received(chunk));
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => { this.stderr = (this.stderr + text).slice(-4000); });
    child.once('exit', (code, signal) => this.failAll(`Chromium ended (${signal || code})`));
    child.once('error', (error) => this.failAll(`Chromium did not start: ${error.message}`));
    // A write after the browser has gone: its commands fail above.
    child.stdio[3].on('error', () => {});
  }

  failAll(why) {
    const error = new Error([why, ...this.stderr.trim().split('\n').slice(-5)].filter(Boolean).join('\n'));
    for (const entry of this.pending.values()) entry.fail(error);
    this.pending.clear();
  }

  received(chunk) {
    const messages = (this.buffer + chunk).split('\0');
    this.buffer = messages.pop();
    for (const text of messages) {
      const message = JSON.parse(text);
      if (message.id === undefined) {
        for (const listener of this.listeners.get(`${message.sessionId || ''} ${message.method}`) || []) {
          listener(message.params);
        }
        continue;
      }
      const entry = this.pending.get(message.id);
      if (!entry) continue;
      this.pending.delete(message.id);
      if (message.error) entry.fail(new Error(`${entry.method}: ${message.error.message}`));
      else entry.answer(message.result);
    }
  }

  // `answered`, when given, runs as the answer is read, before any later message.
  send(method, params = {}, { sessionId, limit = commandLimit, answered } = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(timedOut(method, limit));
      }, limit);
      const settle = (fn) => (value) => { clearTimeout(timer); fn(value); };
      this.pending.set(id, {
        method,
        answer: settle((result) => { answered?.(result); resolve(result); }),
        fail: settle(reject),
      });
      const message = { id, method, params };
      if (sessionId) message.sessionId = sessionId;
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // Calls `listener` with each event `method` (of the session); gives the way to stop.
  on(method, sessionId, listener) {
    const key = `${sessionId || ''} ${method}`;
    if (!this.listeners.has(key)) this.listeners.set(key, new Set());
    this.listeners.get(key).add(listener);
    return () => this.listeners.get(key).delete(listener);
  }

  // The first event `method` that `accept` takes, within `limit` ms.
  waitFor(method, { sessionId, limit = commandLimit, accept = () => true } = {}) {
    return new Promise((resolve, reject) => {
      const off = this.on(method, sessionId, (params) => {
        if (!accept(params)) return;
        off();
        clearTimeout(timer);
        resolve(params);
      });
      const timer = setTimeout(() => { off(); reject(timedOut(method, limit)); }, limit);
    });
  }
}

// The keys by their names, as a US keyboard sends them: the Windows key code,
// the text typed (if any) and the physical key's code.
const namedKeys = {
  Enter: [13, '\r'], Tab: [9], Backspace: [8], Escape: [27], Pause: [19], Insert: [45], Delete: [46],
  Home: [36], End: [35], ArrowLeft: [37], ArrowUp: [38], ArrowRight: [39], ArrowDown: [40],
  Control: [17, '', 'ControlLeft'], Shift: [16, '', 'ShiftLeft'], Alt: [18, '', 'AltLeft'],
};
const modifierBits = { Alt: 1, Control: 2, Meta: 4, Shift: 8 };

// Each character a US keyboard types, unshifted then shifted, on its key.
const characterKeys = new Map();
function addKey(code, keyCode, plain, shifted) {
  characterKeys.set(plain, { code, keyCode, key: plain, shift: false });
  characterKeys.set(shifted, { code, keyCode, key: shifted, shift: true });
}
for (let i = 0; i < 26; i++) {
  const letter = String.fromCharCode(97 + i);
  addKey('Key' + letter.toUpperCase(), 65 + i, letter, letter.toUpperCase());
}
[...')!@#$%^&*('].forEach((shifted, d) => addKey('Digit' + d, 48 + d, String(d), shifted));
for (const [code, keyCode, pair] of [['Minus', 189, '-_'], ['Equal', 187, '=+'],
  ['BracketLeft', 219, '[{'], ['BracketRight', 221, ']}'], ['Backslash', 220, '\\|'], ['Semicolon', 186, ';:'],
  ['Quote', 222, '\'"'], ['Backquote', 192, '`~'], ['Comma', 188, ',<'], ['Period', 190, '.>'], ['Slash', 191, '/?']]) {
  addKey(code, keyCode, pair[0], pair[1]);
}
characterKeys.set(' ', { code: 'Space', keyCode: 32, key: ' ', shift: false });

// A key by its name ("Enter"), its code ("KeyC") or the character it types.
function describeKey(name) {
  if (namedKeys[name]) {
    const [keyCode, text = '', code = name] = namedKeys[name];
    return { key: name, code, keyCode, text, shift: false };
  }
  const byCode = /^(Key[A-Z]|Digit[0-9])$/.test(name) ? name.slice(-1).toLowerCase() : name;
  const found = characterKeys.get(byCode);
  if (found) return { ...found, text: found.key };
  if ([...name].length === 1) return { key: name, code: '', keyCode: 0, text: name, shift: false };
  throw new Error('no such key: ' + name);
}

class Page {
  constructor(connection, targetId, sessionId) {
    this.connection = connection;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.modifiers = 0;
    this.keyboard = {
      down: (name) => this.keyDown(name),
      up: (name) => this.keyUp(name),
      press: async (name) => { await this.keyDown(name); await this.keyUp(name); },
      type: async (text) => { for (const ch of text) await this.keyboard.press(ch); },
    };
  }

  send(method, params, options = {}) {
    return this.connection.send(method, params, { ...options, sessionId: this.sessionId });
  }

  // The window's size in CSS pixels; a deviceScaleFactor of 2 is a zoom of
  // 200 % (the window as wide in device pixels as at 100 % with width × 2).
  async setViewport({ width, height, deviceScaleFactor = 1, isMobile = false, hasTouch = false }) {
    await this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor, mobile: isMobile });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: hasTouch, maxTouchPoints: hasTouch ? 5 : 1 });
  }

  // Loads `url` and waits for its load event (not that of the page before it).
  async goto(url, { timeout = 5000 } = {}) {
    let navigated = false;
    const loaded = this.connection.waitFor('Page.loadEventFired',
      { sessionId: this.sessionId, limit: timeout, accept: () => navigated });
    loaded.catch(() => {});
    const result = await this.send('Page.navigate', { url }, { answered: () => { navigated = true; } });
    if (result.errorText) throw new Error(`${url}: ${result.errorText}`);
    await loaded;
  }

  async run(expression, limit = commandLimit) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate',
      { expression, awaitPromise: true, returnByValue: true }, { limit });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description || exceptionDetails.text);
    return result.value;
  }

  // The value of fn(...args) run in the page (awaited when it is a promise).
  evaluate(fn, ...args) {
    return this.run(`(${fn})(...${JSON.stringify(args)})`);
  }

  // Until fn() in the page gives a true value, checked at each frame.
  waitForFunction(fn, { timeout = 5000 } = {}) {
    const poll = (predicate, limit) => new Promise((resolve, reject) => {
      const start = performance.now();
      const check = () => {
        let value;
        try {
          value = predicate();
        } catch (error) {
          reject(error);
          return;
        }
        if (value) resolve(value);
        else if (performance.now() - start > limit) reject(new Error(`not true within ${limit} ms: ${predicate}`));
        else requestAnimationFrame(check);
      };
      check();
    });
    return this.run(`(${poll})(${fn}, ${timeout})`, timeout + 2000);
  }

  async keyDown(name) {
    const k = describeKey(name);
    if (modifierBits[name]) this.modifiers |= modifierBits[name];
    // Ctrl, Alt or Meta held: the key types nothing.
    const text = this.modifiers & ~modifierBits.Shift ? '' : k.text;
    await this.send('Input.dispatchKeyEvent', {
      type: text ? 'keyDown' : 'rawKeyDown', key: k.key, code: k.code, text, unmodifiedText: text,
      windowsVirtualKeyCode: k.keyCode, modifiers: this.modifiers | (k.shift ? modifierBits.Shift : 0),
    });
  }

  async keyUp(name) {
    const k = describeKey(name);
    if (modifierBits[name]) this.modifiers &= ~modifierBits[name];
    await this.send('Input.dispatchKeyEvent', {
      type: 'keyUp', key: k.key, code: k.code, windowsVirtualKeyCode: k.keyCode,
      modifiers: this.modifiers | (k.shift ? modifierBits.Shift : 0),
    });
  }

  // The rectangle of the first element matching `selector`, in page pixels.
  async box(selector) {
    const box = await this.evaluate((s) => {
      const element = document.querySelector(s);
      if (!element) return null;
      element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = element.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height, scrollX: window.scrollX, scrollY: window.scrollY };
    }, selector);
    if (!box) throw new Error('no element ' + selector);
    return box;
  }

  async click(selector) {
    const { x, y, width, height } = await this.box(selector);
    const at = { x: x + width / 2, y: y + height / 2 };
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...at });
    await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...at, button: 'left', clickCount: 1 });
    await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...at, button: 'left', clickCount: 1 });
  }

  // A finger's tap on the middle of the element matching `selector`.
  async tap(selector) {
    const { x, y, width, height } = await this.box(selector);
    const point = { x: x + width / 2, y: y + height / 2 };
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  // Text as an on-screen keyboard or an input method gives it: input events, no keys.
  insertText(text) {
    return this.send('Input.insertText', { text });
  }

  // An input method's composition showing `partial`, then committed as `text`.
  async compose(partial, text) {
    await this.send('Input.imeSetComposition', { text: partial, selectionStart: partial.length, selectionEnd: partial.length });
    await this.send('Input.insertText', { text });
  }

  // A PNG of the element matching `selector`.
  async screenshot(selector) {
    const b = await this.box(selector);
    const x = b.x + b.scrollX, y = b.y + b.scrollY;
    const left = Math.round(x), top = Math.round(y);
    const clip = { x: left, y: top, width: Math.round(x + b.width) - left, height: Math.round(y + b.height) - top, scale: 1 };
    const { data } = await this.send('Page.captureScreenshot', { format: 'png', clip });
    return Buffer.from(data, 'base64');
  }

  addStyleTag(css) {
    return this.evaluate((text) => {
      const style = document.createElement('style');
      style.textContent = text;
      document.head.appendChild(style);
    }, css);
  }

  // Runs `source` in every document the page loads from now on, before its own scripts.
  evaluateOnNewDocument(source) {
    return this.send('Page.addScriptToEvaluateOnNewDocument', { source });
  }

  // Calls `listener` with the URL of each request the page makes from now on.
  async onRequest(listener) {
    this.connection.on('Network.requestWillBeSent', this.sessionId, (params) => listener(params.request.url));
    await this.send('Network.enable');
  }

  close() {
    return this.connection.send('Target.closeTarget', { targetId: this.targetId });
  }
}

class Browser {
  constructor(child, profile) {
    this.child = child;
    this.connection = new Connection(child);
    this.exited = new Promise((resolve) => {
      child.once('exit', resolve);
      child.once('error', resolve);
    });
    this.exited.then(() => {
      try {
        fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
      } catch (e) {
        // A profile left in the temporary folder harms nothing.
      }
    });
  }

  // A fresh tab (in the given browser context, else the default one).
  async newPage(browserContextId) {
    const c = this.connection;
    const { targetId } = await c.send('Target.createTarget', { url: 'about:blank', browserContextId });
    const { sessionId } = await c.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(c, targetId, sessionId);
    await page.send('Page.enable');
    return page;
  }

  // A context of its own: no cache, cookies or storage shared with the others.
  async createBrowserContext() {
    const { browserContextId } = await this.connection.send('Target.createBrowserContext', { disposeOnDetach: true });
    return {
      newPage: () => this.newPage(browserContextId),
      close: () => this.connection.send('Target.disposeBrowserContext', { browserContextId }),
    };
  }

  async close() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    await this.connection.send('Browser.close', {}, { limit: 3000 }).catch(() => {});
    const stuck = setTimeout(() => this.child.kill('SIGKILL'), 3000);
    await this.exited;
    clearTimeout(stuck);
  }
}

// Starts Chromium with the protocol on its fds 3 and 4, and waits (within
// `timeout`) until it answers.
async function launch({ executablePath, args, profile, timeout = 15000 }) {
  const child = spawn(executablePath, [...args, '--remote-debugging-pipe', 'about:blank'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);
  child.once('exit', () => process.removeListener('exit', killOnExit));
  const browser = new Browser(child, profile);
  try {
    await browser.connection.send('Browser.getVersion', {}, { limit: timeout });
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  }
  return browser;
}

module.exports = { launch };
