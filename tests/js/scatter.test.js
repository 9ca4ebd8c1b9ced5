'use strict';
// Scatter plots through script: identifiers, option parsing of the four styles, bitmaps from
// pixel maps, the load listener, pixels, the pulse, and refused calls.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');
const { baseOptions } = require('./support/overlay_kinds');

const { engine, vis } = loadNative();
const { near, hasLog, closeMap, screenOf, withDebugLogs } = require('./support/map_helpers')(engine, vis);

const BG = [0x30, 0x30, 0x30];

// Dots of radius 10 px: type 0 red, type 1 green, type 2 blue.
function options(notes, extra = {}) {
  return { notes, ...baseOptions('scatter', 'dot'), radius: 10, colors: ['#ffff0000', '#ff00ff00', '#ff0000ff'], ...extra };
}

function newMap(opts = {}) {
  const map = engine.createMap({ width: 200, height: 200, lat: 30, lng: 20, zoom: 6, ...opts });
  engine.setBasemap(map, { background: '#303030', lineColor: '#303030', lines: [], graticule: false });
  return map;
}

function pixelAt(map, lat, lng) {
  const { width, data } = engine.readPixels(map);
  const p = screenOf(map, lat, lng);
  const o = (Math.round(p.y) * width + Math.round(p.x)) * 4;
  return [data[o], data[o + 1], data[o + 2]];
}

function changed(map) {
  const { data } = engine.readPixels(map);
  let n = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] !== BG[0] || data[i + 1] !== BG[1] || data[i + 2] !== BG[2]) n++;
  return n;
}

const over = (rgb, a) => rgb.map((v, i) => Math.round(v * a + BG[i] * (1 - a)));

function solid(w, h, [r, g, b, a = 255]) {
  const data = new Uint8Array(w * h * 4);
  for (let i = 0; i < w * h; i++) data.set([r, g, b, a], i * 4);
  return data;
}
const image = (w, h, rgba, extra = {}) => ({ type: 2, uri: engine.createPixelMap({ width: w, height: h, data: solid(w, h, rgba), ...extra }) });

// Must stay first: it relies on this process's first context.
test('identifiers, updates and calls without a context', () => {
  const map = newMap();
  let logs = withDebugLogs(() => {
    assert.equal(vis.addScatterOverlay(map, options([{ lat: 30, lng: 20, type: 0 }]), {}), undefined);
    assert.equal(vis.updateScatterOverlay(map, 100001, options([])), undefined);
    assert.equal(vis.removeScatterOverlay(map, 100001), undefined);
  });
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'AddScatter visContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'UpdateScatter visContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'RemoveScatter visContext is null'));

  vis.init(map);
  assert.equal(vis.addScatterOverlay(map, options([{ lat: 30, lng: 20, type: 0 }]), {}), 100001);
  assert.equal(vis.addHeatOverlay(map, { notes: [] }, {}), 100002, 'identifiers are shared with the other types');
  assert.equal(vis.updateScatterOverlay(map, 100001, options([{ lat: 30, lng: 21, type: 1 }])), 100001);
  logs = withDebugLogs(() => assert.equal(vis.updateScatterOverlay(map, 999, options([])), -1));
  assert.ok(hasLog(logs, 'ScatterController', 'updateScatter start'));
  assert.equal(vis.removeScatterOverlay(map, 100001), undefined);
  assert.equal(vis.updateScatterOverlay(map, 100001, options([])), -1, 'a removed overlay is gone');
  engine.loseMap(map);
  logs = withDebugLogs(() => assert.equal(vis.addScatterOverlay(map, options([]), {}), undefined));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'AddScatter mapContext is null'));
  closeMap(map);
});

