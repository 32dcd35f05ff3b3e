// The page for everyone: zoom, a way out by keyboard, phones (device
// emulation with touch), and what a screen reader hears (a virtual screen
// reader run in the page).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const b = require('./browser');

const held = b.browserForFile();
const { key, ctrl } = b;

// The screen's text size in device pixels, its columns, and whether the
// page or the screen's box scroll sideways.
function measure(page) {
  return page.evaluate(() => {
    const row = document.querySelector('#screen .row');
    const main = document.querySelector('main');
    const root = document.documentElement;
    return {
      device: parseFloat(getComputedStyle(row).fontSize) * window.devicePixelRatio,
      columns: row.textContent.length,
      screenScrolls: main.scrollWidth > main.clientWidth,
      pageScrolls: root.scrollWidth > root.clientWidth,
    };
  });
}

// A zoom of z in a 1280 × 800 window: the CSS viewport 1/z as large, each
// CSS pixel z device pixels.
const zoomed = (z) => ({ width: 1280 / z, height: 800 / z, deviceScaleFactor: z });

test('zoom enlarges the text; 40 columns where 80 do not fit; a zoom during a run scrolls sideways',
  { timeout: 30000, skip: !b.can.zoom && 'the engine cannot emulate a zoom' }, async () => {
    let page = await b.openPage(held.browser, zoomed(1));
    const plain = await measure(page);
    assert.equal(plain.columns, 80);
    assert.equal(plain.screenScrolls || plain.pageScrolls, false, 'no sideways scroll at 100 %');

    // Zoomed during the run: the same columns, twice the size, the screen scrolls.
    await page.setViewport(zoomed(2));
    await page.waitForFunction(() => window.devicePixelRatio === 2);
    const during = await measure(page);
    assert.equal(during.columns, 80);
    assert.ok(during.device >= 1.9 * plain.device, `${during.device} px against ${plain.device} px`);
    assert.equal(during.screenScrolls, true, 'the screen scrolls sideways');
    assert.equal(during.pageScrolls, false, 'in its own box, not the page');
    await page.close();

    for (const [z, columns, least] of [[2, 40, 1.9], [4, 40, 2.2]]) {
      page = await b.openPage(held.browser, zoomed(z));
      const got = await measure(page);
      assert.equal(got.columns, columns, `columns at ${z * 100} %`);
      assert.ok(got.device >= least * plain.device, `${z * 100} %: ${got.device} px against ${plain.device} px`);
      assert.equal(got.screenScrolls || got.pageScrolls, false, `no sideways scroll at ${z * 100} %`);
      await page.close();
    }
  });

// Where the focus is, whether the leave hint shows, and the degrees row.
function focusState(page) {
  return page.evaluate(() => ({
    onKeys: document.activeElement === document.getElementById('keys'),
    hint: getComputedStyle(document.getElementById('leave')).visibility === 'visible',
    row: document.querySelectorAll('#screen .row')[9].textContent.trimEnd(),
  }));
}

test('Ctrl-. leaves the program\'s keys to the browser, and a click on the screen takes them back',
  { timeout: 30000 }, async () => {
    const page = await b.openPage(held.browser);
    // The input has the focus once the first screen is painted.
    await page.waitForFunction(() => document.activeElement.id === 'keys', { timeout: b.waitLimit });
    await b.play(page, ['1']);
    assert.deepEqual(await focusState(page), { onKeys: true, hint: true, row: '          degrees.... 1' });
    const name = await page.evaluate(() => document.getElementById('keys').getAttribute('aria-label'));
    assert.match(name, /program.*Ctrl and full stop leave/);

    await b.press(page, ctrl('.'));
    assert.deepEqual(await focusState(page), { onKeys: false, hint: false, row: '          degrees.... 1' });
    // Tab and a digit now are the browser's: nothing reaches the program.
    const cancelled = await page.evaluate(() => ['Tab', '2'].map((k) => {
      const e = new KeyboardEvent('keydown', { key: k, code: k === 'Tab' ? 'Tab' : 'Digit2', bubbles: true, cancelable: true });
      (document.activeElement || document.body).dispatchEvent(e);
      return e.defaultPrevented;
    }));
    assert.deepEqual(cancelled, [false, false]);
    await b.press(page, key('Tab'));
    assert.equal((await focusState(page)).row, '          degrees.... 1');

    await page.click('#screen');
    await b.play(page, ['2']);
    assert.deepEqual(await focusState(page), { onKeys: true, hint: true, row: '          degrees.... 12' });
    await page.close();
  });

// A phone: Chromium's emulation of a Pixel 5 with its touch screen.
const phone = { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true };

