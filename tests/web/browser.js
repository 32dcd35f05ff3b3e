// The page in a browser engine (engines.js: Chromium, Firefox or WebKit),
// and the Linux build beside it, for the browser tests and the page's
// figures. Every wait here has a limit of a few seconds; the browser is
// started and closed by its user.
'use strict';

const path = require('path');
const { execFileSync } = require('child_process');
const engines = require('./engines');

const root = path.resolve(__dirname, '..', '..');
const pagePath = process.env.ARCHOURS_PAGE || path.join(root, 'web', 'archours.html');
const buildDir = process.env.ARCHOURS_BUILD_DIR || path.join(root, 'build');
const waitLimit = 5000;
const { engine, can, launch } = engines;

function pageUrl() {
  return 'file://' + pagePath;
}

// A fresh page with the program waiting at its first question.
async function openPage(browser, viewport = { width: 1000, height: 700 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.goto(pageUrl(), { timeout: waitLimit });
  await settled(page);
  return page;
}

// Until the program waits for a key (or has ended).
async function settled(page) {
  await page.waitForFunction(() => ['waiting', 'ended', 'failed'].includes(document.body.dataset.state),
    { timeout: waitLimit });
}

// The page's uncaught exceptions and console errors from now on: list()
// gives them. WebKit's driver reports none, so there the page's own error
// events are counted, from the load on.
async function pageErrors(page) {
  const errors = [];
  if (engine === 'chromium') {
    page.connection.on('Runtime.exceptionThrown', page.sessionId, ({ exceptionDetails: d }) => {
      errors.push(d.exception?.description || d.text);
    });
    page.connection.on('Runtime.consoleAPICalled', page.sessionId, ({ type, args }) => {
      if (type === 'error') errors.push('console.error: ' + args.map((a) => a.value ?? a.description).join(' '));
    });
    await page.send('Runtime.enable');
  } else if (engine === 'firefox') {
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => { if (message.type() === 'error') errors.push('console.error: ' + message.text()); });
  } else {
    await page.evaluate(() => {
      window.pageErrors = [];
      window.addEventListener('error', (e) => window.pageErrors.push(e.message));
      window.addEventListener('unhandledrejection', (e) => window.pageErrors.push(String(e.reason)));
    });
    return { list: () => page.evaluate(() => window.pageErrors) };
  }
  return { list: async () => errors };
}

// The keys of a script, each as the browser gets it and as a terminal sends
// it: a string is typed, an object names one key with its modifiers.
// The program puts the terminal's cursor keys in application mode, where
// they send ESC O; a bare ESC [ arrow there is Ctrl with the arrow.
const terminalBytes = {
  Enter: '\\r', Tab: '\\t', Backspace: '\\x7f', Escape: '\\e', ArrowLeft: '\\eOD', ArrowRight: '\\eOC',
  Home: '\\e[H', End: '\\e[F', Insert: '\\e[2~', Delete: '\\e[3~',
};
const ctrlTerminalBytes = { ArrowLeft: '\\e[1;5D', ArrowRight: '\\e[1;5C', End: '\\e[1;5F', KeyC: '\\x03' };

function asTerminal(step) {
  if (typeof step === 'string') return step.replace(/\\/g, '\\\\').replace(/\r/g, '\\r');
  const bytes = step.ctrl ? ctrlTerminalBytes[step.key] : terminalBytes[step.key];
  if (bytes === undefined) throw new Error('no terminal bytes for ' + JSON.stringify(step));
  return bytes;
}

async function press(page, step) {
  if (typeof step === 'string') {
    for (const ch of step) {
      if (ch === '\r') await page.keyboard.press('Enter');
      else await page.keyboard.type(ch);
      await settled(page);
    }
    return;
  }
  if (step.ctrl) await page.keyboard.down('Control');
  await page.keyboard.press(step.key);
  if (step.ctrl) await page.keyboard.up('Control');
  await settled(page);
}

async function play(page, steps) {
  for (const step of steps) await press(page, step);
}

// What the page shows: each row's text and each cell's colours, and the
// cursor, in the form linux_screen prints.
async function pageScreen(page) {
  return page.evaluate(() => {
    const hex = (css) => {
      const m = css.match(/\d+/g);
      if (!m || (m.length === 4 && m[3] === '0')) return 'transparent';
      return '#' + m.slice(0, 3).map((n) => Number(n).toString(16).padStart(2, '0')).join('');
    };
    const rows = [...document.querySelectorAll('#screen .row')].map((row) => {
      const cells = [];
      let text = '';
      for (const span of row.querySelectorAll('span')) {
        const style = getComputedStyle(span);
        for (const ch of span.textContent) {
          text += ch;
          cells.push([hex(style.color), hex(style.backgroundColor)]);
        }
      }
      return { text, cells };
    });
    const cursor = document.getElementById('cursor');
    const look = cursor.classList.contains('lower-half') ? 'lower-half'
      : cursor.classList.contains('underline') ? 'underline' : 'hidden';
    return {
      columns: rows.length ? rows[0].cells.length : 0,
      rows,
      cursor: {
        row: Number(cursor.style.getPropertyValue('--row')) + 1,
        column: Number(cursor.style.getPropertyValue('--column')) + 1,
        visible: look !== 'hidden',
        look,
      },
      state: document.body.dataset.state,
      exitCode: document.body.dataset.exitCode,
      bells: Number(document.body.dataset.bells),
      status: document.getElementById('status').hidden ? '' : document.getElementById('status').textContent,
    };
  });
}

