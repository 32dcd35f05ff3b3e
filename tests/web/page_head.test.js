// What an accessibility checker and a search engine read of the page: one
// heading of the first level, which takes no room on the screen, and a
// description.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const b = require('./browser');

const held = b.browserForFile();

test('the page has one h1, hidden from sight, and a meta description', { timeout: 30000 }, async () => {
  const page = await b.openPage(held.browser);
  const head = await page.evaluate(() => {
    const headings = [...document.querySelectorAll('h1')];
    const box = headings.length ? headings[0].getBoundingClientRect() : null;
    const screen = document.getElementById('screen').getBoundingClientRect();
    const description = document.querySelector('meta[name="description"]');
    return {
      headings: headings.map((h) => h.textContent),
      width: box && box.width,
      height: box && box.height,
      screenTop: screen.top,
      description: description ? description.content : null,
    };
  });
  assert.equal(head.headings.length, 1, 'one h1');
  assert.match(head.headings[0], /archours/);
  assert.ok(head.width <= 1 && head.height <= 1, `the h1 is ${head.width} x ${head.height} px`);
  // The main element's padding, as without the heading.
  assert.equal(head.screenTop, 8, 'the screen starts where it did');
  assert.ok(head.description && head.description.length >= 50, 'a meta description');
  await page.close();
});

// A server sees one request: the page, and no icon asked for after it.
test('served over HTTP, the page asks for nothing but itself', { timeout: 30000 }, async () => {
  const http = require('http');
  const fs = require('fs');
  const asked = [];
  const server = http.createServer((request, response) => {
    asked.push(request.url);
    if (request.url !== '/archours.html') { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(fs.readFileSync(b.pagePath));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const page = await held.browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/archours.html`, { timeout: b.waitLimit });
    await b.settled(page);
    // An icon is asked for after the load, if at all.
    await new Promise((resolve) => setTimeout(resolve, 500));
    await page.close();
  } finally {
    server.close();
  }
  assert.deepEqual(asked, ['/archours.html']);
});
