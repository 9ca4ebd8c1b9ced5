'use strict';
// Ground overlays through script: option parsing, pixel maps, placement and draw phases by
// pixels, identifiers, failures, and an image wider than the GL texture limit.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');

const { engine, vis } = loadNative();
const { closeMap } = require('./support/map_helpers')(engine, vis);

const BACKGROUND = [0xdf, 0xe6, 0xee];
const RED = [255, 0, 0], GREEN = [0, 255, 0], BLUE = [0, 0, 255], YELLOW = [255, 255, 0];

const K = 2 ** 28 / (2 * Math.PI);
function world(lat, lng) {
  const lam = lng * Math.PI / 180, s = Math.sin(lat * Math.PI / 180);
  return { x: (lam + Math.PI) * K, y: (Math.PI - 0.5 * Math.log((1 + s) / (1 - s))) * K };
}

function newMap(opts = {}, basemap = {}) {
  const map = engine.createMap({ width: 200, height: 160, lat: 0, lng: 0, zoom: 10, ...opts });
  engine.setBasemap(map, { background: '#dfe6ee', graticule: false, lines: [], ...basemap });
  vis.init(map);
  return map;
}

// RGBA bytes of a w x h image whose pixel (x, y) is f(x, y) → [r, g, b] or [r, g, b, a].
function pixels(w, h, f) {
  const data = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
    const c = f(x, y);
    data.set([c[0], c[1], c[2], c.length > 3 ? c[3] : 255], (y * w + x) * 4);
  }
  return data;
}
const corners = (w, h) => pixels(w, h, (x, y) => (y < h / 2 ? (x < w / 2 ? RED : GREEN) : (x < w / 2 ? BLUE : YELLOW)));
const uniform = (w, h, c) => pixels(w, h, () => c);
const icon = (w, h, data, extra = {}) => ({ type: 2, uri: engine.createPixelMap({ width: w, height: h, data, ...extra }) });

function frame(map) {
  const r = engine.renderFrame(map);
  const p = engine.readPixels(map);
  return { drawn: r.drawn, width: p.width, data: p.data };
}
function px(f, x, y) {
  const i = (Math.round(y) * f.width + Math.round(x)) * 4;
  return [f.data[i], f.data[i + 1], f.data[i + 2], f.data[i + 3]];
}
const near = (a, b, tol = 2) => a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= tol);
const countOf = (f, pred) => {
  let n = 0;
  for (let i = 0; i < f.data.length; i += 4) if (pred([f.data[i], f.data[i + 1], f.data[i + 2]])) n++;
  return n;
};

function withDebugLogs(fn) {
  engine.setLogLevel('debug');
  engine.takeLogs();
  try {
    const result = fn();
    return { result, logs: engine.takeLogs() };
  } finally {
    engine.setLogLevel('info');
  }
}
const texts = (logs, tag) => logs.filter((l) => l.tag === tag).map((l) => l.text);
const boundsLine = (logs) => texts(logs, 'GroundOverlayParam').find((t) => t.startsWith('constructor bounds '));

// Geographic edges around the map's centre, in degrees.
const EDGES = { left: -0.05, top: 0.03, right: 0.05, bottom: -0.03 };

test('the three functions are registered', () => {
  for (const name of ['addGroundOverlay', 'updateGroundOverlay', 'removeGroundOverlay']) {
    assert.equal(typeof vis[name], 'function', name);
  }
});

