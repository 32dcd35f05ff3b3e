// Writes the one-file page: the template with the program's script (its
// WebAssembly inlined) and the page's own script in place of the markers.
//   node web/assemble.js TEMPLATE MODULE_JS PAGE_JS OUT_HTML
'use strict';
const fs = require('fs');

const [template, moduleJs, pageJs, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node web/assemble.js TEMPLATE MODULE_JS PAGE_JS OUT_HTML');
  process.exit(2);
}

// Inside a script element the text must not close the element or open a
// comment; in JavaScript "<\/" and "<\!" read as "</" and "<!".
function inlinable(js) {
  return js.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
}

function place(html, marker, js) {
  const at = html.indexOf(marker);
  if (at < 0 || html.indexOf(marker, at + 1) >= 0) throw new Error('marker ' + marker + ' must appear once');
  return html.slice(0, at) + inlinable(js) + html.slice(at + marker.length);
}

let html = fs.readFileSync(template, 'utf8');
html = place(html, '/*@archours-module@*/', fs.readFileSync(moduleJs, 'utf8'));
html = place(html, '/*@archours-page@*/', fs.readFileSync(pageJs, 'utf8'));
fs.writeFileSync(out + '.tmp', html);
fs.renameSync(out + '.tmp', out);
