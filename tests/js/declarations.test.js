'use strict';
// index.d.ts against the module: every registered function is declared, and every option key
// an overlay's parser reads is a key of that overlay's options interface.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { loadNative } = require('../../scripts/lib/native');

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
  // Members of the interfaces it extends.
  for (const n of names) {
    const m = dts.match(new RegExp(`interface ${n} extends ([A-Za-z, ]+) \\{`));
    if (m) for (const base of m[1].split(',')) for (const k of interfaceKeys(base.trim())) all.add(k);
  }
  return all;
}

// Keys read by the parser sources of one overlay type.
function parsedKeys(files) {
  const keys = new Set();
  for (const f of files) {
    const src = fs.readFileSync(path.join(root, f), 'utf8');
    for (const m of src.matchAll(/getProperty\w*\(\s*env,\s*\w+,\s*"([A-Za-z0-9]+)"/g)) keys.add(m[1]);
    // Reads through js::OptionReader (r.number(object, "key")) and keys made once (latKey(env, "lat")).
    for (const m of src.matchAll(/\.(?:property|number|int32|boolean|string)\(\s*\w+,\s*"([A-Za-z0-9]+)"/g)) keys.add(m[1]);
    for (const m of src.matchAll(/\w+Key\(\s*env,\s*"([A-Za-z0-9]+)"\)/g)) keys.add(m[1]);
  }
  return keys;
}

// Functions index.js adds in script beside the native ones.
const SCRIPT_HELPERS = new Set(['color']);

test('every function the module registers is declared, with the 21 of the property table', () => {
  const declared = new Set([...dts.matchAll(/^export function (\w+)\(/gm)].map((m) => m[1]).filter((n) => !SCRIPT_HELPERS.has(n)));
  assert.equal(declared.size, 21);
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

const TYPES = [
  { name: 'heat', sources: ['src/heatmap/script/FillHeatMapParam.cpp'], interfaces: ['HeatOverlayOptions', 'HeatPoint'] },
  {
    name: 'trail', sources: ['src/trail/script/FillTrailDataParam.cpp'],
    interfaces: ['TrailOverlayOptions', 'TrailNote', 'TrailPoint'],
  },
  {
    name: 'ground', sources: ['src/groundoverlay/script/GroundOverlayParam.cpp'],
    interfaces: ['GroundEdgeOptions', 'GroundPositionOptions', 'GroundCommonOptions', 'GroundIcon',
      'GroundEdgeBounds', 'GroundPositionBounds'],
    extra: ['lat', 'lng'],
  },
  { name: 'arcline', sources: ['src/arcline/script/FillArcLineParam.cpp'], interfaces: ['ArcLineOverlayOptions', 'ArcLineNote'] },
  {
    name: 'aggregation', sources: ['src/aggregation/script/FillAggregationParam.cpp'],
    interfaces: ['AggregationOverlayOptions', 'AggregationPoint'],
  },
  {
    name: 'scatter', sources: ['src/scatter/script/FillScatterParam.cpp'],
    interfaces: ['ScatterCommonOptions', 'ScatterDotOptions', 'ScatterBitmapOptions', 'ScatterIntensityOptions',
      'ScatterPoint', 'ScatterImage'],
  },
];

test('every option key a parser reads is declared for its overlay type', () => {
  for (const t of TYPES) {
    const declared = keysOf(...t.interfaces);
    for (const k of t.extra || []) declared.add(k);
    const read = parsedKeys(t.sources);
    assert.ok(read.size > 5, `${t.name}: keys found in its parser`);
    for (const k of read) assert.ok(declared.has(k), `${t.name}: "${k}" is declared`);
  }
});