test('an icon and edges alone: visible, opaque, z-index 0, phase 8, north-west corner at the top left', () => {
  const map = newMap();
  const { result: id, logs } = withDebugLogs(() => vis.addGroundOverlay(map, { icon: icon(32, 16, corners(32, 16)), bounds: EDGES }));
  assert.equal(typeof id, 'number');
  assert.ok(texts(logs, 'GroundOverlayParam').includes('constructor level:1 visLevel:8'));
  assert.ok(texts(logs, 'GroundOverlayParam').includes('width:32 height:16 rowSize:128 format:3 '));
  assert.ok(texts(logs, 'GroundOverlayController').some((t) => /^addGroundOverlay bitmap:0x[0-9a-f]+, visible:1, alpha:1\.000000, zIndex:0, level:8$/.test(t)));
  assert.ok(texts(logs, 'GroundOverlayParam').includes('destructor'));

  const f = frame(map);
  assert.ok(f.drawn);
  const nw = world(EDGES.top, EDGES.left), se = world(EDGES.bottom, EDGES.right);
  const a = engine.worldToScreen(map, nw.x, nw.y), b = engine.worldToScreen(map, se.x, se.y);
  assert.ok(a.x < b.x && a.y < b.y, 'north-west is up and to the left');
  assert.ok(near(px(f, a.x + 3, a.y + 3), RED));
  assert.ok(near(px(f, b.x - 4, a.y + 3), GREEN));
  assert.ok(near(px(f, a.x + 3, b.y - 4), BLUE));
  assert.ok(near(px(f, b.x - 4, b.y - 4), YELLOW));
  assert.ok(near(px(f, a.x - 3, a.y - 3), BACKGROUND));
  closeMap(map);
});

test('"level" chooses the draw phase, seen between the basemap layers', () => {
  const logged = [[0, 4], [1, 8], [2, 10], [3, 8], [-1, 8]];
  const map = newMap({ zoom: 8 }, { lineColor: '#00ffff', graticule: true, graticuleColor: '#ff00ff', lines: [[-1, 0.1, 1, 0.1]] });
  const isCyan = ([r, g, b]) => r < 60 && g > 200 && b > 200;
  const isMagenta = ([r, g, b]) => r > 200 && g < 60 && b > 200;
  const bare = frame(map);
  assert.ok(countOf(bare, isCyan) > 0 && countOf(bare, isMagenta) > 0, 'the view holds a line and the graticule');
  for (const [input, phase] of logged) {
    const { result: id, logs } = withDebugLogs(() => vis.addGroundOverlay(map, {
      icon: icon(4, 4, uniform(4, 4, [90, 90, 90])), bounds: { left: -1, top: 1, right: 1, bottom: -1 }, level: input,
    }));
    assert.ok(texts(logs, 'GroundOverlayParam').includes(`constructor level:${input} visLevel:${phase}`), String(input));
    const f = frame(map);
    // Land and lines drawn after the overlay's phase lie on top of it.
    assert.equal(countOf(f, isCyan) > 0, phase < 8, `line over the image at phase ${phase}`);
    assert.equal(countOf(f, isMagenta) > 0, phase < 10, `graticule over the image at phase ${phase}`);
    vis.removeGroundOverlay(map, id);
  }
  closeMap(map);
});

test('edges beyond the map are clamped before conversion', () => {
  const map = newMap();
  const line = (bounds) => boundsLine(withDebugLogs(() => vis.addGroundOverlay(map, { icon: icon(2, 2, uniform(2, 2, RED)), bounds })).logs);
  assert.equal(line({ left: -10, top: 89, right: 10, bottom: 0 }), line({ left: -10, top: 85.05, right: 10, bottom: 0 }));
  assert.equal(line({ left: -200, top: 10, right: 190, bottom: 0 }), line({ left: -180, top: 10, right: 180, bottom: 0 }));
  const w = world(85.05, -10);
  const m = /minX:([-\d.]+) minY:([-\d.]+)/.exec(line({ left: -10, top: 89, right: 10, bottom: 0 }));
  assert.ok(Math.abs(Number(m[1]) - w.x) < 1e-3 && Math.abs(Number(m[2]) - w.y) < 1e-3);
  // Top and bottom given the wrong way round still cover the rectangle, image upright; a west
  // edge east of the east edge is an image across the antimeridian.
  const { logs } = withDebugLogs(() => vis.addGroundOverlay(map, { icon: icon(32, 16, corners(32, 16)), bounds: { left: EDGES.left, top: EDGES.bottom, right: EDGES.right, bottom: EDGES.top } }));
  assert.ok(texts(logs, 'GroundOverlayParam').some((t) => t.startsWith('constructor bounds top:')));
  const across = withDebugLogs(() => vis.addGroundOverlay(map, { icon: icon(2, 2, uniform(2, 2, RED)), bounds: { left: EDGES.right, top: EDGES.top, right: EDGES.left, bottom: EDGES.bottom } })).logs;
  assert.ok(texts(across, 'GroundOverlayParam').some((t) => t.startsWith('constructor bounds cross the antimeridian')));
  closeMap(map);
});

