'use strict';
// The script boundary, tried as a hostile app would: nothing script hands over may abort the
// process, throw into script, or leave an overlay behind that script cannot remove.
//
// Every case runs once per overlay type, each in its own child process (an abort there fails
// that row and hides no other). The child makes a map with one overlay of the type, renders it,
// runs the case, renders again and checks that the map draws exactly what it drew before.
//
// A new overlay type adds one entry to TYPES: its calls and base options from
// support/overlay_kinds.js, with points that draw something near the test map's centre, the
// keys it reads (`keys`, nested objects under `nested`), its arrays (`arrays`, with the keys
// read on each element under `elementKeys`) and its refusal values (and, with "notes", the log line of one parsed note). A type with a point
// list names it under `records`: the list (inside each element of `within`, if given), the
// fields of a typed-array record in order and the log line of each stored point. Every case
// then runs for it. A new case adds one entry to CASES:
// { name, only?(type) → bool, run(h) }, where h is the harness below; the case asserts what it
// needs and leaves the map as it found it (remove what it added), and the harness checks the
// picture afterwards.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { spawn } = require('child_process');
const { baseOptions, overlayCalls } = require('./support/overlay_kinds');

const SIZE = 160;
const CENTER = { lat: 30, lng: 20 };

function heatNotes() {
  const out = [];
  for (let i = 0; i < 60; i++) {
    const a = i * 2.399963, r = 0.08 * Math.sqrt((i + 0.5) / 60);
    out.push({ lat: CENTER.lat + r * Math.sin(a), lng: CENTER.lng + r * Math.cos(a), intensity: 10 });
  }
  return out;
}

// Tracks across the centre whose samples run from time -1000 to 1000: at "mPlayRatio" 0 the
// clock stays at 0, so the head stands on the centre and the picture does not change.
function trailNotes() {
  const out = [];
  for (const dLat of [-0.045, -0.015, 0.015, 0.045]) {
    const trailData = [];
    for (let i = 0; i <= 20; i++) trailData.push({ lat: CENTER.lat + dLat, lng: CENTER.lng - 0.2 + 0.02 * i, time: 100 * i - 1000 });
    out.push({ trailData });
  }
  return out;
}

