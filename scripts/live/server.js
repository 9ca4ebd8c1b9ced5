'use strict';
// npm start: a live map in the browser. One map of the engine stand-in lives in this process;
// the page sends its input (drag, wheel, tilt, rotate, panel changes) with each frame request,
// the library draws the frame through the host module, and the raw RGBA bytes go back. The page
// keeps one request in flight, so input that arrives meanwhile is merged into the next one.
//
//   npm start [-- --port 8080]      or   PORT=8080 npm start
//
// Listens on 127.0.0.1 only.
const http = require('http');
const fs = require('fs');
const path = require('path');
const { build, root, MODULES } = require('../build');

const K = 2 ** 28 / (2 * Math.PI);
const toLatLng = (x, y) => ({
  lng: (x / K - Math.PI) * 180 / Math.PI,
  lat: (2 * Math.atan(Math.exp(Math.PI - y / K)) - Math.PI / 2) * 180 / Math.PI,
});

function portFromArgs(argv, env) {
  const i = argv.indexOf('--port');
  const flag = i >= 0 ? argv[i + 1] : (argv.find((a) => a.startsWith('--port=')) || '').slice(7);
  const p = Number(flag || env.PORT || env.VZ_PORT || 8080);
  if (!Number.isInteger(p) || p < 0 || p > 65535) throw new Error(`not a port: ${flag || env.PORT || env.VZ_PORT}`);
  return p;
}

const START = { lat: 54.5, lng: 9, zoom: 4.6, rotate: 0, tilt: 0 };
const MAX_SIZE = 2048;

class LiveMap {
  constructor({ engine, vis, geo, maps, types }) {
    Object.assign(this, { engine, vis, geo, maps, types });
    this.cache = {};
    this.state = {};
    for (const t of types) {
      const values = {};
      for (const c of t.controls) values[c.key] = c.value;
      this.state[t.type] = { on: Boolean(t.startOn), values, id: undefined };
    }
    this.map = null;
    this.basemapKey = '';
    this.camera = { ...START };
    this.ringBoxes = {};
    this.highlight = null;  // { hit, ids: overlays drawn for it }
  }

  // The map has a fixed framebuffer size: a new size makes a new map with the same camera
  // and the same overlays.
  ensureMap(width, height) {
    width = Math.max(64, Math.min(MAX_SIZE, Math.round(width) || 800));
    height = Math.max(64, Math.min(MAX_SIZE, Math.round(height) || 600));
    if (this.map && this.width === width && this.height === height) return;
    if (this.map) {
      this.camera = this.engine.getCamera(this.map);
      this.highlight = null;
      this.vis.destroy(this.map);
      this.engine.destroyMap(this.map);
      for (const s of Object.values(this.state)) s.id = undefined;
    }
    const { lat, lng, zoom, rotate, tilt } = this.camera;
    this.map = this.engine.createMap({ width, height, density: 1, lat, lng, zoom, rotate, tilt });
    this.width = width;
    this.height = height;
    this.basemapKey = '';
    this.vis.init(this.map);
    for (const t of this.types) if (this.state[t.type].on) this.apply(t.type);
  }

  rings(resolution) {
    if (!this.ringBoxes[resolution]) {
      this.ringBoxes[resolution] = this.geo.landRings(resolution).map((r) => {
        let w = Infinity, e = -Infinity, s = Infinity, n = -Infinity;
        for (let i = 0; i < r.length; i += 2) {
          if (r[i] < w) w = r[i]; if (r[i] > e) e = r[i];
          if (r[i + 1] < s) s = r[i + 1]; if (r[i + 1] > n) n = r[i + 1];
        }
        return { r, w, e, s, n };
      });
    }
    return this.ringBoxes[resolution];
  }