test('dots: the colour of their type at 5/6 of the opacity, phase and zoom range from the options', () => {
  const map = newMap();
  vis.init(map);
  const id = vis.addScatterOverlay(map, options([{ lat: 30, lng: 20, type: 1 }, { lat: 30, lng: 21, type: 2 }], { opacity: 0.6 }), {});
  assert.ok(engine.renderFrame(map).drawn);
  assert.ok(near(pixelAt(map, 30, 20), over([0, 255, 0], 0.5)), `${pixelAt(map, 30, 20)}`);
  assert.ok(near(pixelAt(map, 30, 21), over([0, 0, 255], 0.5)));
  const area = changed(map);
  assert.ok(area > 2 * 250 && area < 2 * 380, `two dots of radius 10 px: ${area}`);

  vis.updateScatterOverlay(map, id, options([{ lat: 30, lng: 20, type: 1 }], { radius: 20 }));
  engine.renderFrame(map);
  assert.ok(changed(map) > 1100, 'a larger radius');
  vis.updateScatterOverlay(map, id, options([{ lat: 30, lng: 20, type: 1 }], { minZoom: 7 }));
  assert.equal(engine.renderFrame(map).drawn, false, 'below the zoom range');
  assert.equal(changed(map), 0);
  closeMap(map);
});

test('parsing: what each style keeps, with its log lines', () => {
  const map = newMap();
  vis.init(map);
  let logs = withDebugLogs(() => vis.addScatterOverlay(map, options([{ lat: 30, lng: 20, type: 3, intensity: 5 }],
    {
      level: 7, radius: 15, mAnimate: true, activeIndex: 4, opacity: 1, visible: true, minZoom: 3, maxZoom: 20, zIndex: 0,
      draw3D: false,
    }), {}));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'FillScatterParam kScatterPlotType_Dot'));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'FillScatterParam type:Dot,  animate: 1, radius 15.000000, activeIndex 4'));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'FillScatterParam colors length: 3'));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'FillScatterParam notes idx 0 lat: 30.000000, lng: 20.000000,  type: 3'));
  assert.ok(hasLog(logs, 'MapBridgeScatter',
    'FillScatterParam  opacity: 1.000000, visibility 1, minZoom 3, maxZoom 20, zIndex 0, darw3D 0'));

  // Bitmap style: the dot keys are read but not kept, so the layer does not animate.
  logs = withDebugLogs(() => vis.addScatterOverlay(map, options([{ lat: 30, lng: 20, type: 0 }],
    { mType: 1, mAnimate: true, mBitmaps: [image(8, 8, [255, 0, 0])], mBitmapWidth: 16, mBitmapHeight: 16 }), {}));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'FillScatterParam type:BitMap,  imageType PixelMap, length: 1'));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'FillScatterParam  PixelMap 0 size(8, 8)'));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'FillScatterParam type:BitMap,  mBitmapWidth: 16, mBitmapHeight 16'));
  assert.ok(!logs.some((l) => l.text.startsWith('FillScatterParam type:Dot')));
  closeMap(map);
});

test('bitmaps: type k shows image k; a first image of another kind gives none; a bad uri leaves its slot empty', () => {
  const map = newMap();
  vis.init(map);
  const images = [image(32, 32, [255, 0, 0]), image(32, 32, [0, 255, 0]), image(32, 32, [0, 0, 255])];
  const bitmapOptions = (notes, mBitmaps, extra = {}) => options(notes, { mType: 1, mBitmaps, mBitmapWidth: 32, mBitmapHeight: 32, ...extra });
  const id = vis.addScatterOverlay(map, bitmapOptions([{ lat: 30, lng: 20, type: 2 }, { lat: 30, lng: 21, type: 0 }], images), {});
  assert.ok(engine.renderFrame(map).drawn);
  assert.ok(near(pixelAt(map, 30, 20), [0, 0, 255]));
  assert.ok(near(pixelAt(map, 30, 21), [255, 0, 0]));
  assert.equal(changed(map), 2 * 32 * 32);

  // The first image decides the kind of all: kind 1 gives no bitmaps, and nothing is drawn.
  let logs = withDebugLogs(() => vis.updateScatterOverlay(map, id,
    bitmapOptions([{ lat: 30, lng: 20, type: 0 }], [{ type: 1, uri: 'file://a.png' }, ...images])));
  assert.ok(hasLog(logs, 'MapBridgeScatter', 'FillScatterParam type:BitMap,  imageType: 1'));
  assert.equal(engine.renderFrame(map).drawn, false);
  assert.equal(changed(map), 0);

  // Image 1 is no pixel map: logged and skipped, image 2 still answers to type 2.
  logs = withDebugLogs(() => vis.updateScatterOverlay(map, id, bitmapOptions(
    [{ lat: 30, lng: 20, type: 2 }, { lat: 30, lng: 21, type: 1 }], [images[0], { type: 2, uri: 'not a pixel map' }, images[2]])));
  assert.ok(logs.some((l) => l.tag === 'MapBridgeScatter' && l.text.includes('PixelMap 1 uri is no readable pixel map')));
  assert.ok(engine.renderFrame(map).drawn);
  assert.ok(near(pixelAt(map, 30, 20), [0, 0, 255]));
  assert.equal(changed(map), 32 * 32, 'the mark of the skipped image is left out');

  // A 16 x 16 image asked for at 64 x 64 pixels fills its 64 x 64 mark.
  vis.updateScatterOverlay(map, id, bitmapOptions([{ lat: 30, lng: 20, type: 0 }], [image(16, 16, [255, 255, 0])],
    { mBitmapWidth: 64, mBitmapHeight: 64 }));
  engine.renderFrame(map);
  assert.equal(changed(map), 64 * 64);
  assert.deepEqual(engine.takeGLErrors(), []);
  closeMap(map);
});

