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
    file: 'heat.png', fn: 'addHeatOverlay', map: { width: 560, height: 360, lat: 50.5, lng: 6, zoom: 4.6, resolution: '50m' },
    draw({ vis, geo }, map) {
      vis.addHeatOverlay(map, {
        notes: heatNotes(geo, [-15, 35, 30, 62]), radius: 16, sample: 2, opacity: 0.9, visible: true, minZoom: 0, maxZoom: 22,
        colors: ['#002b6cff', '#a000b4ff', '#d000f0d0', '#e8ffe800', '#ffe8200c'], colorPoints: [0, 0.25, 0.5, 0.75, 1],
        colorMapSize: 256, maxIntensity: 40, intensityFlag: true, level: 1,
      }, {});
    },
  },
  arcline: {
    file: 'arcline.png', fn: 'addArcLineOverlay', map: { width: 560, height: 360, lat: 49, lng: 12, zoom: 3.6, resolution: '50m' },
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
  scatter: {
    file: 'scatter.png', fn: 'addScatterOverlay', map: { width: 560, height: 360, lat: 50, lng: 10, zoom: 4, resolution: '50m' },
    draw({ vis, geo }, map) {
      const notes = geo.worldCities().filter((c) => c.population >= 100000 && c.lng > -15 && c.lng < 40 && c.lat > 33 && c.lat < 65)
        .map((c) => ({ lat: c.lat, lng: c.lng, intensity: Math.sqrt(c.population), type: c.population >= 5e6 ? 3 : c.population >= 1e6 ? 2 : c.population >= 3e5 ? 1 : 0 }));
      vis.addScatterOverlay(map, { notes, mType: 0, radius: 4, colors: ['#ff2563eb', '#ff16a34a', '#ffea580c', '#ffdc2626'],
        opacity: 1, visible: true, minZoom: 0, maxZoom: 22, level: 2 }, {});
    },
  },
  trail: {
    file: 'trail.png', fn: 'addTrailOverlay', frames: 90, map: { width: 560, height: 360, lat: 48, lng: 12, zoom: 3.9, resolution: '50m' },
    draw({ vis, geo }, map) {
      const big = geo.worldCities().filter((c) => c.lng > -12 && c.lng < 35 && c.lat > 35 && c.lat < 62 && c.population > 500000)
        .sort((a, b) => b.population - a.population).slice(0, 40);
      const notes = [];
      big.forEach((a, i) => {
        const b = big[(i * 7 + 3) % big.length];
        const start = (i * 97) % 1500, trailData = [];
        for (let k = 0; k <= 40; k++) {
          const f = k / 40, bend = Math.sin(Math.PI * f) * 0.12;
          trailData.push({ lat: a.lat + (b.lat - a.lat) * f + (b.lng - a.lng) * bend, lng: a.lng + (b.lng - a.lng) * f - (b.lat - a.lat) * bend, time: start + k * 40 });
        }
        if (a !== b) notes.push({ trailData });
      });
      vis.addTrailOverlay(map, { notes, colors: ['#fffacc15', '#ffef4444', '#00ef4444'], colorPoints: [0, 0.5, 1], colorMapSize: 256,
        mWidth: 6, mHighLightDuration: 600, mPlayRatio: 2, mAnimateEndTime: 3200, minZoom: 0, maxZoom: 22, level: 2 }, {});
    },
  },
  aggregation: {
    file: 'aggregation.png', fn: 'addAggregationOverlay', map: { width: 560, height: 360, lat: 49.5, lng: 8, zoom: 4.5, tilt: 45, rotate: 10, resolution: '50m' },
    draw({ vis, geo }, map) {
      const nodes = geo.worldCities().filter((c) => c.lng > -15 && c.lng < 30 && c.lat > 36 && c.lat < 64).map((c) => ({ lat: c.lat, lng: c.lng, intensity: c.population }));
      vis.addAggregationOverlay(map, { nodes, type: 0, size: 25000, gap: 1500, opacity: 0.95, visibility: true, minZoom: 0, maxZoom: 22, displayLevel: 1,
        colors: ['#fffff3b0', '#fffee087', '#fffec44f', '#fffe9929', '#ffec7014', '#ffd94801', '#ffcc2a1e', '#ffa50f15', '#ff67000d'],
        colorPoints: [0, 0.01, 0.03, 0.06, 0.1, 0.17, 0.27, 0.42, 0.65], draw3D: true, minHeight: 0, maxHeight: 500,
        minIntensity: 0, maxIntensity: 5e6, rangeFlag: true }, {});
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
    if (s.fn && typeof vis[s.fn] !== 'function') {
      console.log(`docs: ${type} skipped, the module has no ${s.fn}`);
      continue;
    }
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
