// The page's memory over many "Run again"s: web/archours.html is opened in
// headless Chromium, and each run is ended (Ctrl-C and a key) and started
// again by Enter on "Run again", RUNS times (with --typical each run is the
// typical one, 123, 45 and 30, ended by Enter; with --pause=MS each run
// waits that many milliseconds before it ends, as a person would). Every
// EVERY runs it prints the page's renderer process's resident memory (VmRSS,
// and its anonymous and shared memory parts, from /proc), the page's
// JavaScript heap and its counts of DOM nodes, documents, listeners and
// array buffer contents (DevTools' Performance.getMetrics). With --gc it
// asks for a full garbage collection before each reading
// (HeapProfiler.collectGarbage). Linux only (/proc); it asserts nothing.
//   node bench/web_run_again_memory.js [RUNS [EVERY]] [--gc] [--typical] [--pause=MS]
//   (from the repository root, after tools/build-web; defaults 600 and 50)
'use strict';

const fs = require('fs');
const b = require('../tests/web/browser');

const args = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const collect = process.argv.includes('--gc');
const typical = process.argv.includes('--typical');
const pause = Number((process.argv.find((a) => a.startsWith('--pause=')) || '=0').split('=')[1]);
const runs = Number(args[0] || 600);
const every = Number(args[1] || 50);

function kib(pid, field) {
  const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  return m ? Number(m[1]) : NaN;
}

// The page's renderer: of the browser's renderers, the one that has used
// the most processor time (the page does all the work).
async function rendererPid(browser) {
  const { processInfo } = await browser.connection.send('SystemInfo.getProcessInfo');
  const renderers = processInfo.filter((p) => p.type === 'renderer').sort((x, y) => y.cpuTime - x.cpuTime);
  return renderers[0].id;
}

async function reading(browser, page, run) {
  if (collect) await page.send('HeapProfiler.collectGarbage');
  const { metrics } = await page.send('Performance.getMetrics');
  const m = Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
  const pid = await rendererPid(browser);
  const mib = (k) => (k / 1024).toFixed(1);
  console.log([
    String(run).padStart(5),
    mib(kib(pid, 'VmRSS')).padStart(8),
    mib(kib(pid, 'RssAnon')).padStart(8),
    mib(kib(pid, 'RssShmem')).padStart(8),
    (m.JSHeapUsedSize / 1048576).toFixed(1).padStart(8),
    String(m.Nodes).padStart(6),
    String(m.Documents).padStart(5),
    String(m.JSEventListeners).padStart(5),
    String(m.ArrayBufferContents).padStart(5),
  ].join(' '));
}

async function main() {
  const browser = await b.launch();
  try {
    const page = await b.openPage(browser);
    await page.send('Performance.enable');
    if (collect) await page.send('HeapProfiler.enable');
    console.log(`${runs} ${typical ? 'typical runs' : 'runs ended by Ctrl-C'}, a reading every ${every}`
      + (pause ? `, ${pause} ms of pause in each` : '') + (collect ? ', after a full garbage collection' : ''));
    console.log('  run  RSS MiB anon MiB shm MiB heap MiB  nodes  docs lsnrs  bufs');
    await reading(browser, page, 0);
    for (let run = 1; run <= runs; run++) {
      await b.play(page, typical ? ['123\r', '45\r', '30\r', '\r'] : [{ key: 'KeyC', ctrl: true }, 'x']);
      if (await page.evaluate(() => document.body.dataset.state) !== 'ended') throw new Error(`run ${run} did not end`);
      await page.keyboard.press('Enter');  // "Run again" has the focus
      await b.settled(page);
      if (pause) await new Promise((resolve) => setTimeout(resolve, pause));
      if (run % every === 0) await reading(browser, page, run);
    }
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
