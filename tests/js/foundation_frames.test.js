'use strict';
// Frames driven from script: render with the matrices the engine hands out, compared pixel
// for pixel with the engine's own frame; overlay identifiers; redraw requests.
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { loadNative, buildDir } = require('../../scripts/lib/native');

const { engine, vis } = loadNative();
const nativeJs = path.join(__dirname, '..', '..', 'scripts', 'lib', 'native.js');

const K = 2 ** 28 / (2 * Math.PI);
function worldToLatLng(x, y) {
  return { lat: (2 * Math.atan(Math.exp(Math.PI - y / K)) - Math.PI / 2) * 180 / Math.PI, lng: x / K * 180 / Math.PI - 180 };
}

// A few heat points around the screen centre, spread over a third of the screen.
function heatOptions(map, extra = {}) {
  const cam = engine.getCamera(map);
  const notes = [[0, 0, 3], [20, -10, 2], [-25, 15, 1], [5, 30, 2]].map(([dx, dy, w]) => {
    const p = worldToLatLng(cam.centerX + dx * cam.unitsPerPixel, cam.centerY + dy * cam.unitsPerPixel);
    return { lat: p.lat, lng: p.lng, intensity: w };
  });
  return { notes, radius: 24, sample: 2, level: 2, zIndex: 0, opacity: 1, visible: true, minZoom: 3, maxZoom: 22,
    maxIntensity: 3, minIntensity: 0, ...extra };
}

const listener = { onVisOverlayLoaded() {} };

function diff(a, b) {
  let count = 0, max = 0;
  for (let i = 0; i < a.length; i++) {
    const d = Math.abs(a[i] - b[i]);
    if (d > 1) count++;
    if (d > max) max = d;
  }
  return { count, max };
}

// Map `a` has the overlay; map `b` is its twin without one. render(a, …) draws a's layers
// into whatever framebuffer is bound, which after renderFrame(b) is b's: so b shows the
// basemap plus what render drew, to compare with a's own engine frame.
function twins(opts) {
  const make = () => engine.createMap({ width: 160, height: 120, lat: 47.37, lng: 8.54, ...opts });
  const a = make(), b = make();
  vis.init(a);
  const id = vis.addHeatOverlay(a, heatOptions(a), listener);
  assert.ok(id > 0);
  return {
    a, b,
    reference() {
      const r = engine.renderFrame(a);
      assert.strictEqual(r.drawn, true);
      return engine.readPixels(a).data;
    },
    viaRender(projection, view, unitsPerPixel, phase = 12) {
      engine.renderFrame(b);
      const drawn = vis.render(a, phase, projection, view, 160, 120, unitsPerPixel);
      return { drawn, px: engine.readPixels(b).data };
    },
    done() {
      vis.destroy(a);
      engine.destroyMap(a);
      engine.destroyMap(b);
    },
  };
}

test('render draws with the frame the script hands in, as the engine would', () => {
  const t = twins({ zoom: 12, tilt: 30, rotate: 20 });
  const ref = t.reference();
  const m = engine.getMatrices(t.a);
  const P = [...m.projection], V = [...m.view];
  const rows = [
    ['exact arrays', P, V],
    // Elements past the 16th are never read.
    ['20-element arrays', [...P, 9, 9, 9, 9], [...V, -1e9, 'x', null, 4]],
  ];
  for (const [name, p, v] of rows) {
    const r = t.viaRender(p, v, m.unitsPerPixel);
    assert.strictEqual(r.drawn, true, name);
    assert.deepStrictEqual(diff(r.px, ref), { count: 0, max: diff(r.px, ref).max }, name);
    assert.ok(diff(r.px, ref).max <= 1, name);
  }
  // A phase without the overlay's layer draws nothing.
  assert.strictEqual(t.viaRender(P, V, m.unitsPerPixel, 8).drawn, false);
  // A different view really shows: the comparison can fail.
  const shifted = [...V];
  shifted[12] += 30 * m.unitsPerPixel;
  assert.ok(diff(t.viaRender(P, shifted, m.unitsPerPixel).px, ref).count > 50);
  t.done();
});

// Units per pixel are fractional above zoom 20 and on dense screens; the frame must keep them.
test('render keeps fractional units per pixel', () => {
  for (const opts of [{ zoom: 21 }, { zoom: 17, density: 3 }, { zoom: 15.5 }]) {
    const t = twins(opts);
    const ref = t.reference();
    const m = engine.getMatrices(t.a);
    assert.notStrictEqual(m.unitsPerPixel, Math.trunc(m.unitsPerPixel));
    const r = t.viaRender([...m.projection], [...m.view], m.unitsPerPixel);
    assert.strictEqual(r.drawn, true, JSON.stringify(opts));
    assert.ok(diff(r.px, ref).max <= 1, `${JSON.stringify(opts)}: ${JSON.stringify(diff(r.px, ref))}`);
    t.done();
  }
});

