// Lighthouse's four scores for web/archours.html, on mobile and on desktop:
// the page served from the loopback (Lighthouse takes no file:// address)
// to headless Chromium. Prints each score and every audit that did not pass.
// Not part of CI (a run takes some seconds per form factor).
//   (cd tests/web && npm ci) && node bench/web_lighthouse.js     (from the repository root, after tools/build-web)
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const clients = path.join(__dirname, '..', 'tests', 'web', 'node_modules');
const page = process.env.ARCHOURS_PAGE || path.join(__dirname, '..', 'web', 'archours.html');

function serve() {
  const server = http.createServer((request, response) => {
    if (request.url !== '/archours.html') { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(fs.readFileSync(page));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function main() {
  const { default: lighthouse, desktopConfig } = await import(path.join(clients, 'lighthouse', 'core', 'index.js'));
  const chromeLauncher = await import(path.join(clients, 'chrome-launcher', 'dist', 'index.js'));
  const server = await serve();
  const chrome = await chromeLauncher.launch({
    chromePath: process.env.ARCHOURS_CHROMIUM || '/usr/bin/chromium',
    chromeFlags: ['--headless', '--disable-gpu', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
  let failed = 0;
  try {
    const url = `http://127.0.0.1:${server.address().port}/archours.html`;
    for (const [name, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
      const { lhr } = await lighthouse(url, { port: chrome.port, output: 'json', logLevel: 'error' }, config);
      const scores = Object.values(lhr.categories).map((c) => `${c.title} ${Math.round(c.score * 100)}`);
      console.log(`${name}: ${scores.join(', ')}`);
      for (const audit of Object.values(lhr.audits)) {
        if (audit.score !== null && audit.score < 1 && ['binary', 'numeric'].includes(audit.scoreDisplayMode)) {
          console.log(`  ${audit.id}: ${audit.score} ${audit.displayValue || ''}`);
        }
      }
      failed += Object.values(lhr.categories).filter((c) => c.score < 1).length;
    }
  } finally {
    await chrome.kill();
    server.close();
  }
  process.exitCode = failed ? 1 : 0;
}

main().catch((error) => {
  console.error(error);
  process.exit(2);
});