const TYPES = {
  heat: {
    ...overlayCalls('heat'),
    options: () => ({ notes: heatNotes(), nodeIndexes: [20, 40], ...baseOptions('heat') }),
    keys: ['notes', 'nodeIndexes', 'colors', 'colorPoints', 'colorMapSize', 'radius', 'sample', 'level', 'zIndex',
      'opacity', 'visible', 'minZoom', 'maxZoom', 'maxIntensity', 'intensityFlag', 'mAnimate', 'mAnimateDuration'],
    nested: {},
    arrays: ['notes', 'nodeIndexes', 'colors', 'colorPoints'],
    elementKeys: { notes: ['lat', 'lng', 'intensity'] },
    noteLine: /^FillHeatMapParam HeatmapCell idx: (\d+) /,
    records: { list: 'notes', fields: ['lat', 'lng', 'intensity'], line: /^FillHeatMapParam HeatmapCell / },
    refusedAdd: -1,
    refusedUpdate: -1,
  },
  trail: {
    ...overlayCalls('trail'),
    // "mPlayRatio" 0: see trailNotes.
    options: () => ({ notes: trailNotes(), nodeIndexes: [2, 2], ...baseOptions('trail'), mPlayRatio: 0 }),
    // "mPulseInterval" is read only for type 1.
    keys: ['notes', 'nodeIndexes', 'colors', 'colorPoints', 'colorMapSize', 'type', 'level', 'zIndex', 'opacity',
      'visible', 'minZoom', 'maxZoom', 'mWidth', 'mAnimate', 'mHighLightDuration', 'mAnimateStartTime',
      'mAnimateEndTime', 'mPlayRatio'],
    nested: {},
    arrays: ['notes', 'nodeIndexes', 'colors', 'colorPoints'],
    elementKeys: { notes: ['trailData'] },
    refusedAdd: -1,
    refusedUpdate: -1,
    noteLine: /^FillTrailDataParam note (\d+) point 0 /,
    records: { within: 'notes', list: 'trailData', fields: ['lat', 'lng', 'time'], line: /^FillTrailDataParam note \d+ point / },
  },
  arcline: {
    ...overlayCalls('arcline'),
    options: () => ({
      notes: [-0.1, 0, 0.1].map((d) => ({
        startLat: CENTER.lat + d, startLng: CENTER.lng - 0.3, endLat: CENTER.lat + d, endLng: CENTER.lng + 0.3, arc: 30,
      })),
      nodeIndexes: [1, 2], ...baseOptions('arcline'),
    }),
    keys: ['notes', 'nodeIndexes', 'colors', 'colorPoints', 'colorMapSize', 'level', 'mWidth', 'opacity', 'visible',
      'minZoom', 'maxZoom', 'zIndex', 'draw3D', 'mAnimate', 'mAnimateDuration', 'mHighlightDuration', 'mAnimateColor'],
    nested: {},
    arrays: ['notes', 'nodeIndexes', 'colors', 'colorPoints'],
    elementKeys: { notes: ['startLat', 'startLng', 'endLat', 'endLng', 'arc'] },
    noteLine: /^FillArcLineParam ArcLineCell idx: (\d+) /,
    records: { list: 'notes', fields: ['startLat', 'startLng', 'endLat', 'endLng', 'arc'], line: /^FillArcLineParam ArcLineCell / },
    refusedAdd: -1,
    refusedUpdate: -1,
  },
  aggregation: {
    ...overlayCalls('aggregation'),
    options: () => ({
      nodes: [-0.06, -0.03, 0, 0.03, 0.06, 0.09].map((d, i) => ({ lat: CENTER.lat + d, lng: CENTER.lng - d, intensity: 1 + i })),
      ...baseOptions('aggregation'), geoReferencePoint: { lat: CENTER.lat, lng: CENTER.lng },
    }),
    keys: ['nodes', 'type', 'size', 'gap', 'opacity', 'visibility', 'minZoom', 'maxZoom', 'displayLevel', 'zIndex',
      'draw3D', 'minHeight', 'maxHeight', 'minIntensity', 'maxIntensity', 'rangeFlag', 'mAnimate', 'mAnimateDuration',
      'colors', 'colorPoints', 'geoReferencePoint'],
    nested: { geoReferencePoint: ['lat', 'lng'] },
    arrays: ['nodes', 'colors', 'colorPoints'],
    elementKeys: { nodes: ['lat', 'lng', 'intensity'] },
    records: { list: 'nodes', fields: ['lat', 'lng', 'intensity'], line: /^FillAggregationParam nodes idx/ },
    refusedAdd: -1,
    refusedUpdate: -1,
  },
  scatterDots: {
    ...overlayCalls('scatter'),
    options: () => ({
      notes: heatNotes().map((n, i) => ({ ...n, type: i % 3 })), nodeIndexes: [20, 40], ...baseOptions('scatter', 'dot'),
      activeIndex: 0,
    }),
    keys: ['notes', 'nodeIndexes', 'mType', 'level', 'mAnimate', 'radius', 'activeIndex', 'colors', 'opacity',
      'visible', 'minZoom', 'maxZoom', 'zIndex', 'draw3D'],
    nested: {},
    arrays: ['notes', 'nodeIndexes', 'colors'],
    elementKeys: { notes: ['lat', 'lng', 'type', 'intensity'] },
    noteLine: /^FillScatterParam ScatterPlotCell idx: (\d+) /,
    records: { list: 'notes', fields: ['lat', 'lng', 'type', 'intensity'], line: /^FillScatterParam ScatterPlotCell / },
    refusedAdd: -1,
    refusedUpdate: -1,
  },
  scatterBitmaps: {
    ...overlayCalls('scatter'),
    options: (engine) => {
      const image = (rgb) => {
        const data = new Uint8Array(12 * 12 * 4);
        for (let i = 0; i < data.length; i += 4) data.set([...rgb, 255], i);
        return { type: 2, uri: engine.createPixelMap({ width: 12, height: 12, data }) };
      };
      return {
        notes: heatNotes().slice(0, 12).map((n, i) => ({ ...n, type: i % 4 })), ...baseOptions('scatter', 'bitmap'),
        mBitmaps: [image([200, 40, 160]), image([40, 200, 160]), image([160, 40, 200]), image([200, 200, 40])],
      };
    },
    keys: ['notes', 'mType', 'level', 'mBitmaps', 'mBitmapWidth', 'mBitmapHeight', 'opacity', 'visible', 'minZoom',
      'maxZoom', 'zIndex', 'draw3D'],
    nested: {},
    arrays: ['notes', 'mBitmaps'],
    // Only the first image's kind is read; every image's "uri" is.
    elementKeys: { notes: ['lat', 'lng', 'type'], mBitmaps: ['uri'] },
    noteLine: /^FillScatterParam ScatterPlotCell idx: (\d+) /,
    records: { list: 'notes', fields: ['lat', 'lng', 'type', 'intensity'], line: /^FillScatterParam ScatterPlotCell / },
    refusedAdd: -1,
    refusedUpdate: -1,
  },
  ground: {
    ...overlayCalls('ground'),
    options: (engine) => {
      const data = new Uint8Array(16 * 16 * 4);
      for (let i = 0; i < data.length; i += 4) data.set([200, 40, 160, 255], i);
      return {
        icon: { type: 2, uri: engine.createPixelMap({ width: 16, height: 16, data }) },
        bounds: { left: CENTER.lng - 0.2, top: CENTER.lat + 0.15, right: CENTER.lng + 0.2, bottom: CENTER.lat - 0.15 },
        ...baseOptions('ground'),
      };
    },
    keys: ['icon', 'bounds', 'boundsType', 'alpha', 'zIndex', 'level', 'visible'],
    nested: { icon: ['type', 'uri'], bounds: ['left', 'top', 'right', 'bottom'] },
    arrays: [],
    elementKeys: {},
    refusedAdd: -1,
    refusedUpdate: undefined,
  },
};