test('circles and the heat style run on the built-in settings', () => {
  const map = newMap();
  vis.init(map);
  const id = vis.addScatterOverlay(map, options([{ lat: 30, lng: 19.1, intensity: 2000 }, { lat: 30, lng: 20.9, intensity: 200 }], { mType: 2 }), {});
  assert.ok(engine.renderFrame(map).drawn);
  const big = changed(map);
  assert.ok(big > 2900 && big < 3700, `radius 30 px plus the outline, and a small one: ${big}`);

  const cluster = [];
  for (let i = 0; i < 30; i++) cluster.push({ lat: 30 + 0.02 * (i % 6), lng: 20 + 0.02 * Math.floor(i / 6), intensity: 100 });
  vis.updateScatterOverlay(map, id, options(cluster, { mType: 3 }));
  assert.ok(engine.renderFrame(map).drawn);
  // The default heat gradient's top colour at alpha 0.4.
  assert.ok(near(pixelAt(map, 30.05, 20.04), over([92, 34, 18], 0.4), 4), `${pixelAt(map, 30.05, 20.04)}`);
  assert.equal(pixelAt(map, 31, 21.5).join(), BG.join(), 'far from the cluster the basemap shows');
  assert.deepEqual(engine.takeGLErrors(), []);
  closeMap(map);
});

test('onVisOverlayLoaded once per add and per update; animated dots and circles keep frames coming', () => {
  const map = newMap();
  vis.init(map);
  const calls = [];
  const listener = { onVisOverlayLoaded(...args) { calls.push(args); } };
  const id = vis.addScatterOverlay(map, options([{ lat: 30, lng: 20, type: 0 }]), listener);
  engine.renderFrame(map);
  engine.renderFrame(map);
  assert.deepEqual(calls, [[id, true]]);
  assert.equal(engine.renderFrame(map).needsDisplay, false);

  vis.updateScatterOverlay(map, id, options([{ lat: 30, lng: 20, type: 0 }], { mAnimate: true }));
  const sizes = [];
  for (let f = 0; f < 40; f++) {
    assert.equal(engine.renderFrame(map).needsDisplay, true);
    sizes.push(changed(map));
  }
  assert.equal(calls.length, 2);
  assert.ok(sizes[39] > sizes[0] * 10, `the pulse grows: ${sizes[0]} → ${sizes[39]}`);

  vis.updateScatterOverlay(map, id, options([{ lat: 30, lng: 20, intensity: 2000 }], { mType: 2, mAnimate: true }));
  const circle = [];
  for (let f = 0; f < 30; f++) {
    assert.equal(engine.renderFrame(map).needsDisplay, true);
    circle.push(changed(map));
  }
  assert.ok(circle[29] > circle[2] * 4, `the circle grows in: ${circle[2]} → ${circle[29]}`);
  vis.removeScatterOverlay(map, id);
  assert.equal(engine.renderFrame(map).needsDisplay, false);
  closeMap(map);
});