test('on a phone a tap focuses the input, and input events type the typical run',
  { timeout: 30000, skip: !b.can.touch && 'the engine has no touch emulation' }, async () => {
    const page = await b.openPage(held.browser, phone);
    assert.equal(await page.evaluate(() => document.getElementById('touch-keys').hidden), true,
      'no editing keys before a touch');
    await page.evaluate(() => document.activeElement.blur());
    await b.tap(page, '#screen');
    const focused = await page.evaluate(() => ({
      id: document.activeElement.id,
      editable: document.activeElement.matches('input'),
      inputMode: document.activeElement.inputMode,
      touchKeys: !document.getElementById('touch-keys').hidden,
    }));
    assert.deepEqual(focused, { id: 'keys', editable: true, inputMode: 'decimal', touchKeys: true });

    // The phone's keyboard: text as input events (one piece composed first),
    // its Enter key; and the editing row's Enter.
    await b.insertText(page, '123');
    await b.press(page, key('Enter'));
    await b.compose(page, '4', '45');
    await b.settled(page);
    await b.tap(page, '#touch-keys [data-key="Enter"]');
    await b.settled(page);
    await b.insertText(page, '30');
    await b.press(page, key('Enter'));
    const got = await b.pageScreen(page);
    assert.deepEqual(b.screenDifferences(got, b.linuxScreen(['123\r', '45\r', '30\r'], 40), 25), []);
    assert.match(got.rows.map((r) => r.text).join('\n'), /8 Hs\. {4}15 Min\. {4}1\.999 Sec\./);
    await b.tap(page, '#touch-keys [data-key="Enter"]');
    await b.settled(page);
    const end = await b.pageScreen(page);
    assert.equal(end.state, 'ended');
    assert.equal(end.exitCode, '0');
    await page.close();
  });

// Dispatches an input event the phone's keyboard sends.
function inputEvent(page, inputType, data = null) {
  return page.evaluate((type, text) => {
    document.getElementById('keys').dispatchEvent(new InputEvent('beforeinput',
      { inputType: type, data: text, bubbles: true, cancelable: true }));
  }, inputType, data);
}

// A paste as the input element's beforeinput gives it: the text in its
// dataTransfer where the engine carries one made in the page, else in its
// data (WebKit).
function paste(page, text) {
  return page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    const init = { inputType: 'insertFromPaste', dataTransfer: data, bubbles: true, cancelable: true };
    const event = new InputEvent('beforeinput', init);
    document.getElementById('keys').dispatchEvent(event.dataTransfer ? event
      : new InputEvent('beforeinput', { ...init, dataTransfer: null, data: t }));
  }, text);
}

// The same steps as PC keys in a second page of the same size.
async function typedScreen(steps) {
  const page = await b.openPage(held.browser, phone);
  await b.play(page, steps);
  const got = await b.pageScreen(page);
  await page.close();
  return got;
}

test('the editing row and a phone\'s Backspace edit as the PC keys do; a paste types at most a line',
  { timeout: 30000, skip: !b.can.touch && 'the engine has no touch emulation' }, async () => {
    const page = await b.openPage(held.browser, phone);
    await b.tap(page, '#screen');
    const tapKey = async (name) => { await b.tap(page, `#touch-keys [data-key="${name}"]`); await b.settled(page); };
    await b.insertText(page, '12345');
    for (const name of ['ArrowLeft', 'ArrowLeft', 'Insert']) await tapKey(name);
    await b.insertText(page, '9');
    await tapKey('Home');
    await tapKey('Delete');
    await tapKey('End');
    await inputEvent(page, 'deleteContentBackward');
    await b.settled(page);
    await tapKey('ArrowLeft');
    await b.insertText(page, '6');
    let got = await b.pageScreen(page);
    const want = await typedScreen(['12345', key('ArrowLeft'), key('ArrowLeft'), key('Insert'), '9', key('Home'),
      key('Delete'), key('End'), key('Backspace'), key('ArrowLeft'), '6']);
    assert.equal(want.rows[11].text.trimEnd(), '          degrees.... 2396');
    assert.deepEqual(b.screenDifferences(got, want, 25), []);
    assert.deepEqual(got.cursor, want.cursor);

    // Esc erases the line; a paste drops its controls and stops at 255 characters.
    await tapKey('Escape');
    await paste(page, '1\t2\n3' + '4'.repeat(300));
    await b.settled(page);
    got = await b.pageScreen(page);
    assert.deepEqual(b.screenDifferences(got, await typedScreen(['123' + '4'.repeat(252)]), 25), []);

    await tapKey('KeyC');
    got = await b.pageScreen(page);
    assert.match(got.rows.map((r) => r.text).join(''), /\*Break\*/);
    await page.close();
  });

