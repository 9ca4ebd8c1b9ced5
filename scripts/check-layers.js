'use strict';
// Holds the library's layering: the core (everything outside a script/ folder) never sees a
// Node-API or pixel-map header nor a script/ file, and every include points down the order
// below (or within its own layer). docs/architecture.md draws the same picture.
const fs = require('fs');
const path = require('path');

const TYPE_FOLDERS = ['heatmap', 'aggregation', 'arcline', 'scatter', 'trail', 'groundoverlay'];

// Lowest first. A file belongs to the first layer whose test matches its path under src/.
const LAYERS = [
  { name: 'script', test: (p) => p.split('/').includes('script') },
  { name: 'engine', test: (p) => p.startsWith('engine/') },
  { name: 'kit', test: (p) => p.startsWith('kit/') },
  { name: 'frame', test: (p) => p.startsWith('module/frame/') },
  { name: 'layer', test: (p) => p.startsWith('layer/') },
  // A type's controller sits with the other controllers, wherever its folder is.
  { name: 'controller', test: (p) => p.startsWith('overlay/') || /^groundoverlay\/GroundOverlayController\./.test(p) },
  { name: 'type', test: (p) => TYPE_FOLDERS.some((t) => p.startsWith(t + '/')) },
  { name: 'context', test: (p) => p.startsWith('module/') },
];
// Bottom to top; script sits above everything.
const ORDER = ['engine', 'kit', 'frame', 'layer', 'type', 'controller', 'context', 'script'];
// Headers of the script runtime: Node-API and the pixel maps that script hands over.
const SCRIPT_HEADERS = /^(napi\/|node_api|js_native_api|pixelmap\/)/;

function layerOf(rel) {
  const l = LAYERS.find((x) => x.test(rel));
  return l ? l.name : null;
}

// files: [{ path: 'kit/Color.cpp', text }] with paths under src/. Returns the faults found.
function checkLayers(files) {
  const known = new Set(files.map((f) => f.path));
  const faults = [];
  for (const f of files) {
    const from = layerOf(f.path);
    if (!from) {
      faults.push(`${f.path}: in no layer (add its folder to scripts/check-layers.js)`);
      continue;
    }
    const lines = f.text.split('\n');
    lines.forEach((line, i) => {
      const m = /^\s*#\s*include\s*([<"])([^>"]+)[>"]/.exec(line);
      if (!m) return;
      const where = `${f.path}:${i + 1}`;
      const target = m[2];
      if (m[1] === '<') {
        if (from !== 'script' && SCRIPT_HEADERS.test(target))
          faults.push(`${where}: core file includes the script runtime's <${target}>`);
        return;
      }
      if (!known.has(target)) return;  // a header beside the engine stand-in, say
      const to = layerOf(target);
      if (from !== 'script' && to === 'script') {
        faults.push(`${where}: core file includes script file "${target}"`);
      } else if (ORDER.indexOf(to) > ORDER.indexOf(from)) {
        faults.push(`${where}: ${from} file includes "${target}" of the ${to} layer above it`);
      }
    });
  }
  return faults;
}

function sourceFiles(srcRoot) {
  const out = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full);
      else if (/\.(h|cpp)$/.test(e.name))
        out.push({ path: path.relative(srcRoot, full).split(path.sep).join('/'), text: fs.readFileSync(full, 'utf8') });
    }
  };
  walk(srcRoot);
  return out;
}

module.exports = { checkLayers, sourceFiles, layerOf, ORDER };

if (require.main === module) {
  const files = sourceFiles(path.join(__dirname, '..', 'src'));
  const faults = checkLayers(files);
  for (const f of faults) console.error(f);
  console.log(`layers: ${files.length} files checked, ${faults.length} against the direction`);
  process.exit(faults.length ? 1 : 0);
}
