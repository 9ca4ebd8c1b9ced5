'use strict';
// A map with a real basemap, as the gallery, tests and benchmarks use it.
const { loadNative } = require('./native');
const geo = require('./geo');
const basemap = require('../../basemap');

const STYLE = basemap.style;

// opts: createMap options plus { resolution, style, bbox: [w, s, e, n] to limit the rings }.
function createBasemapMap(opts = {}) {
  const { engine } = loadNative();
  const map = engine.createMap({
    width: opts.width || 800, height: opts.height || 600, density: opts.density || 1,
    lat: opts.lat || 0, lng: opts.lng || 0, zoom: opts.zoom ?? 2, rotate: opts.rotate || 0, tilt: opts.tilt || 0,
  });
  const resolution = opts.resolution || basemap.resolutionFor(opts.zoom ?? 2);
  const rings = opts.bbox ? geo.landRingsIn(resolution, ...opts.bbox) : geo.landRings(resolution);
  engine.setBasemap(map, { ...STYLE, ...(opts.style || {}), lines: rings });
  return map;
}

module.exports = { createBasemapMap, STYLE };
