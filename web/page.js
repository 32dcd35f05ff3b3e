// The page around the program: its screen rows, the cursor, the keys (from
// the keyboard, and on touch screens from the input element and a row of
// editing keys), what a screen reader is told, and the end with "Run
// again". The program calls Module.page (runtime/browser/page_platform.cpp);
// each run is a fresh instance of the program, which is compiled once
// (window.archoursProgram, in the page's first script).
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
  const keys = document.getElementById('keys');
  const keysAt = document.getElementById('at');
  const said = document.getElementById('said');
  const touchKeys = document.getElementById('touch-keys');
  const letters = document.getElementById('letters');
  const info = document.body.dataset;

  const modifierBits = { shift: 1, ctrl: 2, alt: 4, altGraph: 8, meta: 16 };
  const smallestSize = 8;
  const lineLimit = 255;   // the most a typed line holds
  const saidLimit = 60;    // announcements kept for reading back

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

  // The room for the screen's width, in CSS pixels.
  function roomWidth() {
    return Math.max(document.documentElement.clientWidth - 24, 100);
  }

  // The text's size as on any page, in CSS pixels, which the browser's zoom
  // multiplies.
  function pageSize() {
    return 1.125 * parseFloat(getComputedStyle(document.documentElement).fontSize);
  }

  // 80 columns where they fit at the page's size, else 40, made smaller
  // only where even 40 would not fit.
  function chooseColumns(width, size) {
    return 80 * cellRatio().width * size <= width ? 80 : 40;
  }

  function textSize(columns, width, size) {
    const fits = Math.floor(width / (columns * cellRatio().width));
    return Math.max(smallestSize, Math.min(size, fits));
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

  // The keys go to the program while its input has the focus, or nothing
  // has; after Ctrl-. (a key the PC has not) they are the browser's until
  // the input has the focus again.
  let released = false;
  function keysAreOurs() {
    const active = document.activeElement;
    return !released && (active === keys || active === null || active === document.body);
  }

  function isLeaveKey(e) {
    return e.ctrlKey && !e.altKey && !e.metaKey && (e.key === '.' || e.code === 'Period');
  }

  // Text typed into the input element (a phone's keyboard, a paste): each
  // character as a key with no physical key, controls dropped.
  function typedKeys(text) {
    return [...text].filter((c) => c >= ' ' && !(c >= '\x7f' && c <= '\x9f')).slice(0, lineLimit)
      .map((c) => ['', c, c.codePointAt(0), 0]);
  }

  const inputKeys = {
    deleteContentBackward: ['Backspace', 'Backspace', 0, 0],
    deleteContentForward: ['Delete', 'Delete', 0, 0],
    insertLineBreak: ['Enter', 'Enter', 0, 0],
    insertParagraph: ['Enter', 'Enter', 0, 0],
  };

  function run() {
    let rows = [];
    // Measured once for the run: measuring again once the program has
    // added its rows would lay the page out once more before it is shown.
    const width = roomWidth();
    const size = pageSize();
    let columns = chooseColumns(width, size);
    let wakeProgram = null;
    // The keys typed before the program can take them: while its instance is
    // made, and until it first waits for a key. They wait here in order, as
    // in a PC's type-ahead, and go to it then; null from then on.
    let typeAhead = [];
    let ended = false;
    let bells = 0;
    let rowsDrawn = 0;
    // What the screen reader has been told of each row, and the cursor's row then.
    let toldRows = [];
    let toldCursorRow = 0;
    let cursorRow = 0;
    let composing = false;
    // The input takes the focus at once when a button started the run (its
    // keys come at once); on the first load of a page that shows, once the
    // first screen is painted, which it would delay: until then nothing has
    // the focus, and the keys are the program's all the same.
    let focusOnceShown = document.activeElement === document.body && document.visibilityState === 'visible';
    const module = {};

    const page = {
      columns: () => columns,
      setSize(newColumns, rowCount) {
        columns = newColumns;
        for (const row of screen.querySelectorAll('.row')) row.remove();
        rows = [];
        for (let i = 0; i < rowCount; i++) {
          const row = document.createElement('div');
          row.className = 'row';
          screen.insertBefore(row, cursor);
          rows.push(row);
        }
        screen.style.setProperty('--size', textSize(columns, width, size) + 'px');
        screen.style.width = columns + 'ch';
        toldRows = [];
        toldCursorRow = 0;
      },
      setRow(row, html) {
        const element = rows[row - 1];
        element.innerHTML = html;
        // Blank rows are nothing to a screen reader.
        if (element.textContent.trim()) element.removeAttribute('aria-hidden');
        else element.setAttribute('aria-hidden', 'true');
        info.rowsDrawn = ++rowsDrawn;
      },
      setCursor(row, column, look, colour) {
        cursor.className = ['', 'underline', 'lower-half'][look] + ' f' + colour;
        for (const element of [cursor, keysAt]) {
          element.style.setProperty('--row', row - 1);
          element.style.setProperty('--column', column - 1);
        }
        // A line is typed only where the cursor shows.
        cursorRow = look ? row : 0;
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
        tell(cursorRow);
        mirror();
        if (focusOnceShown) {
          focusOnceShown = false;
          requestAnimationFrame(() => setTimeout(() => {
            if (document.activeElement === document.body) keys.focus({ preventScroll: true });
          }));
        }
        info.state = 'waiting';
        const key = new Promise((resolve) => { wakeProgram = resolve; });
        // Once the program is suspended on this wait, not from inside it.
        if (typeAhead) queueMicrotask(handOver);
        return key;
      },
      ended(code) {
        ended = true;
        listen(false);
        wakeProgram = null;
        cursor.className = '';
        tell(0);
        info.exitCode = code;
        info.state = 'ended';
        endedText.textContent = 'The program ended with exit code ' + code + '.';
        say([endedText.textContent]);
        status.hidden = false;
        document.body.classList.remove('typing');
        again.focus();
      },
    };

    // The lines of one moment go in as one text, one line each, as a
    // terminal's output reaches its reader: spoken in their order.
    function say(lines) {
      if (!lines.length) return;
      const news = document.createElement('p');
      news.textContent = lines.join('\n');
      said.appendChild(news);
      while (said.childElementCount > saidLimit) said.firstElementChild.remove();
    }

    // How many rows the screen has scrolled since the reader was last told:
    // the fewest with which every row told then (but the one being typed)
    // is where it was.
    function scrolledBy(now) {
      for (let by = 0; by < now.length; by++) {
        let same = true;
        for (let i = 0; i + by < toldRows.length && same; i++) {
          const before = toldRows[i + by];
          same = !before || i + by + 1 === toldCursorRow || now[i] === before;
        }
        if (same) return by;
      }
      return now.length;
    }

    // Tells the screen reader what the screen shows that it has not heard,
    // row by row, as a terminal's reader speaks new output: a row the cursor
    // has just come to (a question), and rows that changed above it (the
    // answer once it is entered, a refusal, the result). The row being typed
    // is the input element's own echo until the cursor leaves it.
    function tell(nowCursorRow) {
      const now = rows.map((row) => row.textContent.trimEnd());
      const by = scrolledBy(now);
      const typing = nowCursorRow !== 0 && nowCursorRow + by === toldCursorRow;
      const told = [];
      const lines = [];
      now.forEach((text, i) => {
        const before = toldRows[i + by] || '';
        if (typing && i + 1 === nowCursorRow) { told[i] = before; return; }
        told[i] = text;
        if (text === before) return;
        const news = (text.startsWith(before) ? text.slice(before.length) : text).trim().replace(/\s+/g, ' ');
        if (news) lines.push(news);
      });
      toldRows = told;
      toldCursorRow = nowCursorRow;
      say(lines);
    }

    // The input element holds what is typed on the cursor's row (after the
    // question, which the reader was told), its caret at the cursor: what a
    // screen reader echoes, and something for a phone's Backspace to delete.
    function mirror() {
      if (composing || !cursorRow || !rows[cursorRow - 1]) return;
      const question = toldRows[cursorRow - 1] || '';
      const row = rows[cursorRow - 1].textContent;
      const from = row.startsWith(question) ? question.length : 0;
      keys.value = row.slice(from).trimEnd();
      const column = Number(cursor.style.getPropertyValue('--column')) || 0;
      const at = Math.max(0, Math.min(column - from, keys.value.length));
      if (keys.selectionStart === at && keys.selectionEnd === at) return;
      try {
        keys.setSelectionRange(at, at);
      } catch (e) {
        // an input that takes no selection
      }
    }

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
      const typed = typeAhead;
      typeAhead = null;
      if (ended || !typed) return;
      let taken = false;
      for (const key of typed) taken = give(key) || taken;
      if (taken) wake();
    }

    // A key for the program: kept for it until its first wait, else given
    // to it now. True when it took the key.
    function enter(key) {
      if (ended) return false;
      if (typeAhead) {
        typeAhead.push(key);
        return true;
      }
      if (!give(key)) return false;
      wake();
      return true;
    }

    function onKey(e) {
      if (ended || e.isComposing || !keysAreOurs() || wantsCopy(e)) return;
      if (isLeaveKey(e)) {
        released = true;
        keys.blur();
        return;
      }
      const character = [...e.key].length === 1 ? e.key.codePointAt(0) : 0;
      const key = [e.code, e.key, character, modifiersOf(e)];
      // Before the program's first wait, whether it takes a key is not known
      // yet: all but the browser's own keys (with Meta, which the program
      // never takes) are kept from the browser then.
      if (typeAhead && e.metaKey) return;
      if (!enter(key)) return;
      e.preventDefault();
      e.stopPropagation();
    }

    // What the input element would have taken in: the program's keys
    // instead. A paste comes here too (its data, or in some engines its
    // dataTransfer), as typed keys.
    function onBeforeInput(e) {
      if (ended || e.isComposing || e.inputType === 'insertCompositionText') return;
      e.preventDefault();
      if (inputKeys[e.inputType]) enter(inputKeys[e.inputType]);
      else if (e.inputType.startsWith('insert')) {
        const text = e.data ?? (e.dataTransfer ? e.dataTransfer.getData('text/plain') : '');
        typedKeys(text).forEach(enter);
      }
    }

    function onCompositionEnd(e) {
      composing = false;
      if (!ended) typedKeys(e.data || '').forEach(enter);
      mirror();
    }

    // An input that came with no beforeinput (or a composition's text) is
    // not kept: the element holds what the program shows typed again.
    function onInput() {
      if (!composing) mirror();
    }

    function onCompositionStart() {
      composing = true;
    }

    // The editing row: a touch or a click types its key, and the input
    // keeps the focus (and the phone its keyboard).
    function onTouchKey(e) {
      const button = e.target.closest('button[data-key]');
      if (!button) return;
      const code = button.dataset.key;
      enter(button.dataset.ctrl ? [code, 'c', 99, modifierBits.ctrl] : [code, code, 0, 0]);
      keys.focus({ preventScroll: true });
    }

    const listening = [
      [document, 'keydown', onKey, true], [keys, 'beforeinput', onBeforeInput],
      [keys, 'compositionstart', onCompositionStart], [keys, 'compositionend', onCompositionEnd],
      [keys, 'input', onInput], [touchKeys, 'click', onTouchKey],
    ];
    const listen = (on) => {
      for (const [target, type, fn, capture] of listening) {
        if (on) target.addEventListener(type, fn, capture);
        else target.removeEventListener(type, fn, capture);
      }
    };

    function failed(error) {
      listen(false);
      if (ended) return;
      info.state = 'failed';
      endedText.textContent = 'The program could not run: ' + (error && error.message ? error.message : error);
      status.hidden = false;
    }

    status.hidden = true;
    delete info.exitCode;
    info.bells = 0;
    info.state = 'running';
    listen(true);
    keys.value = '';
    released = false;
    if (!focusOnceShown) keys.focus({ preventScroll: true });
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

  // The leave hint shows while the input has the focus.
  keys.addEventListener('focus', () => {
    released = false;
    document.body.classList.add('typing');
  });
  keys.addEventListener('blur', () => document.body.classList.remove('typing'));
  // A click or a tap on the screen gives the program the keys (and a phone
  // its keyboard), but not while it selects text to copy. The focus is
  // taken anew, within the tap: a phone opens its keyboard only for a focus
  // that a tap gives.
  screen.addEventListener('click', () => {
    const selection = window.getSelection();
    if (info.state === 'ended' || (selection && !selection.isCollapsed)) return;
    if (document.activeElement === keys) keys.blur();
    keys.focus({ preventScroll: true });
  });
  // The editing keys a phone's keyboard lacks, once the page is touched.
  document.addEventListener('pointerdown', (e) => { if (e.pointerType === 'touch') touchKeys.hidden = false; });
  touchKeys.addEventListener('pointerdown', (e) => { if (e.target.closest('button')) e.preventDefault(); });
  // The phone's keyboard for numbers, or the whole one (for the exponent's E).
  letters.addEventListener('click', () => {
    const whole = keys.inputMode !== 'text';
    keys.inputMode = whole ? 'text' : 'decimal';
    letters.textContent = whole ? '123' : 'ABC';
    letters.setAttribute('aria-pressed', String(whole));
    keys.blur();
    keys.focus({ preventScroll: true });
  });
  again.addEventListener('click', run);
  run();
})();
