'use strict';
// Small pictures for the reference pages (docs/img/), one scene per overlay type, drawn by
// the library like the gallery. Run after adding a type: node scripts/docs-images.js [type…]
const fs = require('fs');
const path = require('path');
const { build, root, MODULES } = require('./build');

const K = 2 ** 28 / (2 * Math.PI);

function heatNotes(geo, [w, s, e, n]) {
  return geo.worldCities().filter((c) => c.lng >= w && c.lng <= e && c.lat >= s && c.lat <= n).map((c) => {
    const m = Math.max(0, Math.log10(Math.max(c.population, 1000)) - 3);
    return { lat: c.lat, lng: c.lng, intensity: m * m };
  });
}

// A picture with a frame, a grid and a red north-west corner, so placement is plain to see.
function framedImage(engine, w, h) {
  const data = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
    const i = (y * w + x) * 4;
    const edge = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
    const grid = x % 32 === 0 || y % 32 === 0;
    const corner = x < 20 && y < 20;
    const t = x / w, a = edge || corner ? 1 : grid ? 0.7 : 0.45;
    const rgb = corner ? [230, 40, 40] : edge ? [30, 30, 70] : grid ? [255, 255, 255] : [40 + 180 * t, 120, 220 - 160 * t];
    data.set([rgb[0] * a, rgb[1] * a, rgb[2] * a, 255 * a].map(Math.round), i);
  }
  return engine.createPixelMap({ width: w, height: h, data });
}

const SCENES = {
  heat: {
    file: 'heat.png', map: { width: 560, height: 360, lat: 50.5, lng: 6, zoom: 4.6, resolution: '50m' },
    draw({ vis, geo }, map) {
      vis.addHeatOverlay(map, {
        notes: heatNotes(geo, [-15, 35, 30, 62]), radius: 16, sample: 2, opacity: 0.9, visible: true, minZoom: 0, maxZoom: 22,
        colors: ['#002b6cff', '#a000b4ff', '#d000f0d0', '#e8ffe800', '#ffe8200c'], colorPoints: [0, 0.25, 0.5, 0.75, 1],
        colorMapSize: 256, maxIntensity: 40, intensityFlag: true, level: 1,
      }, {});
    },
  },
  arcline: {
    file: 'arcline.png', map: { width: 560, height: 360, lat: 49, lng: 12, zoom: 3.6, resolution: '50m' },
    draw({ vis, geo }, map) {
      const big = geo.worldCities().filter((c) => c.lng > -25 && c.lng < 45 && c.lat > 30 && c.lat < 70 && c.population > 700000)
        .sort((a, b) => b.population - a.population).slice(0, 40);
      vis.addArcLineOverlay(map, {
        notes: big.map((c) => ({ startLat: 50.11, startLng: 8.68, endLat: c.lat, endLng: c.lng, arc: 30 })),
        colors: ['#ff38bdf8', '#ff6366f1', '#ffe11d48'], colorPoints: [0, 0.5, 1], colorMapSize: 256,
        mWidth: 6, opacity: 1, visible: true, minZoom: 0, maxZoom: 22, level: 2,
      }, {});
    },
  },
  ground: {
    file: 'ground.png', map: { width: 560, height: 360, lat: 55.9, lng: 12.3, zoom: 6.3, resolution: '10m', bbox: [5, 50, 20, 62] },
    draw({ engine, vis }, map) {
      vis.addGroundOverlay(map, { icon: { type: 2, uri: framedImage(engine, 256, 160) }, bounds: { left: 9.5, top: 57.3, right: 14.5, bottom: 54.6 }, alpha: 0.85 });
    },
  },
};

function main() {
  if (process.env.VZ_NO_BUILD !== '1') build({ targets: MODULES });
  const { loadNative } = require('./lib/native');
  const maps = require('./lib/maps');
  const geo = require('./lib/geo');
  const { engine, vis } = loadNative();
  const only = process.argv.slice(2);
  for (const [type, s] of Object.entries(SCENES)) {
    if (only.length && !only.includes(type)) continue;
    const map = maps.createBasemapMap(s.map);
    vis.init(map);
    s.draw({ engine, vis, geo }, map);
    for (let i = 0; i < (s.frames || 1); i++) engine.renderFrame(map);
    const out = path.join(root, 'docs', 'img', s.file);
    engine.writePNG(map, out);
    console.log(`docs: ${out} (${fs.statSync(out).size} bytes)`);
    vis.destroy(map);
    engine.destroyMap(map);
  }
}

if (require.main === module) main();
module.exports = { SCENES, K };