// Where an engine's driver has no touch screen: the events a phone's
// keyboard sends, made in the page, and the editing row clicked.
test('input events, a composition, a paste and the editing row clicked type the typical run',
  { timeout: 30000 }, async () => {
    const page = await b.openPage(held.browser);
    await page.evaluate(() => document.dispatchEvent(new PointerEvent('pointerdown', { pointerType: 'touch' })));
    const enter = async () => { await page.click('#touch-keys [data-key="Enter"]'); await b.settled(page); };
    await inputEvent(page, 'insertText', '123');
    await b.settled(page);
    await enter();
    await page.evaluate(() => {
      const keys = document.getElementById('keys');
      keys.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
      keys.dispatchEvent(new CompositionEvent('compositionend', { data: '45' }));
    });
    await b.settled(page);
    await enter();
    await paste(page, '3\n0');
    await b.settled(page);
    await enter();
    const got = await b.pageScreen(page);
    assert.deepEqual(b.screenDifferences(got, b.linuxScreen(['123\r', '45\r', '30\r']), 25), []);
    assert.equal(got.rows[16].text.trimEnd(), '          8 Hs.    15 Min.    1.999 Sec.');
    await enter();
    assert.deepEqual([(await b.pageScreen(page)).state, (await b.pageScreen(page)).exitCode], ['ended', '0']);
    await page.close();
  });

// The virtual screen reader, run in the page over its whole body.
const readerSource = fs.readFileSync(
  path.join(__dirname, 'node_modules', '@guidepup', 'virtual-screen-reader', 'lib', 'esm', 'index.browser.js'), 'utf8');

// What the reader spoke from the live region while the steps were typed,
// in order: one phrase for each moment the program waited (the lines that
// came since, in order). The reader starts in a first run, which ends, and
// "Run again" starts the run it listens to, from its start.
async function heardThrough(steps) {
  const page = await b.openPage(held.browser);
  await b.play(page, [ctrl('KeyC'), 'x']);
  await page.evaluate(async (source) => {
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    const { virtual } = await import(url);
    window.reader = virtual;
    await virtual.start({ container: document.body });
  }, readerSource);
  await page.click('#again');
  await b.settled(page);
  // The reader hears a change of the live region at its next turn.
  const turn = () => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 20)));
  for (const step of steps) {
    await b.play(page, [step]);
    await turn();
  }
  await turn();
  const log = await page.evaluate(() => window.reader.spokenPhraseLog());
  await page.evaluate(() => window.reader.stop());
  await page.close();
  return log.filter((p) => p.startsWith('polite: ')).map((p) => p.slice('polite: '.length));
}

test('a screen reader hears each question, the answers, the result, the closing prompt and the end once',
  { timeout: 30000 }, async () => {
    assert.deepEqual(await heardThrough(['123\r', '45\r', '30\r', '\r']), [
      'LONGITUDE CONVERSION DEGREES/HOURS DEGREES, MINUTES and SECONDS OF ARC degrees....',
      '123 minutes....',
      '45 seconds ...',
      '30 HOURS, MINUTES and SECONDS OF TIME 8 Hs. 15 Min. 1.999 Sec. press ENTER to finish',
      'The program ended with exit code 0.',
    ]);
  });

test('a screen reader hears a refusal, Overflow and a break', { timeout: 30000 }, async () => {
  assert.deepEqual((await heardThrough(['abc\r', '1e39\r', '12', ctrl('KeyC'), 'x'])).slice(1), [
    'abc Redo from start degrees....',
    '1e39 Overflow Redo from start degrees....',
    '12*Break* Hit any key to return to system',
    'The program ended with exit code 130.',
  ]);
});

// axe-core's rules, run in the page.
const axeSource = fs.readFileSync(path.join(__dirname, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

async function violations(page) {
  return page.evaluate(async (source) => {
    if (!window.axe) (0, eval)(source);
    const { violations: found } = await window.axe.run(document, { resultTypes: ['violations'] });
    return found.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }, axeSource);
}

test('axe finds nothing at the first prompt, the result, the end, 40 columns, and with the editing row',
  { timeout: 60000 }, async () => {
    let page = await b.openPage(held.browser);
    assert.deepEqual(await violations(page), [], 'at the first prompt');
    await b.play(page, ['123\r', '45\r', '30\r']);
    assert.deepEqual(await violations(page), [], 'at the result');
    await b.play(page, ['\r']);
    assert.equal((await b.pageScreen(page)).state, 'ended');
    assert.deepEqual(await violations(page), [], 'at the end');
    await page.close();

    page = await b.openPage(held.browser, { width: 420, height: 700 });
    assert.equal((await b.pageScreen(page)).columns, 40);
    assert.deepEqual(await violations(page), [], 'on the 40-column screen');
    await page.evaluate(() => document.dispatchEvent(new PointerEvent('pointerdown', { pointerType: 'touch' })));
    await page.click('#screen');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
    assert.deepEqual(await violations(page), [], 'with the editing row and the input focused');
    await page.close();
  });