const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const thrower = (what) => () => { throw new Error('hostile ' + what); };

function withThrowingKey(object, key) {
  const copy = { ...object };
  Object.defineProperty(copy, key, { get: thrower(key), enumerable: true });
  return copy;
}

function hugeArray() {
  const a = [];
  a.length = 2 ** 32 - 1;
  return a;
}

// Options objects whose reading makes script throw, each with the key the log must name.
function throwingOptions(type, valid) {
  const out = [];
  for (const key of type.keys) out.push({ key, options: withThrowingKey(valid, key) });
  for (const [outer, inner] of Object.entries(type.nested))
    for (const key of inner) out.push({ key, options: { ...valid, [outer]: withThrowingKey(valid[outer], key) } });
  for (const [array, inner] of Object.entries(type.elementKeys)) {
    for (const key of inner) {
      const items = valid[array].slice();
      items[3] = withThrowingKey(items[3], key);
      out.push({ key, options: { ...valid, [array]: items } });
    }
  }
  for (const array of type.arrays) {
    const items = valid[array].slice();
    Object.defineProperty(items, 1, { get: thrower(array + '[1]') });
    out.push({ key: array, options: { ...valid, [array]: items } });
  }
  for (const trap of ['get', 'has']) out.push({ key: null, options: new Proxy(valid, { [trap]: thrower(trap + ' trap') }) });
  return out;
}