// The Linux build's screen on a pseudo-terminal after the same keys.
function linuxScreen(steps, columns = 80) {
  const tool = path.join(buildDir, 'linux_screen');
  const program = process.env.ARCHOURS_BINARY || path.join(buildDir, 'archours');
  const args = ['--columns', String(columns), program, ...steps.map(asTerminal)];
  return JSON.parse(execFileSync(tool, args, { timeout: 20000, encoding: 'utf8' }));
}

// The differences between two screens' rows (text, and the colours of the
// cells: the foreground only where a character shows), as readable lines.
function screenDifferences(got, want, rowCount) {
  const out = [];
  if (got.columns !== want.columns) out.push(`columns: ${got.columns} against ${want.columns}`);
  for (let r = 0; r < rowCount; r++) {
    const g = got.rows[r], w = want.rows[r];
    if (!g || !w) { out.push(`row ${r + 1} missing`); continue; }
    if (g.text !== w.text) { out.push(`row ${r + 1}: ${JSON.stringify(g.text.trimEnd())} against ${JSON.stringify(w.text.trimEnd())}`); continue; }
    const chars = [...g.text];
    for (let c = 0; c < w.cells.length; c++) {
      const [gf, gb] = g.cells[c], [wf, wb] = w.cells[c];
      if (gb !== wb || (chars[c] !== ' ' && gf !== wf)) {
        out.push(`row ${r + 1} column ${c + 1}: colours ${gf} on ${gb} against ${wf} on ${wb}`);
        break;
      }
    }
  }
  return out;
}

// A finger's tap, and text from an on-screen keyboard (input events, no
// key events), composed first where the engine can.
const tap = async (page, selector) => page.tap(selector);
async function insertText(page, text) {
  await page.insertText(text);
  await settled(page);
}
async function compose(page, partial, text) {
  await page.compose(partial, text);
  await settled(page);
}
// One browser for a test file: started before its tests, closed after
// them; `.browser` is it.
function browserForFile() {
  const { before, after } = require('node:test');
  const held = { browser: null };
  before(async () => { held.browser = await launch(); });
  after(async () => { if (held.browser) await held.browser.close(); });
  return held;
}

// The steps of a script that name a key (a string is typed as it is).
const key = (name) => ({ key: name });
const ctrl = (name) => ({ key: name, ctrl: true });

module.exports = {
  root, buildDir, pagePath, waitLimit, engine, can, launch, browserForFile, openPage, settled, pageErrors, key, ctrl,
  press, play, pageScreen, linuxScreen, screenDifferences, tap, insertText, compose,
};

// A PNG with one text chunk more (after its header chunk), and that text
// read back: the cells a screenshot shows travel with it.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

const headerEnd = 8 + 4 + 4 + 13 + 4;  // signature, then the IHDR chunk

function pngWithText(png, keyword, text) {
  const data = Buffer.concat([Buffer.from(keyword + '\0', 'latin1'), Buffer.from(text, 'latin1')]);
  const type = Buffer.from('tEXt', 'latin1');
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([type, data])));
  return Buffer.concat([png.subarray(0, headerEnd), length, type, data, crc, png.subarray(headerEnd)]);
}

function pngText(png, keyword) {
  for (let at = 8; at + 8 <= png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    if (type === 'tEXt') {
      const data = png.toString('latin1', at + 8, at + 8 + length);
      const nul = data.indexOf('\0');
      if (data.slice(0, nul) === keyword) return data.slice(nul + 1);
    }
    at += 12 + length;
  }
  return null;
}

// The cells of a screen as plain text (ASCII, with \u escapes).
function cellsText(screen) {
  const rows = screen.rows.map((r) => {
    const text = r.text.trimEnd();
    return { text, cells: r.cells.slice(0, [...text].length) };
  });
  const cursor = { row: screen.cursor.row, column: screen.cursor.column, look: screen.cursor.look };
  return JSON.stringify({ columns: screen.columns, rows, cursor })
    .replace(/[\u0080-\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

// A still picture of the page's screen: no blinking, the cells inside.
async function screenshotWithCells(page) {
  await page.addStyleTag('*, *::before, *::after { animation: none !important; }');
  const screen = await pageScreen(page);
  const png = await page.screenshot('#screen');
  return { png: pngWithText(png, 'archours-cells', cellsText(screen)), cells: cellsText(screen) };
}

Object.assign(module.exports, { pngText, cellsText, screenshotWithCells });