  // Coarse land for the world, fine land near the view (re-cut when the view leaves the cut).
  updateBasemap() {
    const cam = this.engine.getCamera(this.map);
    const resolution = cam.zoom < 3 ? '110m' : cam.zoom < 5.5 ? '50m' : '10m';
    let box = [-180, -90, 180, 90];
    if (resolution === '10m') {
      const pts = [[0, 0], [this.width, 0], [0, this.height], [this.width, this.height]]
        .map(([x, y]) => this.engine.screenToWorld(this.map, x, y)).map((p) => toLatLng(p.x, p.y));
      const lats = pts.map((p) => p.lat), lngs = pts.map((p) => p.lng);
      const view = [Math.min(...lngs), Math.min(...lats), Math.max(...lngs), Math.max(...lats)];
      const cut = this.cut;
      if (this.basemapKey.startsWith('10m') && cut && view[0] >= cut[0] && view[1] >= cut[1] && view[2] <= cut[2] && view[3] <= cut[3]) return;
      const padX = view[2] - view[0], padY = view[3] - view[1];
      box = [view[0] - padX, view[1] - padY, view[2] + padX, view[3] + padY];
      this.cut = box;
    }
    const key = resolution + box.join(',');
    if (key === this.basemapKey) return;
    const lines = this.rings(resolution)
      .filter((b) => b.e >= box[0] && b.w <= box[2] && b.n >= box[1] && b.s <= box[3]).map((b) => b.r);
    this.engine.setBasemap(this.map, { ...this.maps.STYLE, lines });
    this.basemapKey = key;
  }

  // Input of one request: pan by a pixel drag, zoom about a screen point, rotate, tilt.
  move(input = {}) {
    const e = this.engine, m = this.map;
    const cam = e.getCamera(m);
    if (input.pan && (input.pan[0] || input.pan[1])) {
      // The land under the pointer follows it: the new centre is what the old view showed
      // at the centre minus the drag.
      const c = e.screenToWorld(m, this.width / 2 - input.pan[0], this.height / 2 - input.pan[1]);
      e.setCamera(m, { centerX: c.x, centerY: c.y });
    }
    if (input.zoom) {
      const [x, y] = input.zoomAt || [this.width / 2, this.height / 2];
      const before = e.screenToWorld(m, x, y);
      e.setCamera(m, { zoom: Math.max(1, Math.min(20, cam.zoom + input.zoom)) });
      const after = e.screenToWorld(m, x, y);
      const now = e.getCamera(m);
      e.setCamera(m, { centerX: now.centerX + before.x - after.x, centerY: now.centerY + before.y - after.y });
    }
    if (input.rotate) e.setCamera(m, { rotate: ((e.getCamera(m).rotate + input.rotate) % 360 + 360) % 360 });
    if (input.tilt) e.setCamera(m, { tilt: Math.max(0, Math.min(70, e.getCamera(m).tilt + input.tilt)) });
    if (input.camera) e.setCamera(m, input.camera);
  }

  // Adds, updates or removes the overlay of a type to match its panel state.
  apply(type) {
    const t = this.types.find((x) => x.type === type);
    const s = this.state[type];
    if (this.highlight && this.highlight.hit.overlay === type) this.clearHighlight();
    if (!s.on) {
      if (s.id !== undefined) this.vis[t.remove](this.map, s.id);
      s.id = undefined;
      return;
    }
    const options = t.options(s.values, { engine: this.engine, geo: this.geo, cache: this.cache });
    if (s.id === undefined) {
      const id = t.listener ? this.vis[t.add](this.map, options, {}) : this.vis[t.add](this.map, options);
      s.id = typeof id === 'number' && id !== -1 ? id : undefined;
    } else {
      this.vis[t.update](this.map, s.id, options);
    }
  }

  // What the last frame drew at a screen point: the library's answer with the panel's name of
  // the overlay it belongs to, or null.
  pick(x, y) {
    if (!this.map) return null;
    const hit = this.vis.pickOverlay(this.map, Number(x), Number(y));
    if (!hit) return null;
    const entry = Object.entries(this.state).find(([, s]) => s.id === hit.id);
    return { ...hit, overlay: entry ? entry[0] : null };
  }

