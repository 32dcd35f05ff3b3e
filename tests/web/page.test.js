// The page web/archours.html in headless Chromium, typed key by key, held
// against the Linux build's screen on a pseudo-terminal after the same keys.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const b = require('./browser');

const held = b.browserForFile();
const { key, ctrl } = b;

// Types the steps into a fresh page and into the Linux build, and compares
// the first `rowCount` rows and the cursor.
async function sameScreen(steps, { rowCount = 25, viewport, columns = 80 } = {}) {
  const page = await b.openPage(held.browser, viewport);
  await b.play(page, steps);
  const got = await b.pageScreen(page);
  const want = b.linuxScreen(steps, columns);
  assert.deepEqual(b.screenDifferences(got, want, rowCount), []);
  assert.equal(got.cursor.visible, want.cursor.visible, 'the cursor shown');
  if (want.cursor.visible) {
    assert.deepEqual({ row: got.cursor.row, column: got.cursor.column }, { row: want.cursor.row, column: want.cursor.column },
      'the cursor');
  }
  return { page, got };
}

test('the page loads nothing but itself', { timeout: 30000, skip: !b.can.requests && 'the driver reports no requests of a file:// page' }, async () => {
  const page = await held.browser.newPage();
  const requests = [];
  await page.onRequest((url) => requests.push(url));
  await page.goto('file://' + b.pagePath, { timeout: b.waitLimit });
  await b.settled(page);
  assert.deepEqual(requests.filter((url) => !url.startsWith('data:')), ['file://' + b.pagePath]);
  await page.close();
});

// The WebAssembly is stored compressed: a browser that reads base64 only
// through a data: URL still runs the program; one that cannot unpack says so.
for (const { lacks, state, says } of [
  { lacks: 'Uint8Array.fromBase64', state: 'waiting', says: '' },
  { lacks: 'window.DecompressionStream', state: 'failed', says: 'The program could not run: this browser cannot unpack it' },
]) {
  test(`a browser without ${lacks}`, { timeout: 30000, skip: !b.can.preload && 'the driver runs no script before the page\'s' }, async () => {
    const page = await held.browser.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    await page.evaluateOnNewDocument(`delete ${lacks};`);
    await page.goto('file://' + b.pagePath, { timeout: b.waitLimit });
    await b.settled(page);
    const got = await b.pageScreen(page);
    assert.equal(got.state, state);
    assert.equal(got.status.slice(0, says.length), says);
    if (state === 'waiting') assert.equal(got.rows[9].text.trimEnd(), '          degrees....');
    await page.close();
  });
}

test('the typical run typed key by key shows the Linux screen and ends with code 0', { timeout: 30000 }, async () => {
  const { page, got } = await sameScreen(['123\r', '45\r', '30\r'], { rowCount: 20 });
  assert.equal(got.rows[16].text.trimEnd(), '          8 Hs.    15 Min.    1.999 Sec.');
  assert.equal(got.cursor.look, 'underline');
  await b.press(page, key('Enter'));
  const end = await b.pageScreen(page);
  assert.equal(end.state, 'ended');
  assert.equal(end.exitCode, '0');
  assert.match(end.status, /exit code 0/);
  assert.equal(end.cursor.visible, false, 'no cursor once no line is typed');
  await page.close();
});

test('a refused line and Overflow ask again, as on Linux', { timeout: 30000 }, async () => {
  const { page, got } = await sameScreen(['abc\r', '1e39\r', '7']);
  assert.equal(got.rows[11].text.trimEnd(), 'Redo from start');
  assert.equal(got.rows[14].text.trimEnd(), 'Overflow');
  assert.equal(got.rows[16].text.trimEnd(), '          degrees.... 7');
  await page.close();
});