const CASES = [
  {
    name: 'an array that declares 2^32 - 1 elements reads as the elements it has',
    only: (type) => type.arrays.length > 0,
    run(h) {
      for (const key of h.type.arrays) {
        h.logs();
        const id = h.add({ ...h.valid, [key]: hugeArray() });
        assert.equal(typeof id, 'number', key);
        assert.ok(id > 0, `${key}: ${id}`);
        assert.ok(h.logs().some((l) => l.text === `"${key}" has 4294967295 holes, skipped`), key);
        h.render();
        h.remove(id);
      }
    },
  },
  {
    name: 'a sparse array is read as the elements it holds, in order',
    only: (type) => type.arrays.includes('notes'),
    run(h) {
      const notes = [];
      notes[3e7] = h.valid.notes[0];
      notes[5] = h.valid.notes[1];
      h.logs();
      const id = h.add({ ...h.valid, notes });
      assert.ok(id > 0);
      const logs = h.logs();
      assert.ok(logs.some((l) => l.text === '"notes" has 29999999 holes, skipped'));
      const positions = logs.map((l) => h.type.noteLine.exec(l.text)).filter(Boolean).map((m) => Number(m[1]));
      assert.deepEqual(positions, [0, 1]);
      h.remove(id);
    },
  },
  {
    name: 'a point list as a Float64Array or Float32Array of flat records gives what its objects give',
    only: (type) => Boolean(type.records),
    run(h) {
      const { within, list, fields, line } = h.type.records;
      const recast = (fn) => (within
        ? { ...h.valid, [within]: h.valid[within].map((e) => ({ ...e, [list]: fn(e[list]) })) }
        : { ...h.valid, [list]: fn(h.valid[list]) });
      const flat = (points) => points.flatMap((p) => fields.map((k) => p[k]));
      const draw = (options) => {
        const m = h.newMap();
        h.logs();
        const id = h.add(options, {}, m);
        assert.ok(id > 0, String(id));
        const pixels = h.frame(m);
        const logs = h.logs();
        h.closeMap(m);
        return { pixels, logs, lines: logs.filter((l) => line.test(l.text)).map((l) => l.text) };
      };
      const same = (a, b, what) => {
        assert.deepEqual(a.lines, b.lines, `${what}: stored values`);
        assert.equal(h.changed(a.pixels, b.pixels), 0, `${what}: pixels`);
      };
      const byObjects = draw(h.valid);
      assert.ok(byObjects.lines.length > 0);
      same(draw(recast((points) => new Float64Array(flat(points)))), byObjects, 'Float64Array');
      const rounded = draw(recast((points) => points.map((p) => ({ ...p, ...Object.fromEntries(fields.map((k) => [k, Math.fround(p[k])])) }))));
      same(draw(recast((points) => new Float32Array(flat(points)))), rounded, 'Float32Array');
      // A view reads its own numbers only, not the buffer around them.
      same(draw(recast((points) => {
        const numbers = flat(points), wide = new Float64Array(numbers.length + 2 * fields.length).fill(1e9);
        wide.set(numbers, fields.length);
        return new Float64Array(wide.buffer, 8 * fields.length, numbers.length);
      })), byObjects, 'a view');
      const n = fields.length;
      const partial = draw(recast((points) => new Float64Array([...flat(points), ...flat(points).slice(0, n - 1)])));
      same(partial, byObjects, 'a partial last record');
      assert.ok(partial.logs.some((l) => l.text === `"${list}" ends in ${n - 1} numbers short of a record of ${n}, left out`));
      const ints = draw(recast((points) => new Int32Array(flat(points))));
      same(ints, draw(recast(() => [])), 'an Int32Array');
      assert.ok(ints.logs.some((l) => l.text === `"${list}" is a typed array of neither doubles nor floats, no records`));
    },
  },
  {
    name: 'render reads 16 matrix entries whatever length the arrays declare',
    run(h) {
      for (const [p, v] of [[hugeArray(), IDENTITY], [IDENTITY, hugeArray()]]) {
        assert.equal(typeof h.vis.render(h.map, 4, p, v, SIZE, SIZE, 1), 'boolean');
      }
      const throwing = IDENTITY.slice();
      Object.defineProperty(throwing, 2, { get: thrower('matrix entry') });
      assert.equal(h.vis.render(h.map, 8, throwing, IDENTITY, SIZE, SIZE, 1), false);
    },
  },
  {
    name: 'render with a screen beyond what GL draws keeps it to the largest viewport',
    run(h) {
      h.logs();
      // One pixel high: the overlay really draws, at the kept width, and stays cheap.
      assert.equal(typeof h.vis.render(h.map, 8, IDENTITY, IDENTITY, 2 ** 31 - 1, 1, 1), 'boolean');
      assert.ok(h.logs().some((l) => /^drawFrame screen 2147483647x1 kept to \d+x1/.test(l.text)));
      assert.equal(typeof h.vis.render(h.map, 4, IDENTITY, IDENTITY, 2 ** 31 - 1, 2 ** 31 - 1, 1), 'boolean');
      assert.equal(typeof h.vis.render(h.map, 8, IDENTITY, IDENTITY, -5, -7, 1), 'boolean');
    },
  },
  {
    name: 'options that throw while being read create and change nothing',
    run(h) {
      const calls = [];
      for (const { key, options } of throwingOptions(h.type, h.valid)) {
        h.logs();
        let result;
        assert.doesNotThrow(() => { result = h.add(options, { onVisOverlayLoaded: (id) => calls.push(id) }); }, String(key));
        assert.equal(result, h.type.refusedAdd, String(key));
        const logs = h.logs();
        if (key) assert.ok(logs.some((l) => l.text.startsWith(`reading "${key}" threw`)), `${key}: ${JSON.stringify(logs)}`);
        assert.doesNotThrow(() => { result = h.update(h.id, options); }, String(key));
        assert.equal(result, h.type.refusedUpdate, String(key));
      }
      h.render();
      assert.deepEqual(calls, []);
    },
  },
  {
    name: 'identifiers that do not fit in 64 bits are refused, not taken for others',
    run(h) {
      const lossy = h.map + 2n ** 64n;
      assert.equal(h.add(h.valid), h.expectedNextId);
      h.remove(h.expectedNextId);
      assert.equal(h.type.add(h.vis, lossy, h.valid, {}), undefined);
      assert.equal(h.type.update(h.vis, lossy, h.id, h.valid), undefined);
      h.type.remove(h.vis, lossy, h.id);
      assert.equal(h.update(BigInt(h.id) + 2n ** 64n, h.valid), h.type.refusedUpdate);
      h.remove(BigInt(h.id) + 2n ** 64n);
      h.remove(BigInt(h.id) - 2n ** 64n);
      h.vis.destroy(lossy);
      h.vis.init(lossy);
      assert.equal(h.vis.render(lossy, 8, IDENTITY, IDENTITY, SIZE, SIZE, 1), false);
    },
  },
  {
    name: 'a worker that loads the module and ends leaves this thread\'s maps alone',
    async run(h) {
      const { Worker } = require('worker_threads');
      const { buildDir } = require('../../scripts/lib/native');
      const module = path.join(buildDir, 'vazeruvizori.node');
      const worker = new Worker(`
        const vis = require(${JSON.stringify(module)});
        vis.init(987654321n);
        vis.destroy(123456789n);
      `, { eval: true });
      await new Promise((resolve, reject) => { worker.on('exit', resolve); worker.on('error', reject); });
    },
  },
  {
    name: 'an image whose west edge lies east of its east edge is drawn across the antimeridian',
    only: (type) => type === TYPES.ground,
    run(h) {
      const red = new Uint8Array(4 * 4 * 4);
      for (let i = 0; i < red.length; i += 4) red.set([255, 0, 0, 255], i);
      const options = {
        icon: { type: 2, uri: h.engine.createPixelMap({ width: 4, height: 4, data: red }) },
        bounds: { left: 179.5, top: 0.5, right: -179.5, bottom: -0.5 },
      };
      // Seen from either side of the line, the image is one degree wide (91 pixels at zoom 7).
      for (const lng of [180, -180, 179.8, -179.8]) {
        const m = h.newMap({ lat: 0, lng, zoom: 7 });
        const id = h.add(options, {}, m);
        assert.ok(id > 0);
        const f = h.frame(m);
        const at = (dx) => {
          const x = SIZE / 2 + dx - (lng === 179.8 ? -18 : lng === -179.8 ? 18 : 0), o = ((SIZE / 2) * SIZE + Math.round(x)) * 4;
          return f[o] > 200 && f[o + 1] < 60 && f[o + 2] < 60;
        };
        assert.ok(at(0) && at(-40) && at(40), `lng ${lng}: the image covers the antimeridian`);
        assert.ok(!at(-55) && !at(55), `lng ${lng}: the image is one degree wide, not the world`);
        h.closeMap(m);
      }
    },
  },
  {
    name: 'a load listener that destroys its context and its map ends the drawing: no GL error',
    only: (type) => type.listener,
    run(h) {
      // With the context destroyed first, and with the map alone destroyed under it.
      for (const closeContext of [true, false]) {
        const m = h.newMap();
        let calls = 0;
        const gone = { onVisOverlayLoaded() { calls++; if (closeContext) h.vis.destroy(m); h.engine.destroyMap(m); } };
        assert.ok(h.add(h.valid, gone, m) > 0);
        assert.ok(h.add(h.valid, {}, m) > 0, 'a second overlay, which would draw after the first');
        h.engine.takeGLErrors();
        const r = h.engine.renderFrame(m);
        assert.equal(calls, 1);
        assert.deepEqual(h.engine.takeGLErrors(), [], `closeContext ${closeContext}`);
        assert.equal(r.drawn, false, `closeContext ${closeContext}: drawn after the map was gone`);
        h.vis.destroy(m);
      }
    },
  },
  {
    name: 'a bitmap point naming an image past the 64 kept is left out, not drawn as image 63',
    only: (type) => type === TYPES.scatterBitmaps,
    run(h) {
      const images = [];
      for (let i = 0; i < 70; i++) {
        const data = new Uint8Array(12 * 12 * 4);
        for (let p = 0; p < data.length; p += 4) data.set([200, 3 * i, 255 - 3 * i, 255], p);
        images.push({ type: 2, uri: h.engine.createPixelMap({ width: 12, height: 12, data }) });
      }
      const draw = (type) => {
        const m = h.newMap();
        const empty = h.frame(m);
        assert.ok(h.add({ ...h.valid, notes: [{ lat: CENTER.lat, lng: CENTER.lng, type }], mBitmaps: images }, {}, m) > 0);
        const n = h.changed(empty, h.frame(m));
        h.closeMap(m);
        return n;
      };
      assert.ok(draw(63) > 50, 'image 63 is kept and drawn');
      h.logs();
      for (const type of [64, 65, 69]) assert.equal(draw(type), 0, `type ${type}`);
      assert.ok(h.logs().some((l) => l.text === 'FillScatterParam mBitmaps: 6 images past the first 64 left out'));
    },
  },
  {
    name: '256 references to one 2048 x 2048 pixel map hold one image of at most 1024 pixels a side',
    only: (type) => type === TYPES.scatterBitmaps,
    run(h) {
      const side = 2048, data = new Uint8Array(side * side * 4);
      // Left half red, right half blue: what survives the scaling down is checked on screen.
      for (let y = 0; y < side; y++) {
        for (let x = 0; x < side; x++) data.set(x < side / 2 ? [255, 0, 0, 255] : [0, 0, 255, 255], (y * side + x) * 4);
      }
      const image = { type: 2, uri: h.engine.createPixelMap({ width: side, height: side, data }) };
      const m = h.newMap();
      global.gc && global.gc();
      const before = process.memoryUsage().rss;
      const id = h.add({ ...h.valid, notes: [{ lat: CENTER.lat, lng: CENTER.lng, type: 8 }],
        mBitmaps: new Array(256).fill(image), mBitmapWidth: 40, mBitmapHeight: 40 }, {}, m);
      assert.ok(id > 0);
      const f = h.frame(m);
      const grown = process.memoryUsage().rss - before;
      // One 1024 x 1024 copy (4 MB) and its texture; without the limits at read it is 4 GB.
      assert.ok(grown < 64 * 1048576, `resident memory grew ${(grown / 1048576).toFixed(1)} MB`);
      const at = (dx) => f.slice(((SIZE / 2) * SIZE + SIZE / 2 + dx) * 4, ((SIZE / 2) * SIZE + SIZE / 2 + dx) * 4 + 3);
      assert.deepEqual([...at(-10)], [255, 0, 0], 'left half');
      assert.deepEqual([...at(10)], [0, 0, 255], 'right half');
      h.closeMap(m);
    },
  },
  {
    name: 'a listener that renders another map does not move the layer into that map',
    only: (type) => type.listener,
    run(h) {
      const other = h.newMap();
      const otherBefore = h.frame(other);
      let inner = 0;
      const id = h.add(h.valid, { onVisOverlayLoaded: () => { inner++; h.engine.renderFrame(other); } });
      const first = h.frame();
      assert.equal(inner, 1);
      assert.equal(h.changed(h.engine.readPixels(other).data, otherBefore), 0, 'the other map gained a layer');
      const second = h.frame();
      assert.equal(h.changed(first, second), 0, 'the layer was missing from the frame that called its listener');
      h.remove(id);
      h.closeMap(other);
    },
  },
  {
    name: 'every key in turn missing, mistyped, not finite, negative, huge, sparse or behind a Proxy',
    run(h) {
      const sparse = [];
      sparse[1e6] = 1;
      const hostile = [
        ['missing', undefined], ['a string', 'text'], ['an object', { a: 1 }], ['an array', [1, 2]], ['null', null],
        ['a Symbol', Symbol('hostile')], ['a BigInt', 12345678901234567890n], ['NaN', NaN], ['Infinity', Infinity],
        ['-Infinity', -Infinity], ['-1', -1], ['2^31', 2 ** 31], ['a huge array', hugeArray()], ['a sparse array', sparse],
        ['a function', () => 1],
      ];
      const keys = [...h.type.keys, ...Object.entries(h.type.nested).flatMap(([o, inner]) => inner.map((k) => [o, k]))];
      for (const key of keys) {
        for (const [what, value] of hostile) {
          const label = `${key} as ${what}`;
          const options = { ...h.valid };
          if (Array.isArray(key)) {
            options[key[0]] = { ...h.valid[key[0]] };
            if (value === undefined) delete options[key[0]][key[1]]; else options[key[0]][key[1]] = value;
          } else if (value === undefined) {
            delete options[key];
          } else {
            options[key] = value;
          }
          let id, updated;
          assert.doesNotThrow(() => { id = h.add(options); }, label);
          assert.equal(typeof id, 'number', `${label}: ${String(id)}`);
          assert.ok(id > 0 || id === h.type.refusedAdd, `${label}: ${id}`);
          h.render();
          if (id > 0) {
            assert.doesNotThrow(() => { updated = h.update(id, options); }, label);
            assert.ok(updated === id || updated === h.type.refusedUpdate, `${label}: update gave ${String(updated)}`);
            h.render();
            h.remove(id);
          }
          assert.doesNotThrow(() => { updated = h.update(h.id, options); }, label);
          assert.ok(updated === h.id || updated === h.type.refusedUpdate, `${label}: update gave ${String(updated)}`);
          // Put the map's own overlay back as it was.
          h.update(h.id, h.valid);
          h.render();
        }
      }
      h.logs();
    },
  },
  {
    name: 'a transparent Proxy of the options gives the same overlay as the options',
    run(h) {
      const plain = h.newMap();
      const proxied = h.newMap();
      const a = h.type.add(h.vis, plain, h.valid, {});
      const b = h.type.add(h.vis, proxied, new Proxy(h.valid, {}), {});
      assert.ok(a > 0 && b > 0, `${a} ${b}`);
      assert.equal(h.changed(h.frame(plain), h.frame(proxied)), 0);
      h.closeMap(plain);
      h.closeMap(proxied);
    },
  },
  {
    name: 'a destroyed context and a lost map answer every call with its documented value',
    run(h) {
      const gone = h.newMap();
      const id = h.type.add(h.vis, gone, h.valid, {});
      assert.ok(id > 0);
      h.engine.renderFrame(gone);
      h.vis.destroy(gone);
      assert.equal(h.type.add(h.vis, gone, h.valid, {}), undefined);
      assert.equal(h.type.update(h.vis, gone, id, h.valid), undefined);
      assert.equal(h.type.remove(h.vis, gone, id), undefined);
      assert.equal(h.vis.render(gone, 8, IDENTITY, IDENTITY, SIZE, SIZE, 1), false);
      h.engine.renderFrame(gone);
      h.vis.destroy(gone);

      const lost = h.newMap();
      const kept = h.type.add(h.vis, lost, h.valid, {});
      assert.ok(kept > 0);
      h.engine.renderFrame(lost);
      h.engine.loseMap(lost);
      assert.equal(h.type.add(h.vis, lost, h.valid, {}), undefined);
      assert.equal(h.type.update(h.vis, lost, kept, h.valid), undefined);
      assert.equal(h.type.remove(h.vis, lost, kept), undefined);
      h.engine.renderFrame(lost);
      h.vis.destroy(lost);
      h.engine.destroyMap(lost);
      h.engine.destroyMap(gone);
    },
  },
  {
    name: 'init twice keeps one context; destroying one map leaves the other drawing',
    run(h) {
      const a = h.newMap();
      const b = h.newMap();
      h.vis.init(a);
      const ida = h.type.add(h.vis, a, h.valid, {});
      const idb = h.type.add(h.vis, b, h.valid, {});
      assert.ok(ida > 0 && idb > 0);
      const before = h.frame(b);
      assert.equal(h.changed(h.frame(a), before), 0, 'both maps draw the overlay alike');
      h.vis.destroy(a);
      h.engine.destroyMap(a);
      assert.equal(h.changed(h.frame(b), before), 0, 'the other map lost its overlay');
      const updated = h.type.update(h.vis, b, idb, h.valid);
      assert.ok(updated === idb || updated === h.type.refusedUpdate, String(updated));
      h.closeMap(b);
    },
  },
  {
    name: 'remove, update, add, destroy or render from inside the load listener',
    only: (type) => type.listener,
    run(h) {
      for (const action of ['remove', 'update', 'add', 'destroy', 'render', 'render another map']) {
        const m = h.newMap();
        const other = h.newMap();
        const seen = [];
        let id = -1;
        const listener = {
          onVisOverlayLoaded(overlayId) {
            seen.push(overlayId);
            if (action === 'remove') seen.push(h.type.remove(h.vis, m, overlayId));
            if (action === 'update') seen.push(h.type.update(h.vis, m, overlayId, h.valid));
            if (action === 'add') {
              const added = h.type.add(h.vis, m, h.valid, {});
              seen.push(added > 0);
              h.type.remove(h.vis, m, added);
            }
            if (action === 'destroy') h.vis.destroy(m);
            if (action === 'render') h.engine.renderFrame(m);
            if (action === 'render another map') h.engine.renderFrame(other);
          },
        };
        id = h.type.add(h.vis, m, h.valid, listener);
        assert.ok(id > 0, action);
        for (let i = 0; i < 3; i++) assert.doesNotThrow(() => h.engine.renderFrame(m), action);
        assert.equal(seen[0], id, `${action}: ${JSON.stringify(seen)}`);
        if (action === 'remove') assert.equal(seen[1], undefined);
        if (action === 'update') assert.ok(seen[1] === id || seen[1] === h.type.refusedUpdate);
        if (action === 'add') assert.equal(seen[1], true);
        h.type.remove(h.vis, m, id);
        h.closeMap(m);
        h.closeMap(other);
      }
    },
  },
];