  // A tap marks the object under it (a second overlay drawn over it); a tap on nothing clears.
  tap(x, y) {
    this.clearHighlight();
    const hit = this.pick(x, y);
    if (!hit || !hit.overlay) return null;
    const t = this.types.find((x) => x.type === hit.overlay);
    const ids = [];
    const add = (fn, ...args) => { const id = this.vis[fn](this.map, ...args); if (typeof id === 'number' && id > 0) ids.push([fn, id]); };
    const options = t.options(this.state[hit.overlay].values, { engine: this.engine, geo: this.geo, cache: this.cache });
    if (hit.type === 'arcLine' || hit.type === 'trail') {
      // The arc or track alone, wider and in one bright colour, above everything.
      const notes = [options.notes[hit.index]];
      add(t.add, { ...options, notes, colors: ['#ffffe600', '#ffffe600'], colorPoints: [0, 1], mWidth: (options.mWidth || 10) * 2.2,
        zIndex: 1000, level: 2, mAnimate: hit.type === 'trail' ? options.mAnimate : false }, {});
    }
    let place = hit.lat !== undefined ? hit : null;
    if (!place) {
      const w = this.engine.screenToWorld(this.map, x, y);
      place = toLatLng(w.x, w.y);
    }
    add('addScatterOverlay', {
      notes: [{ lat: place.lat, lng: place.lng, type: 0 }], mType: 0, radius: hit.type === 'aggregation' ? 22 : 13,
      colors: ['#b3ffe600'], level: 2, zIndex: 1001, opacity: 1.2, visible: true, minZoom: 0, maxZoom: 22, draw3D: false, mAnimate: false,
    }, {});
    this.highlight = { hit, ids };
    return hit;
  }

  clearHighlight() {
    if (!this.highlight) return;
    for (const [fn, id] of this.highlight.ids) this.vis[fn.replace(/^add/, 'remove')](this.map, id);
    this.highlight = null;
  }

  setOverlay({ type, on, values }) {
    const s = this.state[type];
    if (!s) return false;
    if (typeof on === 'boolean') s.on = on;
    const t = this.types.find((x) => x.type === type);
    for (const c of t.controls) {
      if (!values || !(c.key in values)) continue;
      const v = values[c.key];
      if (c.kind === 'checkbox') s.values[c.key] = Boolean(v);
      else if (Number.isFinite(Number(v))) s.values[c.key] = Number(v);
    }
    if (this.map) this.apply(type);
    return true;
  }

  frame(request) {
    this.ensureMap(request.width, request.height);
    for (const o of request.overlays || []) this.setOverlay(o);
    // A tap picks from the frame the page shows, before this request moves the camera.
    if (Array.isArray(request.tap)) this.tap(request.tap[0], request.tap[1]);
    this.move(request);
    this.updateBasemap();
    const t0 = process.hrtime.bigint();
    const r = this.engine.renderFrame(this.map);
    const pixels = this.engine.readPixels(this.map);
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    const errors = this.engine.takeGLErrors ? this.engine.takeGLErrors() : [];
    return { pixels, ms, needsDisplay: r.needsDisplay, camera: this.engine.getCamera(this.map), errors };
  }

  status() {
    const overlays = {};
    for (const [k, s] of Object.entries(this.state)) overlays[k] = { on: s.on, values: s.values, id: s.id };
    return { overlays, highlight: this.highlight ? this.highlight.hit : null };
  }
}