test('editing keys change the line and the cursor as on Linux', { timeout: 30000 }, async () => {
  const page = await b.openPage(held.browser);
  const cursorAfter = async (steps) => {
    await b.play(page, steps);
    return (await b.pageScreen(page)).cursor;
  };
  // Columns from 23, where the line starts.
  assert.deepEqual(await cursorAfter(['12345', key('ArrowLeft'), key('ArrowLeft')]),
    { row: 10, column: 26, visible: true, look: 'underline' });
  assert.equal((await cursorAfter([key('Insert')])).look, 'lower-half', 'insert mode');
  await b.play(page, ['9']);
  assert.equal((await b.pageScreen(page)).rows[9].text.trimEnd(), '          degrees.... 123945');
  assert.deepEqual(await cursorAfter([key('Home')]), { row: 10, column: 23, visible: true, look: 'underline' },
    'Home leaves insert mode');
  await page.close();

  // The whole sequence again with the word move, Backspace and Esc, against
  // Linux: before Esc and after it.
  const edits = ['12345', key('ArrowLeft'), key('ArrowLeft'), key('Insert'), '9', key('Home'), key('Backspace'),
    key('End'), ' 67 8', ctrl('ArrowLeft'), ctrl('ArrowLeft'), 'x', key('ArrowRight')];
  const { page: second, got: edited } = await sameScreen(edits);
  assert.equal(edited.rows[9].text.trimEnd(), '          degrees.... 23945 x7 8');
  await second.close();
  const { page: third, got } = await sameScreen([...edits, key('Escape'), '4 5', key('Tab'), ctrl('ArrowLeft')]);
  assert.equal(got.rows[9].text.trimEnd(), '          degrees.... 4 5');
  await third.close();
});

test('Ctrl-C breaks with *Break*, waits for a key, and ends with the break code', { timeout: 30000 }, async () => {
  const { page, got } = await sameScreen(['12', ctrl('KeyC')]);
  assert.equal(got.rows[9].text.trimEnd(), '          degrees.... 12*Break*');
  assert.equal(got.rows[10].text.trimEnd(), 'Hit any key to return to system');
  assert.equal(got.state, 'waiting');
  await b.press(page, 'x');
  const end = await b.pageScreen(page);
  assert.equal(end.state, 'ended');
  assert.equal(end.exitCode, '130');
  await page.close();
});

test('the Pause key is Ctrl-Break', { timeout: 30000 }, async () => {
  const page = await b.openPage(held.browser);
  await b.play(page, ['5', key('Pause')]);
  const got = await b.pageScreen(page);
  assert.equal(got.rows[9].text.trimEnd(), '          degrees.... 5*Break*');
  await page.close();
});

test('a narrow window gets the 40-column screen, wrapped as on Linux', { timeout: 30000 }, async () => {
  const { page } = await sameScreen(['123\r', '45\r', '30\r'], { viewport: { width: 420, height: 700 }, columns: 40 });
  await page.close();
});

// Whether a key event is cancelled while the program waits: the program's
// keys are, and every key it has no use for is left to the browser.
const programKeys = [
  ...['Tab', 'Backspace', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'Home', 'End'].flatMap((name) => [
    { key: name, code: name }, { key: name, code: name, ctrlKey: true }]),
  { key: '7', code: 'Digit7' }, { key: 'F5', code: 'F5' },
];
const browserKeys = [
  { key: '0', code: 'Digit0', ctrlKey: true },                   // zoom back to 100 %
  { key: '=', code: 'Equal', ctrlKey: true },                    // zoom in
  { key: '+', code: 'Equal', ctrlKey: true, shiftKey: true },    // zoom in
  { key: 'c', code: 'KeyC', metaKey: true },                     // copy on a Mac
  { key: 'Shift', code: 'ShiftLeft', shiftKey: true },
  { key: 'Control', code: 'ControlLeft', ctrlKey: true },
  { key: '\u20ac', code: 'KeyE', ctrlKey: true, altKey: true },  // not in the PC's characters
];

async function cancelled(page, events) {
  return page.evaluate((list) => list.map((init) => {
    const e = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
    (document.activeElement || document.body).dispatchEvent(e);
    return e.defaultPrevented;
  }), events);
}

test('the program\'s keys are kept from the browser, the others left to it', { timeout: 30000 }, async () => {
  const page = await b.openPage(held.browser);
  const name = (init) => ['ctrlKey', 'shiftKey', 'altKey', 'metaKey'].filter((m) => init[m]).map((m) => m.slice(0, -3))
    .concat(init.key).join('-');
  assert.deepEqual((await cancelled(page, programKeys)).map((c, i) => [name(programKeys[i]), c]),
    programKeys.map((k) => [name(k), true]));
  await b.settled(page);
  assert.deepEqual((await cancelled(page, browserKeys)).map((c, i) => [name(browserKeys[i]), c]),
    browserKeys.map((k) => [name(k), false]));
  // Up is refused with the warning sound.
  await b.settled(page);
  assert.ok((await b.pageScreen(page)).bells >= 1);
  await page.close();
});

