// Random inputs: the Linux build, piped, writes each case's result line to a
// file; the page, typed key by key, must show the same line for each.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const b = require('./browser');

const caseCount = Number(process.env.ARCHOURS_WEB_CASES || 300);
const seed = Number(process.env.ARCHOURS_WEB_SEED || 14);
const resultsFile = path.join(b.buildDir, 'web-same-results.tsv');

function generator(state) {
  return () => {  // mulberry32
    state = (state + 0x6D2B79F5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Numbers in the forms people type: whole, decimal, with an exponent, large
// and small, signed or not.
function randomValue(random) {
  const int = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
  const sign = () => ['', '', '-', '+'][int(0, 3)];
  switch (int(0, 5)) {
  case 0: return sign() + int(0, 400);
  case 1: return sign() + int(0, 999) + '.' + String(int(0, 9999)).padStart(4, '0').slice(0, int(1, 4));
  case 2: return sign() + '.' + int(1, 99999);
  case 3: return sign() + int(1, 9) + '.' + int(0, 999) + ['E', 'e'][int(0, 1)] + ['', '+', '-'][int(0, 2)] + int(0, 6);
  case 4: return sign() + int(1, 99999) + 'E' + int(5, 20);
  default: return sign() + int(0, 59) + '.' + int(0, 99);
  }
}

function makeCases() {
  const random = generator(seed);
  return Array.from({ length: caseCount }, () => [randomValue(random), randomValue(random), randomValue(random)]);
}

function linuxResult(values) {
  const program = process.env.ARCHOURS_BINARY || path.join(b.buildDir, 'archours');
  const out = execFileSync(program, [], { input: values.join('\n') + '\n\n', timeout: 5000, encoding: 'latin1' });
  const line = out.split('\r\n').find((l) => l.includes(' Hs. '));
  if (line === undefined) throw new Error('no result line for ' + values.join(' ') + ':\n' + out);
  return line.trimEnd();
}

let browser;
before(async () => {
  const lines = makeCases().map((values) => [...values, linuxResult(values)].join('\t'));
  fs.writeFileSync(resultsFile, lines.join('\n') + '\n');
  browser = await b.launch();
});
after(async () => { if (browser) await browser.close(); });

test(`the page gives the Linux build's result line for ${caseCount} random inputs`, { timeout: 120000 }, async () => {
  const cases = fs.readFileSync(resultsFile, 'utf8').trimEnd().split('\n').map((l) => l.split('\t'));
  const page = await b.openPage(browser);
  const differences = [];
  for (const [degrees, minutes, seconds, want] of cases) {
    for (const value of [degrees, minutes, seconds]) {
      await page.keyboard.type(value);
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction(() => document.body.dataset.state === 'waiting' &&
      [...document.querySelectorAll('#screen .row')].some((r) => r.textContent.includes('press ENTER to finish')));
    const got = await page.evaluate(() => [...document.querySelectorAll('#screen .row')]
      .map((r) => r.textContent).find((t) => t.includes(' Hs. ')));
    if ((got || '').trimEnd() !== want) differences.push(`${degrees} ${minutes} ${seconds}: ${got} against ${want}`);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.body.dataset.state === 'ended');
    await page.click('#again');
    await b.settled(page);
  }
  await page.close();
  console.log(`# same results: ${cases.length - differences.length} of ${cases.length}, ${differences.length} differences`);
  assert.deepEqual(differences, []);
});
