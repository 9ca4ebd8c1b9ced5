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
