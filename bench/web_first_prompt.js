// Time to the first prompt of web/archours.html against a static page of the
// same 25 rows, loaded alternately in one run of headless Chromium.
//
// The static page is made here from the page itself: its document at the
// first prompt with every script taken out (the same style, rows, font size
// and cursor). Then LOADS times each, page then static page, each load from
// disk in a fresh browser context (no cache). For both the time is the first
// contentful paint from the start of the navigation: the page shows nothing
// before its program draws the screen, and it draws the whole screen before
// it first waits for a key, so that paint is the prompt becoming visible.
// For the page the time of that first wait (the program's own mark,
// document.body.dataset.firstPrompt) is printed too.
// With --against OTHER, the page and OTHER (another build of it, say the
// one before a change) are loaded alternately instead, each with both
// times, first the one then the other by turns.
//   node bench/web_first_prompt.js [LOADS] [--against OTHER.html]     (run from the repository root)
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const b = require('../tests/web/browser');

async function inFreshContext(browser, url, measure) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.goto(url, { timeout: b.waitLimit });
    return await measure(page);
  } finally {
    await context.close();
  }
}

const firstContentfulPaint = (page) => page.waitForFunction(() => {
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  return paint && paint.startTime;
}, { timeout: b.waitLimit });

async function staticCopy(browser, file) {
  const html = await inFreshContext(browser, 'file://' + b.pagePath, async (page) => {
    await page.waitForFunction(() => document.body.dataset.firstPrompt !== undefined, { timeout: b.waitLimit });
    return page.evaluate(() => {
      const copy = document.documentElement.cloneNode(true);
      for (const script of copy.querySelectorAll('script')) script.remove();
      return '<!DOCTYPE html>\n' + copy.outerHTML;
    });
  });
  const rows = (html.match(/class="row"/g) || []).length;
  if (rows !== 25) throw new Error(`the page's first screen has ${rows} rows, not 25`);
  fs.writeFileSync(file, html);
  return html.length;
}

function summary(times) {
  const sorted = [...times].sort((x, y) => x - y);
  return { median: sorted[Math.floor((sorted.length - 1) / 2)], low: sorted[0], high: sorted[sorted.length - 1] };
}

const ms = (s) => `median ${s.median.toFixed(1)} ms (range ${s.low.toFixed(1)} to ${s.high.toFixed(1)})`;

// Both times of one load of a build of the page.
async function pageTimes(browser, file) {
  return inFreshContext(browser, 'file://' + file, async (p) => {
    const paint = await firstContentfulPaint(p);
    await p.waitForFunction(() => document.body.dataset.firstPrompt !== undefined, { timeout: b.waitLimit });
    return { paint, wait: Number(await p.evaluate(() => document.body.dataset.firstPrompt)) };
  });
}

async function against(loads, other) {
  const browser = await b.launch();
  const times = { page: [], other: [] };
  try {
    for (let i = 0; i < loads; i++) {
      const order = i % 2 ? [['other', other], ['page', b.pagePath]] : [['page', b.pagePath], ['other', other]];
      for (const [name, file] of order) times[name].push(await pageTimes(browser, file));
    }
  } finally {
    await browser.close();
  }
  for (const [what, label] of [['paint', 'first prompt visible'], ['wait', "program's first wait"]]) {
    const p = summary(times.page.map((t) => t[what])), o = summary(times.other.map((t) => t[what]));
    console.log(`${label}: page ${ms(p)}; ${path.basename(other)} ${ms(o)}; ratio of the medians ` +
      `${(p.median / o.median).toFixed(3)}, ${loads} loads each`);
  }
}

async function main() {
  const loads = Number(process.argv[2] || 21);
  const at = process.argv.indexOf('--against');
  if (at > 0) return against(loads, path.resolve(process.argv[at + 1]));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'archours-static-'));
  const staticFile = path.join(dir, 'static.html');
  const browser = await b.launch();
  const page = [], prompt = [], still = [];
  try {
    const size = await staticCopy(browser, staticFile);
    console.log(`static page of the same 25 rows: ${size} bytes, no script`);
    for (let i = 0; i < loads; i++) {
      await inFreshContext(browser, 'file://' + b.pagePath, async (p) => {
        page.push(await firstContentfulPaint(p));
        await p.waitForFunction(() => document.body.dataset.firstPrompt !== undefined, { timeout: b.waitLimit });
        prompt.push(Number(await p.evaluate(() => document.body.dataset.firstPrompt)));
      });
      still.push(await inFreshContext(browser, 'file://' + staticFile, firstContentfulPaint));
    }
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const round = (v) => v.toFixed(1);
  console.log('page, first contentful paint (ms):', page.map(round).join(' '));
  console.log('page, first wait for a key (ms):  ', prompt.map(round).join(' '));
  console.log('static page, first contentful paint (ms):', still.map(round).join(' '));
  const p = summary(page), s = summary(still), w = summary(prompt);
  const pairs = summary(page.map((t, i) => t / still[i]));
  console.log(`page, first prompt visible:        ${ms(p)}, ${loads} loads`);
  console.log(`page, program's first wait:        ${ms(w)}`);
  console.log(`static page, its rows visible:     ${ms(s)}, ${loads} loads`);
  console.log(`ratio of the medians, page / static page: ${(p.median / s.median).toFixed(2)}` +
    ` (load by load: median ${pairs.median.toFixed(2)}, range ${pairs.low.toFixed(2)} to ${pairs.high.toFixed(2)})`);
}

main().catch((e) => { console.error(e); process.exit(1); });