// ---- child side ---------------------------------------------------------------------------

async function runChild(caseName, typeName) {
  const { loadNative } = require('../../scripts/lib/native');
  const { engine, vis } = loadNative();
  const type = TYPES[typeName];
  const c = CASES.find((x) => x.name === caseName);
  engine.setLogLevel('debug');
  const newMap = (camera = {}) => {
    const m = engine.createMap({ width: SIZE, height: SIZE, lat: CENTER.lat, lng: CENTER.lng, zoom: 9, ...camera });
    engine.setBasemap(m, { background: '#dfe6ee', lineColor: '#8899aa', lines: [[0, 0, 40, 40]] });
    vis.init(m);
    return m;
  };
  const frame = (m) => {
    engine.renderFrame(m);
    return engine.readPixels(m).data;
  };
  const changed = (a, b) => {
    let n = 0;
    for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
    return n;
  };
  const map = newMap();
  const empty = frame(map);
  const valid = type.options(engine);
  const id = type.add(vis, map, valid, {});
  assert.ok(id > 0, `the type's own options are refused: ${id}`);
  const before = frame(map);
  assert.ok(changed(empty, before) > 50, 'the overlay draws nothing at the map centre');
  engine.takeLogs();
  const h = {
    engine, vis, map, type, valid, id, expectedNextId: id + 1,
    add: (options, listener = {}, m = map) => type.add(vis, m, options, listener),
    update: (overlayId, options) => type.update(vis, map, overlayId, options),
    remove: (overlayId) => type.remove(vis, map, overlayId),
    render: () => engine.renderFrame(map),
    frame: (m = map) => frame(m),
    logs: () => engine.takeLogs(),
    newMap, changed,
    closeMap: (m) => { vis.destroy(m); engine.destroyMap(m); },
  };
  await c.run(h);
  const after = frame(map);
  assert.equal(changed(before, after), 0, 'the map no longer draws what it drew before');
  type.remove(vis, map, id);
  assert.equal(changed(empty, frame(map)), 0, 'the overlay stays after its removal');
  vis.destroy(map);
  engine.destroyMap(map);
}

