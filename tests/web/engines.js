// The browser engines the page's tests run in, each with the page API the
// tests use (newPage, setViewport, goto, evaluate, waitForFunction,
// keyboard, click, close): Chromium through its DevTools protocol over a
// pipe (devtools.js), Firefox ESR through puppeteer-core over WebDriver
// BiDi, WebKit (MiniBrowser under Xvfb) through WebKitWebDriver, spoken to
// here in plain WebDriver over HTTP on the loopback. ARCHOURS_WEB_ENGINE
// names the engine: chromium (the default), firefox or webkit.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const net = require('net');
const { spawn } = require('child_process');
const devtools = require('./devtools');

const engine = process.env.ARCHOURS_WEB_ENGINE || 'chromium';

// What each engine's driver can do beyond the common API.
const abilities = {
  chromium: { zoom: true, touch: true, requests: true, preload: true, screenshot: true, errors: true },
  firefox: { zoom: true, touch: false, requests: false, preload: true, screenshot: false, errors: true },
  webkit: { zoom: false, touch: false, requests: false, preload: false, screenshot: false, errors: false },
};
if (!abilities[engine]) throw new Error(`ARCHOURS_WEB_ENGINE: no engine ${engine} (chromium, firefox, webkit)`);

function onPath(names) {
  for (const name of names) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) {
        // not here
      }
    }
  }
  return null;
}

async function launchChromium() {
  const executablePath = process.env.ARCHOURS_CHROMIUM ||
    onPath(['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']);
  if (!executablePath) throw new Error('no Chromium on the PATH (ARCHOURS_CHROMIUM can name one)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'archours-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  // The sandbox cannot start as root; anyone else keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return devtools.launch({ executablePath, args, profile, timeout: 15000 });
}

async function launchFirefox() {
  const puppeteer = require('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox', headless: true, protocolTimeout: 15000,
    executablePath: process.env.ARCHOURS_FIREFOX || onPath(['firefox-esr', 'firefox']),
  });
  return withViewportOnOlderFirefox(browser);
}

// Firefox ESR 140 (Debian 12 without its security updates) knows no
// emulation.setScreenOrientationOverride, which setViewport sends beside
// the viewport itself: the viewport is set, the orientation is of no use
// to these tests.
function withViewportOnOlderFirefox(browser) {
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (...args) => {
    const page = await newPage(...args);
    const setViewport = page.setViewport.bind(page);
    page.setViewport = async (viewport) => {
      try {
        await setViewport(viewport);
      } catch (e) {
        if (!String(e.message).includes('setScreenOrientationOverride')) throw e;
      }
    };
    return page;
  };
  return browser;
}

// A free port on the loopback.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The W3C WebDriver key values of the keys the tests name.
const webdriverKeys = {
  Enter: '\uE007', Tab: '\uE004', Backspace: '\uE003', Escape: '\uE00C', Pause: '\uE00B', Insert: '\uE016',
  Delete: '\uE017', Home: '\uE011', End: '\uE010', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
  ArrowDown: '\uE015', Control: '\uE009', Shift: '\uE008', Alt: '\uE00A', Meta: '\uE03D', F5: '\uE035',
};
function webdriverKey(name) {
  if (webdriverKeys[name]) return webdriverKeys[name];
  const m = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(name);
  if (m) return (m[1] || m[2]).toLowerCase();
  if ([...name].length === 1) return name;
  throw new Error('no WebDriver key for ' + name);
}

