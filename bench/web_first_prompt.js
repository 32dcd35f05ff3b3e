// Time to the first prompt of web/archours.html: the page is opened LOADS
// times from disk in headless Chromium, each in a fresh browser context (no
// cache), and the time from the start of its navigation to the program's
// first wait for a key is read from the page. Prints each load's time, then
// the median and the range.
//   node bench/web_first_prompt.js [LOADS]     (run from the repository root)
'use strict';

const b = require('../tests/web/browser');

async function main() {
  const loads = Number(process.argv[2] || 21);
  const browser = await b.launch();
  const times = [];
  try {
    for (let i = 0; i < loads; i++) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.goto('file://' + b.pagePath, { timeout: b.waitLimit });
      await page.waitForFunction(() => document.body.dataset.firstPrompt !== undefined, { timeout: b.waitLimit });
      times.push(Number(await page.evaluate(() => document.body.dataset.firstPrompt)));
      await context.close();
    }
  } finally {
    await browser.close();
  }
  console.log('loads (ms):', times.join(' '));
  const sorted = [...times].sort((x, y) => x - y);
  const median = sorted[Math.floor((sorted.length - 1) / 2)];
  console.log(`time to first prompt: median ${median.toFixed(1)} ms (range ${sorted[0].toFixed(1)} to ${sorted[sorted.length - 1].toFixed(1)}, ${loads} loads)`);
}

main().catch((e) => { console.error(e); process.exit(1); });