test('Run again starts a fresh run', { timeout: 30000 }, async () => {
  const page = await b.openPage(held.browser);
  await b.play(page, ['1', ctrl('KeyC'), 'x']);
  assert.equal((await b.pageScreen(page)).state, 'ended');
  await page.click('#again');
  await b.settled(page);
  const again = await b.pageScreen(page);
  assert.equal(again.state, 'waiting');
  assert.equal(again.rows[9].text.trimEnd(), '          degrees....');
  assert.deepEqual(again.cursor, { row: 10, column: 23, visible: true, look: 'underline' });
  await page.close();
});

// Keys typed before the new run's program can take them wait for it, in
// order, as in a PC's type-ahead.
test('keys typed at once after Run again go to the new run, in order, with no error', { timeout: 30000 }, async () => {
  const page = await b.openPage(held.browser);
  const errors = await b.pageErrors(page);
  await b.play(page, ['1', ctrl('KeyC'), 'x']);
  assert.equal((await b.pageScreen(page)).state, 'ended');

  // "Run again" and two keys in one go: the new run cannot have started yet.
  await page.evaluate(() => {
    document.getElementById('again').click();
    for (const [key, code] of [['7', 'Digit7'], ['8', 'Digit8']]) {
      document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true }));
    }
  });
  await b.settled(page);
  let got = await b.pageScreen(page);
  assert.equal(got.state, 'waiting');
  assert.deepEqual(b.screenDifferences(got, b.linuxScreen(['78']), 25), []);
  assert.deepEqual(await errors.list(), []);

  // Enter on the button (it has the focus at the end), then keys with no wait.
  await b.play(page, [ctrl('KeyC'), 'x']);
  assert.equal((await b.pageScreen(page)).state, 'ended');
  await page.keyboard.press('Enter');
  await page.keyboard.type('45');
  await page.keyboard.press('Enter');
  await page.keyboard.type('6');
  await b.settled(page);
  got = await b.pageScreen(page);
  assert.equal(got.state, 'waiting');
  assert.deepEqual(b.screenDifferences(got, b.linuxScreen(['45\r', '6']), 25), []);
  assert.deepEqual(await errors.list(), []);
  await page.close();
});

// The README's picture: made again by `tools/test-web --update-screenshot`.
test('docs/typical-run-browser.png shows the typical run as the page draws it now', { timeout: 30000, skip: !b.can.screenshot && 'the picture is Chromium\'s' }, async () => {
  const fs = require('fs');
  const path = require('path');
  const picture = path.join(b.root, 'docs', 'typical-run-browser.png');
  const page = await b.openPage(held.browser);
  await b.play(page, ['123\r', '45\r', '30\r']);
  const { png, cells } = await b.screenshotWithCells(page);
  fs.writeFileSync(path.join(b.buildDir, 'typical-run-browser.png'), png);
  if (process.env.ARCHOURS_UPDATE_SCREENSHOT === '1') fs.writeFileSync(picture, png);
  assert.ok(fs.existsSync(picture), picture + ' is missing');
  assert.equal(b.pngText(fs.readFileSync(picture), 'archours-cells'), cells,
    'the picture holds other cells than the page shows: tools/test-web --update-screenshot makes it again');
  await page.close();
});

test('Ctrl-C copies while text on the page is selected, and breaks when none is', { timeout: 30000 }, async () => {
  const page = await b.openPage(held.browser);
  await b.play(page, ['12']);
  await page.evaluate(() => window.getSelection().selectAllChildren(document.querySelectorAll('#screen .row')[4]));
  await b.press(page, ctrl('KeyC'));
  let got = await b.pageScreen(page);
  assert.equal(got.state, 'waiting');
  assert.equal(got.rows[9].text.trimEnd(), '          degrees.... 12');
  await page.evaluate(() => window.getSelection().removeAllRanges());
  await b.press(page, ctrl('KeyC'));
  got = await b.pageScreen(page);
  assert.equal(got.rows[9].text.trimEnd(), '          degrees.... 12*Break*');
  await page.close();
});

test('a typed character redraws its row only', { timeout: 30000 }, async () => {
  const page = await b.openPage(held.browser);
  const drawn = () => page.evaluate(() => Number(document.body.dataset.rowsDrawn));
  const before = await drawn();
  await b.play(page, ['7']);
  assert.equal(await drawn() - before, 1);
  await page.close();
});