// Entries a short array does not supply come from the identity. A top-down orthographic frame
// needs only P[0] and the view: it draws what the engine draws looking straight down.
test('render with a 3-element projection uses those three and the identity for the rest', () => {
  const t = twins({ zoom: 13 });
  const ref = t.reference();
  const cam = engine.getCamera(t.a);
  const upp = cam.unitsPerPixel;
  const sx = 2 / (160 * upp), sy = 2 / (120 * upp);
  // View: scale y and flatten z, and remove the centre that drawFrame adds back.
  const V = [1, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1e-9, 0, -cam.centerX, cam.centerY * sy, 0, 1];
  const short = t.viaRender([sx, 0, 0], V, upp);
  assert.strictEqual(short.drawn, true);
  assert.ok(diff(short.px, ref).count < 40, JSON.stringify(diff(short.px, ref)));
  // Padded by hand to 16 with the identity: the same picture.
  const padded = t.viaRender([sx, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], V, upp);
  assert.deepStrictEqual(diff(padded.px, short.px), { count: 0, max: 0 });
  // Without P[0] (an empty array, all identity) the picture is another one.
  assert.ok(diff(t.viaRender([], V, upp).px, ref).count > 50);
  t.done();
});

test('overlay identifiers: seeds count contexts, init twice keeps the first', () => {
  const r = JSON.parse(execFileSync(process.execPath, ['-e', `
    const { loadNative } = require(${JSON.stringify(nativeJs)});
    const { engine, vis } = loadNative();
    const a = engine.createMap({ width: 64, height: 64 }), b = engine.createMap({ width: 64, height: 64 });
    const opts = { notes: [{ lat: 0, lng: 0 }], visible: true, minZoom: 3, maxZoom: 22 };
    const l = { onVisOverlayLoaded() {} };
    vis.init(a);
    vis.init(b);
    const ids = [vis.addHeatOverlay(a, opts, l), vis.addHeatOverlay(b, opts, l), vis.addHeatOverlay(a, opts, l)];
    vis.init(a);
    ids.push(vis.addHeatOverlay(a, opts, l));
    vis.destroy(a);
    vis.init(a);
    ids.push(vis.addHeatOverlay(a, opts, l));
    console.log(JSON.stringify(ids));
  `], { env: { ...process.env, VZ_BUILD_DIR: buildDir }, encoding: 'utf8' }).trim());
  // A context made again after destroy is a new one with the next seed.
  assert.deepStrictEqual(r, [100001, 200001, 100002, 100003, 300001]);
});

test('an animated overlay asks for the next frame; removing it stops the requests', () => {
  const map = engine.createMap({ width: 120, height: 90, lat: 10, lng: 10, zoom: 9 });
  vis.init(map);
  assert.strictEqual(engine.renderFrame(map).needsDisplay, false);
  const id = vis.addHeatOverlay(map, heatOptions(map, { mAnimate: true, mAnimateDuration: 1000 }), listener);
  for (let i = 0; i < 3; i++) assert.deepStrictEqual(engine.renderFrame(map), { drawn: true, needsDisplay: true });
  // Hidden, it no longer animates.
  vis.updateHeatOverlay(map, id, heatOptions(map, { mAnimate: true, mAnimateDuration: 1000, visible: false }));
  engine.renderFrame(map);
  assert.strictEqual(engine.renderFrame(map).needsDisplay, false);
  vis.updateHeatOverlay(map, id, heatOptions(map, { mAnimate: true, mAnimateDuration: 1000 }));
  engine.renderFrame(map);
  assert.strictEqual(engine.renderFrame(map).needsDisplay, true);
  vis.removeHeatOverlay(map, id);
  engine.renderFrame(map);
  assert.deepStrictEqual(engine.renderFrame(map), { drawn: false, needsDisplay: false });
  // A map the engine has lost gets no requests even while its overlay animates.
  vis.addHeatOverlay(map, heatOptions(map, { mAnimate: true, mAnimateDuration: 1000 }), listener);
  assert.strictEqual(engine.renderFrame(map).needsDisplay, true);
  engine.loseMap(map);
  assert.deepStrictEqual(engine.renderFrame(map), { drawn: false, needsDisplay: false });
  vis.destroy(map);
  engine.destroyMap(map);
});

// A load listener that destroys the context and the map from inside the frame.
test('destroy from inside a frame finishes the frame quietly', () => {
  const map = engine.createMap({ width: 120, height: 90, lat: 10, lng: 10, zoom: 9 });
  vis.init(map);
  let calls = 0;
  vis.addHeatOverlay(map, heatOptions(map), { onVisOverlayLoaded() {
    calls++;
    vis.destroy(map);
    engine.destroyMap(map);
  } });
  const r = engine.renderFrame(map);
  assert.strictEqual(calls, 1);
  assert.strictEqual(r.needsDisplay, false);
  assert.strictEqual(engine.getCamera(map), undefined);
  assert.strictEqual(vis.render(map, 12, [], [], 10, 10, 1), false);
});