class WebDriverSession {
  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.current = null;
  }

  async call(method, route, body, limit = 10000) {
    const response = await fetch(`${this.base}/session/${this.id}${route}`, {
      method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(limit),
    });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${route}: ${value?.error}: ${value?.message}`);
    return value;
  }
}

class WebDriverPage {
  constructor(session, handle) {
    this.session = session;
    this.handle = handle;
    this.keyboard = {
      down: (name) => this.keys([{ type: 'keyDown', value: webdriverKey(name) }]),
      up: (name) => this.keys([{ type: 'keyUp', value: webdriverKey(name) }]),
      press: (name) => this.keys([{ type: 'keyDown', value: webdriverKey(name) }, { type: 'keyUp', value: webdriverKey(name) }]),
      type: (text) => this.keys([...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }])),
    };
  }

  // Every call goes to this page's window.
  async call(method, route, body, limit) {
    if (this.session.current !== this.handle) {
      await this.session.call('POST', '/window', { handle: this.handle });
      this.session.current = this.handle;
    }
    return this.session.call(method, route, body, limit);
  }

  keys(actions) {
    return this.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  setViewport({ width, height }) {
    return this.call('POST', '/window/rect', { width, height });
  }

  goto(url) {
    return this.call('POST', '/url', { url });
  }

  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn})(...arguments[0]))
        .then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`;
    const answer = await this.call('POST', '/execute/async', { script, args: [args] }, 15000);
    if (answer.error) throw new Error(answer.error);
    return answer.value;
  }

  async waitForFunction(fn, { timeout = 5000 } = {}, ...args) {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) return value;
      if (Date.now() > end) throw new Error(`not true within ${timeout} ms: ${fn}`);
      await sleep(20);
    }
  }

  async click(selector) {
    const element = await this.call('POST', '/element', { using: 'css selector', value: selector });
    await this.call('POST', `/element/${Object.values(element)[0]}/click`, {});
  }

  async close() {
    await this.call('DELETE', '/window');
    this.session.current = null;
  }
}

// An X display of its own: Xvfb picks a free number and writes it to fd 3.
function startXvfb(children) {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  children.push(child);
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb gave no display')), 10000);
    child.once('error', reject);
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (!text.includes('\n')) return;
      clearTimeout(timer);
      resolve(':' + text.trim());
    });
  });
}

// WebKitWebDriver and its MiniBrowser on a display of their own.
async function launchWebKit() {
  const children = [];
  const started = (command, args, env) => {
    const child = spawn(command, args, { stdio: 'ignore', env: { ...process.env, ...env } });
    children.push(child);
    return child;
  };
  const stop = () => { for (const child of children) child.kill('SIGKILL'); };
  process.once('exit', stop);
  try {
    const display = await startXvfb(children);
    const port = await freePort();
    started('WebKitWebDriver', ['--port=' + port, '--host=127.0.0.1'], { DISPLAY: display });
    const base = `http://127.0.0.1:${port}`;
    for (let tries = 0; ; tries++) {
      try {
        const status = await (await fetch(base + '/status', { signal: AbortSignal.timeout(1000) })).json();
        if (status.value?.ready !== false) break;
      } catch (e) {
        if (tries > 100) throw new Error('WebKitWebDriver did not answer');
      }
      await sleep(100);
    }
    const binary = process.env.ARCHOURS_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
    const response = await fetch(base + '/session', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, signal: AbortSignal.timeout(15000),
      body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } }),
    });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`WebKitWebDriver: no session: ${value?.message}`);
    const session = new WebDriverSession(base, value.sessionId);
    // The session's first window stays open, so that closing a page never ends the session.
    const first = await session.call('GET', '/window');
    return {
      async newPage() {
        // A new window is opened from a window that is there.
        if (session.current === null) {
          await session.call('POST', '/window', { handle: first });
          session.current = first;
        }
        const { handle } = await session.call('POST', '/window/new', { type: 'tab' });
        return new WebDriverPage(session, handle);
      },
      async close() {
        await session.call('DELETE', '').catch(() => {});
        stop();
        process.removeListener('exit', stop);
      },
    };
  } catch (error) {
    stop();
    throw error;
  }
}

function launch() {
  return { chromium: launchChromium, firefox: launchFirefox, webkit: launchWebKit }[engine]();
}

module.exports = { engine, can: abilities[engine], launch };
