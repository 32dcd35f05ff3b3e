// Writes the one-file page: the template with, in place of its markers, the
// WebAssembly (gzip, then base64), the program's script and the page's own.
//   node web/assemble.js TEMPLATE MODULE_JS MODULE_WASM PAGE_JS OUT_HTML
'use strict';
const fs = require('fs');
const zlib = require('zlib');

const [template, moduleJs, moduleWasm, pageJs, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node web/assemble.js TEMPLATE MODULE_JS MODULE_WASM PAGE_JS OUT_HTML');
  process.exit(2);
}

// Inside a script element the text must not close the element or open a
// comment; in JavaScript "<\/" and "<\!" read as "</" and "<!".
function inlinable(js) {
  return js.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
}

// The page's own script as it runs: without its comment lines and its
// indentation (its text has no string or template that spans lines).
function withoutComments(js) {
  return js.split('\n').map((line) => line.trimStart()).filter((line) => line && !line.startsWith('//')).join('\n');
}

function place(html, marker, text) {
  const at = html.indexOf(marker);
  if (at < 0 || html.indexOf(marker, at + 1) >= 0) throw new Error('marker ' + marker + ' must appear once');
  return html.slice(0, at) + text + html.slice(at + marker.length);
}

const wasm = fs.readFileSync(moduleWasm);
const packed = zlib.gzipSync(wasm, { level: 9, memLevel: 9 });
if (!zlib.gunzipSync(packed).equals(wasm)) throw new Error('the compressed WebAssembly does not unpack to itself');

let html = fs.readFileSync(template, 'utf8');
html = place(html, '/*@archours-wasm@*/', packed.toString('base64'));
html = place(html, '/*@archours-module@*/', inlinable(fs.readFileSync(moduleJs, 'utf8')));
html = place(html, '/*@archours-page@*/', inlinable(withoutComments(fs.readFileSync(pageJs, 'utf8'))));
fs.writeFileSync(out + '.tmp', html);
fs.renameSync(out + '.tmp', out);
console.log(`${out}: ${html.length} bytes, the WebAssembly ${wasm.length} bytes, ${packed.length} compressed`);