function readBody(req, limit = 1 << 20) {
  return new Promise((resolve, reject) => {
    let size = 0;
    const chunks = [];
    req.on('data', (c) => {
      size += c.length;
      if (size > limit) { reject(new Error('request too large')); req.destroy(); } else chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

const STATIC = {
  '/': ['page.html', 'text/html; charset=utf-8'],
  '/live.js': ['page.js', 'text/javascript; charset=utf-8'],
};
const MIME = { '.html': 'text/html; charset=utf-8', '.png': 'image/png', '.gif': 'image/gif', '.css': 'text/css' };

function createServer(live, { galleryDir }) {
  return http.createServer(async (req, res) => {
    try {
      const url = new URL(req.url, 'http://localhost');
      if (req.method === 'GET' && STATIC[url.pathname]) {
        const [file, type] = STATIC[url.pathname];
        res.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' });
        res.end(fs.readFileSync(path.join(__dirname, file)));
      } else if (req.method === 'GET' && url.pathname === '/api/types') {
        const types = live.types.map(({ type, label, about, controls }) => ({ type, label, about, controls }));
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ types, status: live.status() }));
      } else if (req.method === 'POST' && url.pathname === '/api/pick') {
        // One point, or a list of them (answered as a list).
        const { x, y, points } = JSON.parse((await readBody(req)) || '{}');
        const answer = Array.isArray(points) ? points.slice(0, 20000).map(([px, py]) => live.pick(px, py)) : live.pick(x, y);
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify(answer));
      } else if (req.method === 'POST' && url.pathname === '/api/frame') {
        const request = JSON.parse((await readBody(req)) || '{}');
        const f = live.frame(request);
        res.writeHead(200, {
          'content-type': 'application/octet-stream',
          'x-width': String(f.pixels.width),
          'x-height': String(f.pixels.height),
          'x-frame-ms': f.ms.toFixed(2),
          'x-needs-display': f.needsDisplay ? '1' : '0',
          'x-camera': JSON.stringify(f.camera),
          'x-status': JSON.stringify(live.status()),
          'x-gl-errors': String(f.errors.length),
        });
        res.end(Buffer.from(f.pixels.data.buffer, f.pixels.data.byteOffset, f.pixels.data.byteLength));
      } else if (req.method === 'GET' && url.pathname.startsWith('/gallery/')) {
        const name = decodeURIComponent(url.pathname.slice('/gallery/'.length)) || 'index.html';
        const file = path.resolve(galleryDir, name);
        if (!file.startsWith(path.resolve(galleryDir) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
          res.writeHead(404, { 'content-type': 'text/plain' });
          res.end(fs.existsSync(galleryDir) ? 'not found' : 'no gallery yet: run npm run gallery');
          return;
        }
        res.writeHead(200, { 'content-type': MIME[path.extname(file)] || 'application/octet-stream' });
        fs.createReadStream(file).pipe(res);
      } else {
        res.writeHead(404, { 'content-type': 'text/plain' });
        res.end('not found');
      }
    } catch (e) {
      res.writeHead(400, { 'content-type': 'text/plain' });
      res.end(String(e && e.message));
    }
  });
}

// Starts the server; resolves to { server, port, live, close() }.
function start({ port = 8080, galleryDir = path.join(root, 'gallery') } = {}) {
  const { loadNative } = require('../lib/native');
  const { engine, vis } = loadNative();
  // Only the types whose functions this build of the module registers.
  const types = require('./overlays').TYPES.filter((t) => typeof vis[t.add] === 'function');
  const live = new LiveMap({ engine, vis, geo: require('../lib/geo'), maps: require('../lib/maps'), types });
  const server = createServer(live, { galleryDir });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const actual = server.address().port;
      resolve({ server, port: actual, live, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

module.exports = { start, portFromArgs };

if (require.main === module) {
  const port = portFromArgs(process.argv.slice(2), process.env);
  if (process.env.VZ_NO_BUILD !== '1') build({ targets: MODULES });
  start({ port }).then(({ port: p }) => {
    console.log(`live map: http://127.0.0.1:${p}/   (gallery: http://127.0.0.1:${p}/gallery/)`);
  }).catch((e) => {
    console.error(`live map: ${e.message}`);
    process.exit(1);
  });
}