test('a position with scale and anchor: size from the scale level and density, anchor from the top-left', () => {
  const at = { lat: 48.85, lng: 2.35 };
  const p = world(at.lat, at.lng);
  const cases = [
    { density: 1, anchor: {}, box: [-50, -25, 50, 25] },
    { density: 2, anchor: {}, box: [-25, -12.5, 25, 12.5] },
    { density: 1, anchor: { anchorX: 0, anchorY: 0 }, box: [0, 0, 100, 50] },
    { density: 1, anchor: { anchorX: 1, anchorY: 1 }, box: [-100, -50, 0, 0] },
    { density: 1, anchor: { anchorX: 0.5, anchorY: 1 }, box: [-50, -50, 50, 0] },
  ];
  for (const c of cases) {
    const map = newMap({ lat: at.lat, lng: at.lng, zoom: 20, density: c.density });
    const { logs } = withDebugLogs(() => vis.addGroundOverlay(map, {
      icon: icon(100, 50, uniform(100, 50, BLUE)), boundsType: 1, bounds: { scaleLevel: 20, position: at, ...c.anchor },
    }));
    const m = /minX:([-\d.]+) minY:([-\d.]+) maxX:([-\d.]+) maxY:([-\d.]+)/.exec(boundsLine(logs)).slice(1).map(Number);
    const rel = [m[0] - p.x, m[1] - p.y, m[2] - p.x, m[3] - p.y];
    rel.forEach((v, i) => assert.ok(Math.abs(v - c.box[i]) < 1e-4, `${JSON.stringify(c)}: ${rel}`));
    const scale = (c.density === 1 ? 1 : 0.5).toFixed(6);
    assert.ok(texts(logs, 'GroundOverlayParam').some((t) => t.startsWith(`calculateBounds scale:${scale} width:100.000000 height:50.000000`)));

    // One bitmap pixel is one screen pixel at the image's own scale level, whatever the density.
    const f = frame(map);
    const isBlue = ([r, g, b]) => r < 5 && g < 5 && b > 250;
    assert.equal(countOf(f, isBlue), 100 * 50, JSON.stringify(c));
    const centre = engine.worldToScreen(map, p.x, p.y);
    const box = c.box.map((v) => v * c.density);
    assert.ok(isBlue(px(f, centre.x + (box[0] + box[2]) / 2, centre.y + (box[1] + box[3]) / 2)), 'the rectangle is where the anchor puts it');
    closeMap(map);
  }
});

test('an update by position without an icon moves the image it shows, keeping its size', () => {
  const from = { lat: 48.85, lng: 2.35 };
  const map = newMap({ lat: from.lat, lng: from.lng, zoom: 20 });
  const isBlue = ([r, g, b]) => r < 5 && g < 5 && b > 250;
  const id = vis.addGroundOverlay(map, {
    icon: icon(40, 20, uniform(40, 20, BLUE)), boundsType: 1, bounds: { scaleLevel: 20, position: from, anchorX: 0, anchorY: 0 },
  });
  const start = engine.worldToScreen(map, world(from.lat, from.lng).x, world(from.lat, from.lng).y);
  assert.equal(countOf(frame(map), isBlue), 40 * 20);
  // 30 world units east of the first position, now anchored at the image's centre.
  const to = { lat: from.lat, lng: from.lng + 30 * 360 / 2 ** 28 };
  const { logs } = withDebugLogs(() => vis.updateGroundOverlay(map, id, { boundsType: 1, bounds: { scaleLevel: 20, position: to } }));
  assert.ok(texts(logs, 'GroundOverlayController').includes('updateGroundOverlay bounds from the position and the image in place width:40 height:20'));
  const f = frame(map);
  assert.equal(countOf(f, isBlue), 40 * 20, 'same size');
  const q = engine.worldToScreen(map, world(to.lat, to.lng).x, world(to.lat, to.lng).y);
  assert.ok(isBlue(px(f, q.x - 18, q.y - 8)) && isBlue(px(f, q.x + 18, q.y + 8)), 'centred on the new position');
  assert.ok(!isBlue(px(f, start.x + 2, start.y + 2)), 'gone from the old corner');
  closeMap(map);
});

