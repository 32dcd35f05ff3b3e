// The page around the program: its screen rows, the cursor, the keys, and
// the end with "Run again". The program calls Module.page (runtime/browser/
// page_platform.cpp); each run is a fresh instance of the program, which is
// compiled once (window.archoursProgram, in the page's first script).
//
// document.body.dataset tells how the run stands, for whoever drives the
// page: state is "loading", "running", "waiting" (for a key) or "ended";
// exitCode, bells, rowsDrawn and firstPrompt (milliseconds from the page's
// start to the first wait for a key) follow.
(function () {
  'use strict';

  const screen = document.getElementById('screen');
  const cursor = document.getElementById('cursor');
  const status = document.getElementById('status');
  const endedText = document.getElementById('ended');
  const again = document.getElementById('again');
  const info = document.body.dataset;

  const modifierBits = { shift: 1, ctrl: 2, alt: 4, altGraph: 8, meta: 16 };
  const fontSizes = { smallest: 10, largest: 22 };
  let shownColumns = 80;

  // The character width and row height per pixel of font size, measured
  // once: each measure lays the page out.
  let measuredRatio = null;
  function cellRatio() {
    if (measuredRatio) return measuredRatio;
    const probe = document.createElement('span');
    probe.textContent = 'M'.repeat(80);
    probe.style.fontSize = '100px';
    screen.appendChild(probe);
    const width = probe.getBoundingClientRect().width / 80 / 100;
    probe.remove();
    if (!width) return { width: 0.6, height: 1.25 };  // not laid out (yet): a guess
    measuredRatio = { width, height: 1.25 };
    return measuredRatio;
  }

  // The room for the screen, in pixels.
  function room() {
    return {
      width: Math.max(document.documentElement.clientWidth - 24, 100),
      height: Math.max(window.innerHeight - 80, 100),
    };
  }

  // The font as large as the window (its room, measured by the caller)
  // allows for this many columns.
  function fitScreen(columns, space) {
    const ratio = cellRatio();
    const size = Math.min(space.width / (columns * ratio.width), space.height / (25 * ratio.height));
    return Math.max(fontSizes.smallest, Math.min(fontSizes.largest, Math.floor(size)));
  }

  // 80 columns when they can be shown at a readable size, else 40.
  function chooseColumns(space) {
    return space.width / (80 * cellRatio().width) >= fontSizes.smallest ? 80 : 40;
  }

  function modifiersOf(e) {
    let bits = 0;
    if (e.shiftKey) bits |= modifierBits.shift;
    if (e.ctrlKey) bits |= modifierBits.ctrl;
    if (e.altKey) bits |= modifierBits.alt;
    if (e.getModifierState && e.getModifierState('AltGraph')) bits |= modifierBits.altGraph;
    if (e.metaKey) bits |= modifierBits.meta;
    return bits;
  }

  // A key's name as the program reads it: ASCII, at most 31 characters, NUL
  // after it. A name of other characters is a character, which the program
  // gets as its code point.
  function putName(heap, at, name) {
    const ascii = /^[\x20-\x7e]{0,31}$/.test(name) ? name : '';
    for (let i = 0; i < ascii.length; i++) heap[at + i] = ascii.charCodeAt(i);
    heap[at + ascii.length] = 0;
  }

  // Ctrl-C copies while something on the page is selected; otherwise it is
  // the program's break key.
  function wantsCopy(e) {
    if (!e.ctrlKey || e.code !== 'KeyC') return false;
    const selection = window.getSelection();
    return selection !== null && !selection.isCollapsed;
  }

  function run() {
    let rows = [];
    // Measured once for the run: measuring again once the program has
    // added its rows would lay the page out once more before it is shown.
    const space = room();
    let columns = chooseColumns(space);
    let wakeProgram = null;
    // The keys typed before the program can take them: while its instance is
    // made, and until it first waits for a key. They wait here in order, as
    // in a PC's type-ahead, and go to it then; null from then on.
    let typeAhead = [];
    let ended = false;
    let bells = 0;
    let rowsDrawn = 0;
    const module = {};

    const page = {
      columns: () => columns,
      setSize(newColumns, rowCount) {
        columns = newColumns;
        shownColumns = newColumns;
        for (const row of screen.querySelectorAll('.row')) row.remove();
        rows = [];
        for (let i = 0; i < rowCount; i++) {
          const row = document.createElement('div');
          row.className = 'row';
          screen.insertBefore(row, cursor);
          rows.push(row);
        }
        screen.style.setProperty('--size', fitScreen(columns, space) + 'px');
        screen.style.width = columns + 'ch';
      },
      setRow(row, html) {
        rows[row - 1].innerHTML = html;
        info.rowsDrawn = ++rowsDrawn;
      },
      setCursor(row, column, look, colour) {
        cursor.className = ['', 'underline', 'lower-half'][look] + ' f' + colour;
        cursor.style.setProperty('--row', row - 1);
        cursor.style.setProperty('--column', column - 1);
      },
      bell() {
        info.bells = ++bells;
        beep();
      },
      log(text) {
        console.log(text);
      },
      nextKey() {
        if (info.firstPrompt === undefined) info.firstPrompt = performance.now().toFixed(1);
        info.state = 'waiting';
        const key = new Promise((resolve) => { wakeProgram = resolve; });
        // Once the program is suspended on this wait, not from inside it.
        if (typeAhead) queueMicrotask(handOver);
        return key;
      },
      ended(code) {
        ended = true;
        document.removeEventListener('keydown', onKey, true);
        wakeProgram = null;
        cursor.className = '';
        info.exitCode = code;
        info.state = 'ended';
        endedText.textContent = 'The program ended with exit code ' + code + '.';
        status.hidden = false;
        again.focus();
      },
    };

    // True when the program took the key (it became a PC key). Called
    // directly, not through ccall, which gives a Promise while the program
    // waits; the names go through the program's buffer for them.
    function give([code, name, character, modifiers]) {
      const at = module._archours_key_names();
      putName(module.HEAPU8, at, code);
      putName(module.HEAPU8, at + 32, name);
      return module._archours_key(at, at + 32, character, modifiers) !== 0;
    }

    function wake() {
      if (!wakeProgram) return;
      const resume = wakeProgram;
      wakeProgram = null;
      info.state = 'running';
      resume();
    }

    // The program's first wait for a key: the keys typed before it go to it.
    function handOver() {
      const keys = typeAhead;
      typeAhead = null;
      if (ended || !keys) return;
      let taken = false;
      for (const key of keys) taken = give(key) || taken;
      if (taken) wake();
    }

    function onKey(e) {
      if (ended || e.isComposing || wantsCopy(e)) return;
      const character = [...e.key].length === 1 ? e.key.codePointAt(0) : 0;
      const key = [e.code, e.key, character, modifiersOf(e)];
      if (typeAhead) {
        // Whether the program takes it is known only later: all but the
        // browser's own keys (with Meta, which the program never takes) are
        // kept from the browser now.
        if (e.metaKey) return;
        typeAhead.push(key);
      } else {
        if (!give(key)) return;
        wake();
      }
      e.preventDefault();
      e.stopPropagation();
    }

    function failed(error) {
      document.removeEventListener('keydown', onKey, true);
      if (ended) return;
      info.state = 'failed';
      endedText.textContent = 'The program could not run: ' + (error && error.message ? error.message : error);
      status.hidden = false;
    }

    status.hidden = true;
    delete info.exitCode;
    info.bells = 0;
    info.state = 'running';
    document.addEventListener('keydown', onKey, true);
    module.page = page;
    module.print = (text) => console.log(text);
    module.printErr = (text) => console.error(text);
    // An instance of the program compiled once (window.archoursProgram).
    module.instantiateWasm = (imports, receive) => {
      window.archoursProgram
        .then((program) => WebAssembly.instantiate(program, imports).then((instance) => receive(instance, program)))
        .catch(failed);
      return {};
    };
    // The module's own end (the exit after ended()) is no error.
    createArchours(module).catch(failed);
  }

  let audio = null;
  function beep() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const level = audio.createGain();
      tone.frequency.value = 800;
      level.gain.value = 0.05;
      tone.connect(level).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } catch (e) {
      // A page without sound still runs.
    }
  }

  // A PC keeps its text mode; the font follows the window.
  window.addEventListener('resize', () => {
    screen.style.setProperty('--size', fitScreen(shownColumns, room()) + 'px');
  });
  again.addEventListener('click', run);
  run();
})();
