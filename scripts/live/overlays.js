'use strict';
// The overlay types of the live page. Each entry names its module functions, the controls of
// the side panel (key, kind, range, start value) and how control values become options. A new
// overlay type is one more entry here.

const HEAT_GRADIENT = {
  colors: ['#002b6cff', '#a000b4ff', '#d000f0d0', '#e8ffe800', '#ffe8200c'],
  colorPoints: [0, 0.25, 0.5, 0.75, 1],
  colorMapSize: 256,
};

const LEVEL = { key: 'level', label: 'draw level', kind: 'select', choices: [[0, '0: under the coastlines'], [1, '1: over the coastlines'], [2, '2: on top']] };

let cityNotes = null;
function heatNotes(geo) {
  if (!cityNotes) {
    cityNotes = [];
    // Towns of 15,000 and more keep a frame interactive on the software renderer.
    for (const c of geo.worldCities()) {
      if (c.population < 15000) continue;
      const m = Math.max(0, Math.log10(Math.max(c.population, 1000)) - 3);
      cityNotes.push({ lat: c.lat, lng: c.lng, intensity: m * m });
    }
  }
  return cityNotes;
}

// A radar-style picture: a few smooth cells through a colour ramp on transparent ground,
// with a frame and corner marks so that its orientation is visible.
function radarImage(engine, w = 256, h = 192) {
  const data = new Uint8Array(w * h * 4);
  const cells = [[0.3, 0.35, 0.16, 1], [0.62, 0.55, 0.2, 0.8], [0.45, 0.8, 0.1, 0.6], [0.8, 0.25, 0.09, 0.9]];
  const ramp = [[40, 120, 230], [40, 200, 120], [250, 220, 40], [240, 80, 40]];
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
    let v = 0;
    for (const [cx, cy, r, a] of cells) {
      const d2 = ((x / w - cx) ** 2 + (y / h - cy) ** 2) / (r * r);
      v += a * Math.exp(-d2 * 2);
    }
    v = Math.min(1, v);
    const i = (y * w + x) * 4;
    if (v < 0.08) continue;
    const s = v * (ramp.length - 1), k = Math.min(ramp.length - 2, Math.floor(s)), f = s - k;
    const alpha = 0.35 + 0.55 * v;
    for (let c = 0; c < 3; c++) data[i + c] = Math.round((ramp[k][c] + (ramp[k + 1][c] - ramp[k][c]) * f) * alpha);
    data[i + 3] = Math.round(255 * alpha);
  }
  const paint = (x0, y0, x1, y1, rgb) => {
    for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) data.set([...rgb, 255], (y * w + x) * 4);
  };
  paint(0, 0, w, 3, [30, 30, 70]); paint(0, h - 3, w, h, [30, 30, 70]);
  paint(0, 0, 3, h, [30, 30, 70]); paint(w - 3, 0, w, h, [30, 30, 70]);
  paint(3, 3, 17, 17, [230, 40, 40]);
  return engine.createPixelMap({ width: w, height: h, data });
}

let hubNotes = null;
// Frankfurt to the 80 largest places of Europe and around it.
function arcNotes(geo, arc) {
  if (!hubNotes) {
    hubNotes = geo.worldCities().filter((c) => c.lng > -25 && c.lng < 45 && c.lat > 30 && c.lat < 70 && c.population > 400000)
      .sort((a, b) => b.population - a.population).slice(0, 80);
  }
  return hubNotes.map((c) => ({ startLat: 50.11, startLng: 8.68, endLat: c.lat, endLng: c.lng, arc }));
}

let bigCities = null;
// Places of 100,000 and more, with a class 0..3 by population for colours and images.
function scatterNotes(geo) {
  if (!bigCities) {
    bigCities = geo.worldCities().filter((c) => c.population >= 100000).map((c) => ({
      lat: c.lat, lng: c.lng, intensity: Math.sqrt(c.population),
      type: c.population >= 5e6 ? 3 : c.population >= 1e6 ? 2 : c.population >= 3e5 ? 1 : 0,
    }));
  }
  return bigCities;
}

// A map pin of the given colour, for the bitmap style.
function pinImage(engine, [r, g, b], size = 32) {
  const data = new Uint8Array(size * size * 4);
  const cx = size / 2, cy = size * 0.36, rad = size * 0.3;
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) {
    const d = Math.hypot(x + 0.5 - cx, y + 0.5 - cy);
    const t = (y - cy) / (size - cy);
    const stem = t > 0 && Math.abs(x + 0.5 - cx) < rad * (1 - t);
    if (d > rad && !stem) continue;
    const inner = d < rad * 0.4;
    data.set(inner ? [255, 255, 255, 255] : [r, g, b, 255], (y * size + x) * 4);
  }
  return engine.createPixelMap({ width: size, height: size, data });
}

let tracks = null;
// Built once: the live page asks for the options on every change of a control.
function trailNotes(geo) {
  if (!tracks) tracks = geo.europeanFlights();
  return tracks;
}