test('bounds that cannot be made draw nothing and say why', () => {
  const map = newMap();
  const cases = [
    [{ boundsType: 1, bounds: { scaleLevel: 10, position: { lat: 0, lng: 0 } } }, 'constructor boundsType:1 needs the image size, no bitmap: bounds left empty', false],
    [{ boundsType: 7, bounds: EDGES }, 'constructor boundsType:7 unknown (0 edges, 1 position): bounds left empty', true],
    [{}, 'constructor boundsType:0 without bounds: edges read as 0', true],
  ];
  for (const [opts, text, withIcon] of cases) {
    const { result: id, logs } = withDebugLogs(() => vis.addGroundOverlay(map, { ...(withIcon ? { icon: icon(4, 4, uniform(4, 4, RED)) } : {}), ...opts }));
    assert.equal(typeof id, 'number');
    assert.ok(texts(logs, 'GroundOverlayParam').includes(text), text);
    assert.equal(frame(map).drawn, false, text);
    vis.removeGroundOverlay(map, id);
  }
  closeMap(map);
});

test('icons without a pixel map give an overlay that draws nothing', () => {
  const map = newMap();
  const pm = engine.createPixelMap({ width: 4, height: 4, data: uniform(4, 4, RED) });
  const cases = [
    [{ type: 1, uri: pm }, 'constructor icon type:1 has no pixel map, no bitmap'],
    [{ type: 2, uri: { width: 4, height: 4, data: uniform(4, 4, RED) } }, 'constructor icon uri is not a pixel map, no bitmap'],
    [{ type: 2, uri: 'file://image.png' }, 'constructor icon uri is not a pixel map, no bitmap'],
  ];
  for (const [ic, text] of cases) {
    const { result: id, logs } = withDebugLogs(() => vis.addGroundOverlay(map, { icon: ic, bounds: EDGES }));
    assert.equal(typeof id, 'number');
    assert.ok(texts(logs, 'GroundOverlayParam').includes(text), text);
    assert.equal(frame(map).drawn, false);
  }
  closeMap(map);
});

test('pixel maps with padded rows or other formats look like the plain RGBA one', () => {
  const w = 24, h = 12;
  const rgba = corners(w, h);
  const padded = new Uint8Array((w * 4 + 20) * h).fill(77);
  for (let y = 0; y < h; y++) padded.set(rgba.subarray(y * w * 4, (y + 1) * w * 4), y * (w * 4 + 20));
  const bgra = rgba.slice();
  for (let i = 0; i < bgra.length; i += 4) [bgra[i], bgra[i + 2]] = [bgra[i + 2], bgra[i]];
  const rgb565 = new Uint8Array(w * h * 2);
  for (let i = 0; i < w * h; i++) {
    const [r, g, b] = rgba.subarray(i * 4, i * 4 + 3);
    const v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    rgb565[i * 2] = v & 255;
    rgb565[i * 2 + 1] = v >> 8;
  }
  const picture = (ic) => {
    const map = newMap();
    vis.addGroundOverlay(map, { icon: ic, bounds: EDGES });
    const f = frame(map);
    closeMap(map);
    return f;
  };
  const reference = picture(icon(w, h, rgba));
  assert.ok(reference.drawn);
  for (const [name, ic] of [
    ['padded rows', icon(w, h, padded, { rowStride: w * 4 + 20 })],
    ['BGRA_8888', icon(w, h, bgra, { format: 'BGRA_8888' })],
    ['RGB_565', icon(w, h, rgb565, { format: 'RGB_565', rowStride: w * 2 })],
  ]) {
    assert.deepEqual(picture(ic).data, reference.data, name);
  }
  // Rows shorter than the width cannot be read: refused with a log line.
  const map = newMap();
  const { logs } = withDebugLogs(() => vis.addGroundOverlay(map, { icon: icon(w, h, rgba, { rowStride: w }), bounds: EDGES }));
  assert.ok(texts(logs, 'GroundOverlayParam').includes(`createBitmapContext rowSize:${w} shorter than ${w} pixels, no bitmap`));
  assert.equal(frame(map).drawn, false);
  closeMap(map);
});

