// The functions of the program that can be on the stack while it waits: the
// only ones Asyncify needs to instrument (-sASYNCIFY_ONLY). Read from the
// program's text form (wasm-dis of the same build with its names kept).
//
// A function is listed when it calls, directly or through any chain, one of
// the waiting imports named on the command line. A call through the table
// (call_indirect, or an invoke_* import, which a call that may throw becomes)
// goes to its target when that is a constant, else to every table function
// of its type. The one exception: the C++ library's new handler and
// terminate handler, which the program never sets (checked below), so that
// every allocation is not taken to wait.
//   node web/wait_paths.js PROGRAM.wat OUT.txt WAITING_IMPORT...
'use strict';
const fs = require('fs');

const [watFile, outFile, ...waiting] = process.argv.slice(2);
if (!outFile || waiting.length === 0) {
  console.error('usage: node web/wait_paths.js PROGRAM.wat OUT.txt WAITING_IMPORT...');
  process.exit(2);
}

// The text as nested arrays: "(call $f (i32.const 1))" is ['call', '$f', ['i32.const', '1']].
function parse(text) {
  const stack = [[]];
  for (let i = 0; i < text.length;) {
    const c = text[i];
    if (c === '(' && text[i + 1] === ';') {
      i = text.indexOf(';)', i) + 2;
    } else if (c === '(') {
      stack.push([]);
      i++;
    } else if (c === ')') {
      const done = stack.pop();
      stack[stack.length - 1].push(done);
      i++;
    } else if (c === '"') {
      let j = i + 1;
      while (text[j] !== '"') j += text[j] === '\\' ? 2 : 1;
      stack[stack.length - 1].push(text.slice(i, j + 1));
      i = j + 1;
    } else if (/\s/.test(c)) {
      i++;
    } else {
      let j = i;
      while (j < text.length && !/[\s()]/.test(text[j])) j++;
      stack[stack.length - 1].push(text.slice(i, j));
      i = j;
    }
  }
  if (stack.length !== 1) throw new Error(`${watFile}: unbalanced text`);
  return stack[0][0];
}

const isList = (x) => Array.isArray(x);
const nameOf = (token) => token.slice(1);  // "$main" -> "main"

// "i32 i32=>i32" from the (param ...) and (result ...) items of a function or type.
function signature(items) {
  const params = [], results = [];
  for (const item of items.filter(isList)) {
    if (item[0] === 'param') params.push(...item.slice(1).filter((t) => !t.startsWith('$')));
    if (item[0] === 'result') results.push(...item.slice(1));
  }
  return params.join(' ') + '=>' + results.join(' ');
}

// invoke_vii(table index, a, b) calls a function of type "i32 i32=>".
const letters = { v: '', i: 'i32', j: 'i64', f: 'f32', d: 'f64' };
function invokedSignature(invoke) {
  const [result, ...params] = invoke.slice('invoke_'.length);
  return params.map((p) => letters[p]).join(' ') + '=>' + letters[result];
}

const program = parse(fs.readFileSync(watFile, 'utf8'));
if (!isList(program) || program[0] !== 'module') throw new Error(`${watFile}: not a module's text`);

const types = new Map();     // type name -> signature
const signatures = new Map();  // function -> signature
const imported = new Set();
const table = [];            // slot -> function
const bodies = new Map();    // function -> its items
for (const item of program.filter(isList)) {
  if (item[0] === 'type') types.set(nameOf(item[1]), signature(item[2].slice(1)));
  if (item[0] === 'import' && isList(item[3]) && item[3][0] === 'func') {
    imported.add(nameOf(item[3][1]));
    signatures.set(nameOf(item[3][1]), signature(item[3].slice(2)));
  }
  if (item[0] === 'func') {
    signatures.set(nameOf(item[1]), signature(item.slice(2)));
    bodies.set(nameOf(item[1]), item);
  }
  if (item[0] === 'elem') {
    const offset = item.find((x) => isList(x) && x[0] === 'i32.const');
    const names = item.slice(item.indexOf(offset) + 1).filter((x) => typeof x === 'string' && x.startsWith('$'));
    names.forEach((name, k) => { table[Number(offset[1]) + k] = nameOf(name); });
  }
}

for (const name of waiting) {
  if (!imported.has(name)) throw new Error(`${watFile}: no import ${name}: the waits are named otherwise now`);
}
if (!bodies.has('main')) throw new Error(`${watFile}: no function main: the names were not kept`);

const handlerCallers = { 'operator\\20new\\28unsigned\\20long\\29': 'set_new_handler', 'std::terminate\\28\\29': 'set_terminate' };
for (const setter of Object.values(handlerCallers)) {
  for (const name of bodies.keys()) {
    if (name.includes(setter)) throw new Error(`${watFile}: ${name} is in the program: its handler calls can wait`);
  }
}

// Each function's calls: { to } for a known target, { type } for any table
// function of that type. A constant slot that is empty (0, the null
// pointer) traps: no call.
const slotTarget = (slot) => ({ to: table[Number(slot)] });
const calls = new Map();
for (const [name, body] of bodies) {
  const out = [];
  const walk = (e) => {
    if (!isList(e)) return;
    const handler = name in handlerCallers;
    if (e[0] === 'call' && nameOf(e[1]).startsWith('invoke_')) {
      const first = e[2];
      if (isList(first) && first[0] === 'i32.const') out.push(slotTarget(first[1]));
      else if (!handler) out.push({ type: invokedSignature(nameOf(e[1])) });
    } else if (e[0] === 'call') {
      out.push({ to: nameOf(e[1]) });
    } else if (e[0] === 'call_indirect') {
      const callee = e[e.length - 1];
      const type = e.find((x) => isList(x) && x[0] === 'type');
      if (isList(callee) && callee[0] === 'i32.const') out.push(slotTarget(callee[1]));
      else if (!handler) out.push({ type: types.get(nameOf(type[1])) });
    }
    e.forEach(walk);
  };
  walk(body);
  calls.set(name, out);
}

const callers = new Map();
const edge = (from, to) => {
  if (!callers.has(to)) callers.set(to, new Set());
  callers.get(to).add(from);
};
for (const [from, list] of calls) {
  for (const c of list) {
    if (!('to' in c)) {
      for (const f of table) if (f && signatures.get(f) === c.type) edge(from, f);
    } else if (c.to !== undefined) {
      edge(from, c.to);
    }
  }
}

const under = new Set();
const todo = [...waiting];
while (todo.length) {
  for (const f of callers.get(todo.pop()) || []) {
    if (!under.has(f)) {
      under.add(f);
      todo.push(f);
    }
  }
}
if (!under.has('main')) throw new Error(`${watFile}: main is not found to wait: the calls were not read`);

// The names as the compiler wrote them ("f(int)", not "f\28int\29").
const readable = (name) => name.replace(/\\([0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
const list = [...under].map(readable).sort();
fs.writeFileSync(outFile, list.join('\n') + '\n');
console.log(`${outFile}: ${list.length} of ${bodies.size} functions can be under a wait`);
