'use strict';
// The library as a package entry: the native module built into build/, with the package's
// script helpers beside its functions (types: index.d.ts).
const { loadBuilt } = require('./lib/load');

const hex2 = (n) => n.toString(16).padStart(2, '0');
const channel = (v) => (typeof v === 'number' && Number.isFinite(v) ? Math.min(255, Math.max(0, Math.round(v))) : NaN);

// A colour as the engine reads it, "#AARRGGBB" (alpha first), from channels r, g, b[, a]
// of 0..255 (a defaults to 255), an array of them, or a web colour "#RGB", "#RGBA",
// "#RRGGBB" or "#RRGGBBAA" (alpha last, as in CSS). undefined for anything else.
function color(r, g, b, a = 255) {
  if (Array.isArray(r) && g === undefined) {
    if (r.length !== 3 && r.length !== 4) return undefined;
    return color(...r);
  }
  if (typeof r === 'string' && g === undefined) {
    const m = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(r.trim());
    if (!m) return undefined;
    let digits = m[1].toLowerCase();
    if (digits.length <= 4) digits = [...digits].map((d) => d + d).join('');
    if (digits.length === 6) digits += 'ff';
    return '#' + digits.slice(6, 8) + digits.slice(0, 6);
  }
  const c = [a, r, g, b].map(channel);
  if (c.some(Number.isNaN)) return undefined;
  return '#' + c.map(hex2).join('');
}

// The native functions keep their attributes (non-enumerable); the helpers join them.
const native = loadBuilt('vazeruvizori.node');
const vis = {};
for (const name of Object.getOwnPropertyNames(native)) {
  Object.defineProperty(vis, name, Object.getOwnPropertyDescriptor(native, name));
}
Object.defineProperty(vis, 'color', { value: color, writable: true, configurable: true });

module.exports = vis;