test('refused calls and options that throw change nothing and keep no bitmaps', () => {
  const map = newMap();
  vis.init(map);
  const id = vis.addScatterOverlay(map, options([{ lat: 30, lng: 20, type: 0 }]), {});
  // The bitmaps of a refused update are freed with its record (the sanitizer run checks).
  const refused = options([{ lat: 30, lng: 20, type: 0 }], { mType: 1, mBitmaps: [image(64, 64, [255, 0, 0])], mBitmapWidth: 8, mBitmapHeight: 8 });
  assert.equal(vis.updateScatterOverlay(map, id + 50, refused), -1);
  const throwing = options([{ lat: 30, lng: 20, type: 0 }], { mType: 1, mBitmapWidth: 8, mBitmapHeight: 8 });
  Object.defineProperty(throwing, 'mBitmaps', { get() { throw new Error('no images'); }, enumerable: true });
  assert.equal(vis.updateScatterOverlay(map, id, throwing), -1);
  engine.renderFrame(map);
  assert.ok(near(pixelAt(map, 30, 20), over([255, 0, 0], 5 / 6)), 'still the dot of before');
  assert.equal(vis.addScatterOverlay(map, { notes: { length: 2 ** 32 - 1 }, mType: 0 }, {}) > 0, true, 'an array-like is no array');
  closeMap(map);
});

// The typed-array record of a point: lat, lng, type, intensity; what an object lacks (or holds
// no number in) reads as 0 in both forms.
const FIELDS = ['lat', 'lng', 'type', 'intensity'];
const flatOf = (notes) => notes.flatMap((p) => FIELDS.map((k) => (typeof p[k] === 'number' ? p[k] : 0)));
const roundedOf = (notes) => notes.map((p) => Object.fromEntries(Object.entries(p).map(([k, v]) => [k, typeof v === 'number' ? Math.fround(v) : v])));

function drawScatter(notes, extra) {
  const map = newMap();
  vis.init(map);
  let id;
  const logs = withDebugLogs(() => { id = vis.addScatterOverlay(map, options(notes, extra), {}); });
  assert.ok(id > 0);
  engine.renderFrame(map);
  const pixels = engine.readPixels(map).data;
  const drawn = changed(map);
  closeMap(map);
  const lines = logs.filter((l) => l.tag === 'MapBridgeScatter' && /^FillScatterParam (notes idx|ScatterPlotCell)/.test(l.text));
  return { lines: lines.map((l) => l.text), pixels, drawn, logs };
}

