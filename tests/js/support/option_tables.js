'use strict';
// The option tables the build writes (option-tables.json beside the modules): every key each
// overlay type reads, in reading order, with its conversion, missing value, unit and range.
// Tests, the docs check and the live page take their key lists from here.
const fs = require('fs');
const path = require('path');
const { buildDir } = require('../../../scripts/lib/native');

const file = path.join(buildDir, 'option-tables.json');
const TABLES = JSON.parse(fs.readFileSync(file, 'utf8'));

function table(type) {
  const t = TABLES[type];
  if (!t) throw new Error(`no option table "${type}" in ${file}`);
  return t;
}

// A row's condition ("mType == 1") against the options it is read from; no condition holds.
function holds(when, options) {
  if (!when) return true;
  const m = /^(\w+) == (-?\d+)$/.exec(when);
  if (!m) throw new Error(`condition "${when}" is not understood`);
  // The keys conditions test are integers whose missing value is 0.
  return Number((options && options[m[1]]) ?? 0) === Number(m[2]);
}

// The top-level keys read from these options (all of them without options), in order.
function keys(type, options) {
  return table(type).rows.filter((r) => options === undefined || holds(r.when, options)).map((r) => r.key);
}

// The keys that are arrays walked element by element.
function lists(type, options) {
  return table(type).rows.filter((r) => r.conversion === 'list' && (options === undefined || holds(r.when, options)))
    .map((r) => r.key);
}

// { list: [keys read on each element] } and { object: [keys read inside it] }, merged over the
// groups whose conditions hold.
function groups(kind, type, options) {
  const out = {};
  for (const g of table(type)[kind]) {
    if (options !== undefined && !holds(g.when, options)) continue;
    out[g.key] = [...new Set([...(out[g.key] || []), ...g.members.map((m) => m.key)])];
  }
  return out;
}
const elementKeys = (type, options) => groups('elements', type, options);
const nestedKeys = (type, options) => groups('nested', type, options);

// What a type reads from options like these, as the boundary test lists it: the top-level
// keys, the members of its object options, its lists, and the keys read on every element of a
// list (those read on the first element only are left out).
function readKeys(type, options) {
  const arrays = lists(type, options);
  const nested = Object.fromEntries(Object.entries(nestedKeys(type, options)).filter(([k]) => !k.includes('.')));
  const elementKeys = {};
  for (const g of table(type).elements) {
    if (!arrays.includes(g.key) || !holds(g.when, options)) continue;
    elementKeys[g.key] = g.members.filter((m) => !m.firstElementOnly).map((m) => m.key);
  }
  return { keys: keys(type, options), nested, arrays, elementKeys };
}

module.exports = { TABLES, file, table, keys, lists, elementKeys, nestedKeys, holds, readKeys };