test('identifiers through update and removal; update moves, restyles or replaces the image', () => {
  const map = newMap();
  const a = vis.addGroundOverlay(map, { icon: icon(32, 16, corners(32, 16)), bounds: EDGES });
  const b = vis.addGroundOverlay(map, { icon: icon(2, 2, uniform(2, 2, GREEN)), bounds: { left: 0.2, top: 0.2, right: 0.3, bottom: 0.1 } });
  assert.equal(b, a + 1);
  const centre = { x: 100, y: 80 };
  assert.ok(near(px(frame(map), centre.x - 20, centre.y - 10), RED));

  // New edges only: it moves east, keeping its image.
  assert.equal(vis.updateGroundOverlay(map, a, { bounds: { ...EDGES, left: 0, right: 0.1 } }), undefined);
  let f = frame(map);
  assert.ok(near(px(f, centre.x - 20, centre.y - 10), BACKGROUND));
  assert.ok(near(px(f, centre.x + 10, centre.y - 10), RED));
  // Restyled: half transparent and hidden.
  vis.updateGroundOverlay(map, a, { bounds: { ...EDGES, left: 0, right: 0.1 }, alpha: 0.5 });
  f = frame(map);
  assert.ok(near(px(f, centre.x + 10, centre.y - 10), RED.map((v, i) => 0.5 * v + 0.5 * BACKGROUND[i])), String(px(f, centre.x + 10, centre.y - 10)));
  vis.updateGroundOverlay(map, BigInt(a), { bounds: EDGES, visible: false });
  const hidden = frame(map);
  assert.equal(countOf(hidden, (c) => near(c, RED, 10)), 0, 'a BigInt identifier is taken too');
  // A new image.
  vis.updateGroundOverlay(map, a, { icon: icon(2, 2, uniform(2, 2, YELLOW)), bounds: EDGES });
  assert.ok(near(px(frame(map), centre.x, centre.y), YELLOW));

  assert.equal(vis.removeGroundOverlay(map, a), undefined);
  assert.ok(near(px(frame(map), centre.x, centre.y), BACKGROUND));
  const { logs } = withDebugLogs(() => {
    vis.updateGroundOverlay(map, a, { icon: icon(2, 2, uniform(2, 2, RED)), bounds: EDGES });
    vis.removeGroundOverlay(map, a);
  });
  assert.ok(texts(logs, 'GroundOverlayController').includes('return overlay not found'));
  assert.ok(near(px(frame(map), centre.x, centre.y), BACKGROUND), 'a removed overlay stays gone');
  closeMap(map);
});

test('z-index orders overlapping overlays of one phase', () => {
  const map = newMap();
  const under = vis.addGroundOverlay(map, { icon: icon(2, 2, uniform(2, 2, RED)), bounds: EDGES, zIndex: 1 });
  vis.addGroundOverlay(map, { icon: icon(2, 2, uniform(2, 2, BLUE)), bounds: EDGES, zIndex: 2 });
  assert.ok(near(px(frame(map), 100, 80), BLUE));
  vis.updateGroundOverlay(map, under, { bounds: EDGES, zIndex: 3 });
  assert.ok(near(px(frame(map), 100, 80), RED));
  closeMap(map);
});