let aggregationNodes = null;
function populationNodes(geo) {
  if (!aggregationNodes) aggregationNodes = geo.worldCities().filter((c) => c.population >= 5000).map((c) => ({ lat: c.lat, lng: c.lng, intensity: c.population }));
  return aggregationNodes;
}

const TYPES = [
  {
    type: 'heat',
    label: 'Heat map',
    about: 'GeoNames places of 15,000 or more, weighted by (log10 population − 3)²',
    add: 'addHeatOverlay', update: 'updateHeatOverlay', remove: 'removeHeatOverlay', listener: true, startOn: true,
    controls: [
      { key: 'radius', label: 'radius (px)', kind: 'range', min: 4, max: 60, step: 1, value: 18 },
      { key: 'sample', label: 'grid cell (px)', kind: 'range', min: 1, max: 8, step: 1, value: 4 },
      { key: 'opacity', label: 'opacity', kind: 'range', min: 0, max: 1, step: 0.05, value: 0.9 },
      { key: 'maxIntensity', label: 'max intensity', kind: 'range', min: 5, max: 120, step: 1, value: 45 },
      { key: 'intensityFlag', label: 'use the limits as given', kind: 'checkbox', value: true },
      { key: 'draw3D', label: 'relief (draw3D)', kind: 'checkbox', value: false },
      { key: 'maxHeight', label: 'relief height (px)', kind: 'range', min: 0, max: 300, step: 5, value: 120 },
      { key: 'mAnimate', label: 'grow in (mAnimate)', kind: 'checkbox', value: false },
      { ...LEVEL, value: 1 },
    ],
    options(v, { geo }) {
      return {
        notes: heatNotes(geo), ...HEAT_GRADIENT, zIndex: 0, visible: true, minZoom: 0, maxZoom: 22,
        minIntensity: 0, mAnimateDuration: 1200, ...v,
      };
    },
  },
  {
    type: 'arcline',
    label: 'Arc lines',
    about: 'Frankfurt to the 80 largest places of Europe and around it',
    add: 'addArcLineOverlay', update: 'updateArcLineOverlay', remove: 'removeArcLineOverlay', listener: true,
    controls: [
      { key: 'mWidth', label: 'width (2048ths of the map width)', kind: 'range', min: 1, max: 30, step: 1, value: 6 },
      { key: 'arc', label: 'arc angle (°)', kind: 'range', min: 5, max: 80, step: 5, value: 30 },
      { key: 'opacity', label: 'opacity', kind: 'range', min: 0, max: 1, step: 0.05, value: 0.9 },
      { key: 'draw3D', label: 'standing (draw3D)', kind: 'checkbox', value: false },
      { key: 'mAnimate', label: 'travelling highlight (mAnimate)', kind: 'checkbox', value: true },
      { key: 'mAnimateDuration', label: 'highlight run (ms)', kind: 'range', min: 500, max: 8000, step: 250, value: 3000 },
      { ...LEVEL, value: 2 },
    ],
    options(v, { geo }) {
      const { arc, ...rest } = v;
      return {
        notes: arcNotes(geo, arc), colors: ['#ff38bdf8', '#ff6366f1', '#ffe11d48'], colorPoints: [0, 0.5, 1], colorMapSize: 256,
        visible: true, minZoom: 0, maxZoom: 22, zIndex: 0, mHighlightDuration: 600, mAnimateColor: '#ff111111', ...rest,
      };
    },
  },
  {
    type: 'scatter',
    label: 'Scatter plot',
    about: 'places of 100,000 and more, classed by population (100k, 300k, 1M, 5M)',
    add: 'addScatterOverlay', update: 'updateScatterOverlay', remove: 'removeScatterOverlay', listener: true,
    controls: [
      { key: 'mType', label: 'style', kind: 'select', choices: [[0, '0: dots'], [1, '1: bitmaps'], [2, '2: circles'], [3, '3: heat']], value: 0 },
      { key: 'radius', label: 'dot radius (px)', kind: 'range', min: 1, max: 20, step: 1, value: 4 },
      { key: 'mBitmapWidth', label: 'image size (px)', kind: 'range', min: 8, max: 64, step: 2, value: 20 },
      { key: 'opacity', label: 'opacity', kind: 'range', min: 0, max: 1, step: 0.05, value: 1 },
      { key: 'mAnimate', label: 'dots pulse (mAnimate)', kind: 'checkbox', value: false },
      { ...LEVEL, value: 2 },
    ],
    options(v, { engine, geo, cache }) {
      if (!cache.pins) cache.pins = [[37, 99, 235], [22, 163, 74], [234, 88, 12], [220, 38, 38]].map((c) => ({ type: 2, uri: pinImage(engine, c) }));
      const { mBitmapWidth, ...rest } = v;
      return {
        notes: scatterNotes(geo), colors: ['#ff2563eb', '#ff16a34a', '#ffea580c', '#ffdc2626'], mBitmaps: cache.pins,
        mBitmapWidth, mBitmapHeight: mBitmapWidth, visible: true, minZoom: 0, maxZoom: 22, zIndex: 0, draw3D: false, ...rest,
      };
    },
  },
  {
    type: 'trail',
    label: 'Trails',
    about: 'flights between large places of Europe, staggered in time',
    add: 'addTrailOverlay', update: 'updateTrailOverlay', remove: 'removeTrailOverlay', listener: true,
    controls: [
      { key: 'type', label: 'mode', kind: 'select', choices: [[0, '0: one stretch'], [1, '1: pulses']], value: 0 },
      { key: 'mWidth', label: 'width (2048ths of the map width)', kind: 'range', min: 1, max: 30, step: 1, value: 8 },
      { key: 'mHighLightDuration', label: 'stretch length (time units)', kind: 'range', min: 100, max: 2000, step: 50, value: 500 },
      { key: 'mPulseInterval', label: 'pulse interval (time units)', kind: 'range', min: 50, max: 800, step: 25, value: 200 },
      { key: 'mPlayRatio', label: 'speed (mPlayRatio)', kind: 'range', min: 0.5, max: 8, step: 0.5, value: 2 },
      { key: 'mAnimate', label: 'run the clock (mAnimate)', kind: 'checkbox', value: true },
      { key: 'opacity', label: 'opacity', kind: 'range', min: 0, max: 1, step: 0.05, value: 1 },
      { ...LEVEL, value: 2 },
    ],
    options(v, { geo }) {
      return {
        notes: trailNotes(geo), colors: ['#fffacc15', '#ffef4444', '#00ef4444'], colorPoints: [0, 0.5, 1], colorMapSize: 256,
        visible: true, minZoom: 0, maxZoom: 22, zIndex: 0, mAnimateStartTime: 0, mAnimateEndTime: 3200, ...v,
      };
    },
  },
  {
    type: 'aggregation',
    label: 'Aggregation',
    about: 'places of 5,000 and more summed by population into cells',
    add: 'addAggregationOverlay', update: 'updateAggregationOverlay', remove: 'removeAggregationOverlay', listener: true,
    controls: [
      { key: 'type', label: 'cells', kind: 'select', choices: [[0, '0: hexagons'], [1, '1: squares']], value: 0 },
      { key: 'size', label: 'cell radius (m)', kind: 'range', min: 2000, max: 100000, step: 1000, value: 25000 },
      { key: 'gap', label: 'gap (m)', kind: 'range', min: 0, max: 10000, step: 250, value: 1500 },
      { key: 'opacity', label: 'opacity', kind: 'range', min: 0, max: 1, step: 0.05, value: 0.9 },
      { key: 'draw3D', label: 'columns (draw3D)', kind: 'checkbox', value: false },
      { key: 'maxHeight', label: 'column height (50 = one cell radius)', kind: 'range', min: 0, max: 2000, step: 50, value: 500 },
      { key: 'mAnimate', label: 'grow in (mAnimate)', kind: 'checkbox', value: false },
      { key: 'displayLevel', label: 'draw level', kind: 'select', choices: LEVEL.choices, value: 1 },
    ],
    options(v, { geo }) {
      return {
        nodes: populationNodes(geo), visibility: true, minZoom: 0, maxZoom: 22, zIndex: 0,
        colors: ['#fffff3b0', '#fffee087', '#fffec44f', '#fffe9929', '#ffec7014', '#ffd94801', '#ffcc2a1e', '#ffa50f15', '#ff67000d'],
        colorPoints: [0, 0.01, 0.03, 0.06, 0.1, 0.17, 0.27, 0.42, 0.65],
        minIntensity: 0, maxIntensity: 5e6, rangeFlag: true, minHeight: 0, mAnimateDuration: 1000, ...v,
      };
    },
  },
  {
    type: 'ground',
    label: 'Ground overlay',
    about: 'a radar-style picture pinned over southern Scandinavia',
    add: 'addGroundOverlay', update: 'updateGroundOverlay', remove: 'removeGroundOverlay', listener: false, startOn: true,
    controls: [
      { key: 'alpha', label: 'alpha', kind: 'range', min: 0, max: 1, step: 0.05, value: 0.85 },
      { key: 'boundsType', label: 'placed by', kind: 'select', choices: [[0, '0: its edges'], [1, '1: position and scale']], value: 0 },
      { key: 'scaleLevel', label: 'scale level (placed by position)', kind: 'range', min: 3, max: 10, step: 0.25, value: 6.5 },
      { key: 'zIndex', label: 'z-index', kind: 'range', min: -5, max: 5, step: 1, value: 0 },
      { ...LEVEL, value: 1 },
    ],
    options(v, { engine, cache }) {
      if (!cache.radar) cache.radar = radarImage(engine);
      const icon = { type: 2, uri: cache.radar };
      const common = { icon, alpha: v.alpha, zIndex: v.zIndex, level: v.level, visible: true };
      if (v.boundsType === 1) {
        return { ...common, boundsType: 1, bounds: { position: { lat: 56.6, lng: 12 }, scaleLevel: v.scaleLevel, anchorX: 0.5, anchorY: 0.5 } };
      }
      return { ...common, boundsType: 0, bounds: { left: 8, top: 59, right: 16, bottom: 54 } };
    },
  },
];

module.exports = { TYPES };