test('typed-array points: lat, lng, type, intensity records give the very plot the objects give, in every style', () => {
  const ring = (n, r, typeOf, intensityOf) => Array.from({ length: n }, (_, i) => ({
    lat: 30 + r * Math.sin(i * 2.4), lng: 20 + r * Math.cos(i * 2.4), type: typeOf(i), intensity: intensityOf(i),
  }));
  const images = [image(10, 10, [255, 0, 0]), image(10, 10, [0, 255, 0]), image(10, 10, [0, 0, 255])];
  const cases = [
    { name: 'dots by type, with groups', notes: ring(40, 1.2, (i) => i % 3, () => 1), extra: { nodeIndexes: [10, 25] } },
    {
      // Types as script's ToInt32 makes them: toward zero, modulo 2^32, 0 for what is no finite number.
      name: 'dots whose types are no small integers',
      notes: [
        { lat: 30, lng: 19, type: 2.7 }, { lat: 30.5, lng: 19.5, type: -1 }, { lat: 29.5, lng: 20.5, type: 2 ** 32 + 1 },
        { lat: 30, lng: 21, type: NaN }, { lat: 29, lng: 20, type: -Infinity }, { lat: 31, lng: 20, type: -(2 ** 31) - 2 },
      ],
    },
    {
      // Every place finite (read in bulk): a type or intensity that is no number reads as 0.
      name: 'places all finite, types and intensities missing or mistyped',
      notes: [{ lat: 30.2, lng: 20.2 }, { lat: 29.8, lng: 19.8, type: 'two', intensity: null }, { lat: 30, lng: 19.6, type: 1, intensity: 'x' }],
      extra: { mType: 2 },
    },
    {
      name: 'missing and mistyped fields read as 0',
      notes: [{ lat: 30.2, lng: 20.2 }, { lat: 29.8, type: 1 }, { lat: '30', lng: 19.6, type: 'two' }, { lat: NaN, lng: 20, type: 1 }],
    },
    { name: 'bitmaps by type', notes: ring(12, 1, (i) => i % 3, () => 0), extra: { mType: 1, mBitmaps: images, mBitmapWidth: 10, mBitmapHeight: 10 } },
    { name: 'circles sized by intensity', notes: ring(8, 1.5, () => 0, (i) => 100 + 300 * i), extra: { mType: 2 } },
    { name: 'the heat style', notes: ring(30, 0.15, () => 0, (i) => 50 + i), extra: { mType: 3 } },
  ];
  for (const c of cases) {
    const byObjects = drawScatter(c.notes, c.extra);
    assert.equal(byObjects.lines.length, 2 * c.notes.length, c.name);
    // The object form keeps the types script's own `| 0` gives.
    const types = byObjects.lines.filter((t) => t.startsWith('FillScatterParam notes')).map((t) => Number(/type: (-?\d+)$/.exec(t)[1]));
    assert.deepEqual(types, c.notes.map((p) => (typeof p.type === 'number' ? p.type | 0 : 0)), c.name);
    assert.ok(byObjects.drawn > 0, `${c.name}: the objects draw something`);
    const flat = flatOf(c.notes);
    const byF64 = drawScatter(new Float64Array(flat), c.extra);
    assert.deepEqual(byF64.lines, byObjects.lines, `${c.name}: Float64Array stored values`);
    assert.ok(byF64.pixels.every((v, i) => v === byObjects.pixels[i]), `${c.name}: Float64Array pixels`);
    const byRounded = drawScatter(roundedOf(c.notes), c.extra);
    const byF32 = drawScatter(new Float32Array(flat), c.extra);
    assert.deepEqual(byF32.lines, byRounded.lines, `${c.name}: Float32Array stored values`);
    assert.ok(byF32.pixels.every((v, i) => v === byRounded.pixels[i]), `${c.name}: Float32Array pixels`);
  }
  const typed = drawScatter(new Float64Array([30, 20, 2.9, 0, 30, 21, -1, 0]), {});
  assert.deepEqual(typed.lines.filter((t) => t.startsWith('FillScatterParam notes')), [
    'FillScatterParam notes idx 0 lat: 30.000000, lng: 20.000000,  type: 2',
    'FillScatterParam notes idx 1 lat: 30.000000, lng: 21.000000,  type: -1',
  ]);

  // A partial last record is left out, with one line; other typed arrays hold no points.
  const notes = cases[0].notes;
  const partial = drawScatter(new Float64Array([...flatOf(notes), 30, 20, 1]), {});
  assert.deepEqual(partial.lines, drawScatter(notes, {}).lines);
  assert.ok(hasLog(partial.logs, 'MapBridgeScatter', '"notes" ends in 3 numbers short of a record of 4, left out'));
  const ints = drawScatter(new Int32Array([30, 20, 0, 1]), {});
  assert.deepEqual(ints.lines, []);
  assert.equal(ints.drawn, 0);
  assert.ok(hasLog(ints.logs, 'MapBridgeScatter', '"notes" is a typed array of neither doubles nor floats, no records'));
});

test('a scatter image is read under the BitMapUtil tag, a ground image under its parser', () => {
  const map = newMap();
  vis.init(map);
  const logs = withDebugLogs(() => {
    vis.addScatterOverlay(map, options([{ lat: 30, lng: 20, type: 0 }],
      { mType: 1, mBitmaps: [image(2, 1, [1, 2, 3, 4])], mBitmapWidth: 8, mBitmapHeight: 8 }), {});
    vis.addGroundOverlay(map, { visible: true, level: 1, alpha: 1, zIndex: 0, boundsType: 0,
      bounds: { left: 19, top: 31, right: 21, bottom: 29 }, icon: image(2, 1, [1, 2, 3, 4]) });
  });
  const line = (tag, text) => logs.find((l) => l.tag === tag && l.text === text);
  assert.equal(line('BitMapUtil', 'createBitmapContext width:2 height:1 rowSize:8 format:3 ')?.level, 'debug');
  assert.equal(line('GroundOverlayParam', 'width:2 height:1 rowSize:8 format:3 ')?.level, 'info');
  closeMap(map);
});
