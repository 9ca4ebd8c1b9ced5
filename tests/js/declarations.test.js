'use strict';
// index.d.ts against the module: every registered function is declared, and the keys of every
// overlay type's option table (option-tables.json, written by the build) are exactly the keys
// its options interfaces declare.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { loadNative } = require('../../scripts/lib/native');
const { TABLES, keys } = require('./support/option_tables');

const root = path.resolve(__dirname, '..', '..');
const dts = fs.readFileSync(path.join(root, 'index.d.ts'), 'utf8');
const hostDts = fs.readFileSync(path.join(root, 'mapengine.d.ts'), 'utf8');
const { engine, vis } = loadNative();

// Names of the members of `interface Name … { … }` (one level of braces deep).
function interfaceKeys(name) {
  const start = dts.search(new RegExp(`interface ${name}\\b`));
  assert.ok(start >= 0, `interface ${name} is declared`);
  const open = dts.indexOf('{', start);
  let depth = 0, end = open;
  for (; end < dts.length; end++) {
    if (dts[end] === '{') depth++;
    if (dts[end] === '}' && --depth === 0) break;
  }
  const body = dts.slice(open + 1, end).replace(/\/\*\*[\s\S]*?\*\//g, '');
  return new Set([...body.matchAll(/^\s*([A-Za-z0-9]+)\??\s*[:(]/gm)].map((m) => m[1]));
}
function keysOf(...names) {
  const all = new Set();
  for (const n of names) for (const k of interfaceKeys(n)) all.add(k);
  // Members of the interfaces it extends, and of theirs.
  for (const n of names) {
    const m = dts.match(new RegExp(`interface ${n} extends ([A-Za-z, ]+) \\{`));
    if (m) for (const base of m[1].split(',')) for (const k of keysOf(base.trim())) all.add(k);
  }
  return all;
}

// The keys of the object type written inline for `member` of interface `name`
// (`position: { lat: number; lng: number }`).
function inlineKeys(name, member) {
  const start = dts.search(new RegExp(`interface ${name}\\b`));
  const body = dts.slice(start);
  const m = new RegExp(`\\n\\s*${member}\\??:\\s*\\{([^}]*)\\}`).exec(body);
  assert.ok(m, `${name}.${member} is an inline object type`);
  return new Set([...m[1].matchAll(/([A-Za-z0-9]+)\??\s*:/g)].map((x) => x[1]));
}

// Functions index.js adds in script beside the native ones.
const SCRIPT_HELPERS = new Set(['color']);

test('every function the module registers is declared: the 21 of the property table and pickOverlay', () => {
  const declared = new Set([...dts.matchAll(/^export function (\w+)\(/gm)].map((m) => m[1]).filter((n) => !SCRIPT_HELPERS.has(n)));
  assert.equal(declared.size, 22);
  assert.ok(declared.has('pickOverlay'));
  for (const name of Object.getOwnPropertyNames(vis)) {
    if (typeof vis[name] === 'function') assert.ok(declared.has(name), `${name} is declared in index.d.ts`);
  }
});

test('every function of the host module is declared in mapengine.d.ts', () => {
  const declared = new Set([...hostDts.matchAll(/^export function (\w+)\(/gm)].map((m) => m[1]));
  const names = Object.getOwnPropertyNames(engine).filter((n) => typeof engine[n] === 'function');
  assert.ok(names.length >= 18);
  for (const name of names) assert.ok(declared.has(name), `${name} is declared in mapengine.d.ts`);
});

// A table names its options interfaces ("HeatOverlayOptions") and, for each list or object
// option, where its members are declared: an interface, or "Interface.member" when inline.
function declaredKeys(where) {
  const [name, member] = where.split('.');
  return member ? inlineKeys(name, member) : keysOf(name);
}

function sameKeys(type, what, read, declared) {
  for (const k of read) assert.ok(declared.has(k), `${type}: "${what}${k}" is read but not declared in index.d.ts`);
  for (const k of declared) assert.ok(read.has(k), `${type}: "${what}${k}" is declared in index.d.ts but no option table reads it`);
}

test('the option tables and index.d.ts name the same keys, top level, per element and nested', () => {
  const adds = Object.getOwnPropertyNames(vis).filter((n) => /^add\w+Overlay$/.test(n));
  assert.equal(Object.keys(TABLES).length, adds.length, `one option table per add function (${adds})`);
  for (const [type, t] of Object.entries(TABLES)) {
    sameKeys(type, '', new Set(keys(type)), keysOf(...t.options.split(' ')));
    for (const g of t.elements) sameKeys(type, `${g.key}[].`, new Set(g.members.map((m) => m.key)), declaredKeys(g.declaredAs));
    for (const g of t.nested) sameKeys(type, `${g.key}.`, new Set(g.members.map((m) => m.key)), declaredKeys(g.declaredAs));
  }
});

// The parser reads its keys in table order: a Proxy of the options sees each look-up. The scatter
// styles and the trail's pulses read some keys only under their condition.
test('every overlay type reads the keys of its option table, in the table\'s order', () => {
  const { KINDS, baseOptions } = require('./support/overlay_kinds');
  const map = engine.createMap({ width: 64, height: 64, density: 1, lat: 0, lng: 0, zoom: 10, rotate: 0, tilt: 0 });
  vis.init(map);
  const variants = (k) => {
    const base = k.options(engine);
    if (k.name === 'scatter') return [base, { ...base, ...baseOptions('scatter', 'bitmap'), mType: 1, mBitmaps: [] }, { ...base, mType: 2 }];
    if (k.name === 'trail') return [base, { ...base, type: 0 }];
    if (k.name === 'ground') return [base, { ...base, boundsType: 1, bounds: { position: { lat: 0, lng: 0 }, scaleLevel: 10 } }];
    return [base];
  };
  for (const k of KINDS) {
    for (const options of variants(k)) {
      const seen = [];
      const note = (key) => { if (typeof key === 'string' && seen[seen.length - 1] !== key) seen.push(key); };
      // A missing key is only asked for (has), a present one asked for and read.
      const proxy = new Proxy(options, {
        has(target, key) { note(key); return Reflect.has(target, key); },
        get(target, key, receiver) { note(key); return Reflect.get(target, key, receiver); },
      });
      const id = k.listener ? vis[k.add](map, proxy, {}) : vis[k.add](map, proxy);
      assert.ok(id > 0, `${k.name}: ${id}`);
      assert.deepEqual(seen, keys(k.name, options), `${k.name} with ${JSON.stringify(Object.keys(options))}`);
      vis[k.remove](map, id);
    }
  }
  vis.destroy(map);
  engine.destroyMap(map);
});