test('calls without a context, or on a lost map, change nothing', () => {
  const map = engine.createMap({ width: 64, height: 64 });
  const opts = { icon: icon(2, 2, uniform(2, 2, RED)), bounds: EDGES };
  let r = withDebugLogs(() => [vis.addGroundOverlay(map, opts), vis.updateGroundOverlay(map, 1, opts), vis.removeGroundOverlay(map, 1)]);
  assert.deepEqual(r.result, [undefined, undefined, undefined]);
  assert.ok(texts(r.logs, 'VisBridgeGroundOverlay').includes('AddGroundOverlay visContext is null'));
  assert.equal(texts(r.logs, 'GroundOverlayParam').length, 0, 'no options are read');

  vis.init(map);
  const id = vis.addGroundOverlay(map, opts);
  engine.loseMap(map);
  r = withDebugLogs(() => [vis.addGroundOverlay(map, opts), vis.updateGroundOverlay(map, id, opts)]);
  assert.deepEqual(r.result, [undefined, undefined]);
  assert.ok(texts(r.logs, 'VisBridgeGroundOverlay').includes('AddGroundOverlay mapContext is null'));
  assert.ok(texts(r.logs, 'VisBridgeGroundOverlay').includes('UpdateGroundOverlay mapContext is null'));
  closeMap(map);
});

test('an image wider than the GL texture limit: its tiles meet as one image', () => {
  const map = newMap({ width: 240, height: 60, zoom: 20 });
  // Probe the limit the layer uses: it logs it with its first upload.
  const probe = withDebugLogs(() => {
    vis.addGroundOverlay(map, { icon: icon(1, 1, uniform(1, 1, RED)), bounds: EDGES });
    frame(map);
  });
  const limit = Number(/maxTextureSize:(\d+)/.exec(texts(probe.logs, 'BitmapLayer').join('\n'))[1]);
  closeMap(map);

  const w = limit + 40, h = 4, texel = 6;  // every texel 6 screen pixels wide
  const value = (x) => [(x * 37) % 256, (x * 11) % 256, x % 2 ? 255 : 0];
  const data = pixels(w, h, (x) => value(x));
  const view = newMap({ width: 240, height: 60, zoom: 20 });
  const c = engine.getCamera(view);
  // The seam at pixel column `limit` sits at the screen's centre.
  const unit = c.unitsPerPixel * texel;
  const minX = c.centerX - limit * unit, minY = c.centerY - 2 * unit;
  const bounds = { minX, minY, maxX: minX + w * unit, maxY: minY + h * unit };
  const toLatLng = (X, Y) => ({ lng: (X / K - Math.PI) * 180 / Math.PI, lat: (2 * Math.atan(Math.exp(Math.PI - Y / K)) - Math.PI / 2) * 180 / Math.PI });
  const nw = toLatLng(bounds.minX, bounds.minY), se = toLatLng(bounds.maxX, bounds.maxY);
  const { logs } = withDebugLogs(() => {
    vis.addGroundOverlay(view, { icon: icon(w, h, data), bounds: { left: nw.lng, top: nw.lat, right: se.lng, bottom: se.lat } });
    frame(view);
  });
  assert.ok(texts(logs, 'BitmapLayer').some((t) => t.startsWith('upload tiles:2 columns:2 rows:1')));
  const f = frame(view);
  // Each screen pixel is the linear mix of the two texels around it, across the seam too.
  let worst = 0;
  const y = 30;
  for (let sx = 40; sx < 200; sx++) {
    const wpt = engine.screenToWorld(view, sx + 0.5, y + 0.5);
    const s = (wpt.x - bounds.minX) / unit - 0.5;
    const i = Math.floor(s), t = s - i;
    const a = value(i), b = value(i + 1);
    const expected = a.map((v, k) => v + (b[k] - v) * t);
    const got = px(f, sx, y);
    worst = Math.max(worst, ...expected.map((v, k) => Math.abs(v - got[k])));
  }
  assert.ok(worst <= 3, `worst difference ${worst.toFixed(1)}`);
  closeMap(view);
});
