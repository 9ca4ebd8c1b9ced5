'use strict';
// Everything that names option keys against the option tables the build writes
// (option-tables.json): the options tables in docs/, the live page's controls and the options
// it makes, and the options the tests start from. A key added to a table and forgotten in the
// docs, or used somewhere no table reads it, fails here.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { TABLES, table, keys, nestedKeys, elementKeys } = require('./support/option_tables');
const { KINDS, baseOptions } = require('./support/overlay_kinds');
const { loadNative } = require('../../scripts/lib/native');

const root = path.resolve(__dirname, '..', '..');
const docsDir = path.join(root, 'docs');

// The page that holds a type's marked options table.
function docOf(type) {
  const files = fs.readdirSync(docsDir).filter((f) => f.endsWith('.md') &&
    new RegExp(`<!-- options:${type}\\b`).test(fs.readFileSync(path.join(docsDir, f), 'utf8')));
  assert.equal(files.length, 1, `one page in docs/ marks the options table of ${type}: ${files}`);
  return files[0];
}

// The keys in the first column of the table between <!-- options:type ... --> and
// <!-- /options:type -->; "`bounds.left`, `.right`" names bounds.left and bounds.right.
function documentedKeys(file, type) {
  const text = fs.readFileSync(path.join(docsDir, file), 'utf8');
  const start = text.search(new RegExp(`<!-- options:${type}\\b`));
  const end = text.indexOf(`<!-- /options:${type} -->`);
  assert.ok(start >= 0 && end > start, `${file}: the options table of ${type} is marked`);
  const out = [];
  for (const line of text.slice(start, end).split('\n')) {
    if (!line.startsWith('| `')) continue;
    let object = '';
    for (const [, key] of line.split('|')[1].matchAll(/`([^`]+)`/g)) {
      if (key.startsWith('.')) out.push(object + key);
      else {
        out.push(key);
        object = key.includes('.') ? key.slice(0, key.lastIndexOf('.')) : '';
      }
    }
  }
  return out;
}

test('the options table of every type in docs/ lists exactly the keys its option table reads', () => {
  for (const type of Object.keys(TABLES)) {
    const file = docOf(type);
    const documented = documentedKeys(file, type);
    const top = keys(type);
    const nested = Object.entries(nestedKeys(type)).flatMap(([o, inner]) => inner.map((k) => `${o}.${k}`));
    for (const k of documented)
      assert.ok(top.includes(k) || nested.includes(k), `docs/${file}: "${k}" is documented but the ${type} table does not read it`);
    for (const row of table(type).rows) {
      // An object option may be documented by its members alone.
      const shown = documented.includes(row.key) ||
        (row.conversion === 'object' && documented.some((k) => k.startsWith(row.key + '.')));
      assert.ok(shown, `docs/${file}: "${row.key}" is read by the ${type} table but not documented`);
    }
    for (const k of nested) {
      if (documented.some((d) => d.startsWith(k.slice(0, k.indexOf('.') + 1))))
        assert.ok(documented.includes(k) || documented.includes(k.slice(0, k.lastIndexOf('.'))),
          `docs/${file}: "${k}" is read by the ${type} table but not documented`);
    }
  }
});

// Every key of an options object, nested and per element, against the type's table.
function unknownKeys(type, options) {
  const out = [];
  const top = keys(type), nested = nestedKeys(type), elements = elementKeys(type);
  for (const [k, v] of Object.entries(options)) {
    if (!top.includes(k)) { out.push(k); continue; }
    if (nested[k] && v && typeof v === 'object')
      for (const inner of Object.keys(v)) if (!nested[k].includes(inner)) out.push(`${k}.${inner}`);
    if (elements[k] && Array.isArray(v))
      for (const e of v.slice(0, 3)) if (e && typeof e === 'object')
        for (const inner of Object.keys(e)) if (!elements[k].includes(inner)) out.push(`${k}[].${inner}`);
  }
  return out;
}

test('the options the tests start from use only keys their tables read', () => {
  const { engine } = loadNative();
  const bases = [...Object.keys(TABLES).map((t) => [t, baseOptions(t)]), ['scatter', baseOptions('scatter', 'bitmap')]];
  for (const [type, options] of bases) assert.deepEqual(unknownKeys(type, options), [], `base options of ${type}`);
  for (const k of KINDS) assert.deepEqual(unknownKeys(k.name, k.options(engine)), [], `options of ${k.name}`);
});

test('the live page offers controls for keys its tables read, within their ranges, and makes only such options', () => {
  const { engine } = loadNative();
  const { TYPES } = require('../../scripts/live/overlays');
  const geo = { worldCities: () => [], europeanFlights: () => [] };
  assert.deepEqual(TYPES.map((t) => t.type).sort(), Object.keys(TABLES).sort(), 'one live entry per table');
  for (const t of TYPES) {
    const all = new Map(table(t.type).rows.map((r) => [r.key, r]));
    for (const g of [...table(t.type).elements, ...table(t.type).nested]) for (const m of g.members) if (!all.has(m.key)) all.set(m.key, m);
    const values = {};
    for (const c of t.controls) {
      const row = all.get(c.key);
      assert.ok(row, `live ${t.type}: control "${c.key}" names a key no table reads`);
      values[c.key] = c.value;
      if (row.conversion === undefined) continue;  // an element or nested member
      assert.equal(c.kind === 'checkbox', row.conversion === 'boolean', `live ${t.type}: "${c.key}" is a ${row.conversion}`);
      const lo = c.kind === 'select' ? Math.min(...c.choices.map((x) => x[0])) : c.min;
      const hi = c.kind === 'select' ? Math.max(...c.choices.map((x) => x[0])) : c.max;
      if (c.kind !== 'checkbox') {
        if (row.min !== null) assert.ok(lo >= row.min, `live ${t.type}: "${c.key}" from ${lo}, below ${row.min}`);
        if (row.max !== null) assert.ok(hi <= row.max, `live ${t.type}: "${c.key}" up to ${hi}, above ${row.max}`);
      }
    }
    const options = t.options(values, { geo, engine, cache: {} });
    assert.deepEqual(unknownKeys(t.type, options), [], `live ${t.type}: options`);
  }
});