if (process.env.VZ_BOUNDARY_CASE) {
  runChild(process.env.VZ_BOUNDARY_CASE, process.env.VZ_BOUNDARY_TYPE).then(
    () => process.stdout.write('boundary case passed\n'),
    (e) => {
      process.stderr.write((e && e.stack) || String(e));
      process.exitCode = 1;
    });
} else {
  const child = (caseName, typeName) => new Promise((resolve) => {
    const p = spawn(process.execPath, [__filename], {
      env: { ...process.env, VZ_BOUNDARY_CASE: caseName, VZ_BOUNDARY_TYPE: typeName },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '', err = '';
    p.stdout.on('data', (d) => { out += d; });
    p.stderr.on('data', (d) => { err += d; });
    p.on('close', (code, signal) => resolve({ code, signal, out, err }));
  });
  for (const [typeName, type] of Object.entries(TYPES)) {
    test(`script boundary: ${typeName}`, { concurrency: 4 }, async (t) => {
      const rows = CASES.filter((c) => !c.only || c.only(type));
      await Promise.all(rows.map((c) => t.test(c.name, async () => {
        const r = await child(c.name, typeName);
        assert.ok(r.code === 0 && r.signal === null && r.out.includes('boundary case passed'),
          `exit ${r.code} signal ${r.signal}\n${r.err.slice(-4000)}`);
      })));
    });
  }
}
