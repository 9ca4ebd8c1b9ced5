'use strict';
// Preloaded into each documentation example: every picture the example writes is compared
// with the same map's basemap alone (a twin map with the same size, camera and basemap), and
// the count of pixels the overlays changed is appended to $VZ_EXAMPLE_REPORT.
const fs = require('fs');
const Module = require('module');

const report = process.env.VZ_EXAMPLE_REPORT;
const seen = new Map();   // the host module's exports → its wrapper
const made = new Map();   // map id → { options, basemap }

function wrap(engine) {
  const w = {};
  const define = (name, fn) => Object.defineProperty(w, name, { value: fn, enumerable: false });
  define('createMap', (opts, ...rest) => {
    const map = engine.createMap(opts, ...rest);
    made.set(map, { options: { ...(opts || {}) }, basemap: null });
    return map;
  });
  define('setBasemap', (map, b, ...rest) => {
    const ok = engine.setBasemap(map, b, ...rest);
    if (made.has(map)) made.get(map).basemap = b;
    return ok;
  });
  define('writePNG', (map, file, ...rest) => {
    const ok = engine.writePNG(map, file, ...rest);
    const entry = { file: String(file), ok, changed: -1, pixels: 0, land: false };
    const info = made.get(map);
    const shot = engine.readPixels(map);
    if (info && shot) {
      const twin = engine.createMap({ ...info.options, width: shot.width, height: shot.height });
      const cam = engine.getCamera(map);
      engine.setCamera(twin, { zoom: cam.zoom, rotate: cam.rotate, tilt: cam.tilt, centerX: cam.centerX, centerY: cam.centerY });
      if (info.basemap) engine.setBasemap(twin, info.basemap);
      engine.renderFrame(twin);
      const bare = engine.readPixels(twin).data;
      let changed = 0;
      for (let i = 0; i < bare.length; i += 4) {
        if (Math.abs(bare[i] - shot.data[i]) + Math.abs(bare[i + 1] - shot.data[i + 1]) + Math.abs(bare[i + 2] - shot.data[i + 2]) > 12) changed++;
      }
      engine.destroyMap(twin);
      entry.changed = changed;
      entry.pixels = shot.width * shot.height;
      entry.land = Boolean(info.basemap && info.basemap.lines && info.basemap.lines.length && info.basemap.landColor);
    }
    if (report) fs.appendFileSync(report, JSON.stringify(entry) + '\n');
    return ok;
  });
  for (const name of Object.getOwnPropertyNames(engine)) {
    if (!(name in w)) Object.defineProperty(w, name, Object.getOwnPropertyDescriptor(engine, name));
  }
  return w;
}

const load = Module._load;
Module._load = function (request, parent, isMain) {
  const exported = load.call(this, request, parent, isMain);
  if (/mapengine\.node$/.test(request)) {
    if (!seen.has(exported)) seen.set(exported, wrap(exported));
    return seen.get(exported);
  }
  return exported;
};
