'use strict';
// Arc and trail ribbons on screen: however thin "mWidth" asks, a line is one unbroken run of
// pixels at every angle; its width follows the map's height, the same at every angle; its
// edges are soft.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');

const { engine, vis } = loadNative();
const { closeMap } = require('./support/map_helpers')(engine, vis);

const K = 2 ** 28 / (2 * Math.PI);
const BLACK = ['#ff000000', '#ff000000'];

function newMap(width, height) {
  const map = engine.createMap({ width, height, lat: 0, lng: 0, zoom: 3 });
  engine.setBasemap(map, { background: '#ffffff', lineColor: '#ffffff', lines: [] });
  vis.init(map);
  return map;
}

function latLngAt(map, x, y) {
  const w = engine.screenToWorld(map, x, y);
  return { lat: (2 * Math.atan(Math.exp(Math.PI - w.y / K)) - Math.PI / 2) * 180 / Math.PI,
           lng: (w.x / K - Math.PI) * 180 / Math.PI };
}

// Darkness of every pixel, 0 (white) to 1 (black), rows top first.
function darkness(map) {
  const { width, height, data } = engine.readPixels(map);
  const d = new Float32Array(width * height);
  for (let i = 0; i < d.length; i++) d[i] = 1 - data[4 * i] / 255;
  return { width, height, d };
}

// The 8-connected groups of pixels darker than the threshold, largest first.
function components({ width, height, d }, threshold = 0.02) {
  const seen = new Uint8Array(d.length);
  const sizes = [];
  for (let start = 0; start < d.length; start++) {
    if (seen[start] || d[start] < threshold) continue;
    let size = 0;
    const stack = [start];
    seen[start] = 1;
    while (stack.length) {
      const p = stack.pop();
      size++;
      const x = p % width, y = (p - x) / width;
      for (let dy = -1; dy <= 1; dy++) {
        for (let dx = -1; dx <= 1; dx++) {
          const nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const q = ny * width + nx;
          if (!seen[q] && d[q] >= threshold) { seen[q] = 1; stack.push(q); }
        }
      }
    }
    sizes.push(size);
  }
  return sizes.sort((a, b) => b - a);
}

// An arc through the screen centre at the given angle, its ends r pixels out; nearly straight
// unless a tangent angle is given.
function arcAcross(map, angleDeg, r, extra = {}, arc = 2) {
  const { width, height } = engine.readPixels(map);
  const t = angleDeg * Math.PI / 180;
  const a = latLngAt(map, width / 2 - r * Math.cos(t), height / 2 + r * Math.sin(t));
  const b = latLngAt(map, width / 2 + r * Math.cos(t), height / 2 - r * Math.sin(t));
  return vis.addArcLineOverlay(map, {
    notes: [{ startLat: a.lat, startLng: a.lng, endLat: b.lat, endLng: b.lng, arc }],
    colors: BLACK, colorPoints: [0, 1], colorMapSize: 2, opacity: 1, visible: true, minZoom: 0, maxZoom: 22,
    ...extra,
  }, {});
}

const ANGLES = [0, 10, 30, 45, 60, 80, 90, 115, 135, 160];

test('an arc thinner than a pixel is one connected run at every angle, on maps of every shape', () => {
  for (const [w, h, mWidth] of [[400, 300, 4], [400, 300, 0.5], [300, 400, 2], [256, 256, 1]]) {
    for (const angle of ANGLES) {
      const map = newMap(w, h);
      try {
        const id = arcAcross(map, angle, 100, { mWidth });
        assert.ok(id > 0);
        engine.renderFrame(map);
        const parts = components(darkness(map));
        assert.equal(parts.length, 1, `${w}x${h} mWidth ${mWidth} at ${angle}°: ${parts.length} pieces ${parts.slice(0, 5)}`);
        // The whole length is there: about 200 pixels of line, 2 or more pixels across with the soft edge.
        assert.ok(parts[0] >= 200, `${w}x${h} at ${angle}°: ${parts[0]} pixels`);
      } finally {
        closeMap(map);
      }
    }
  }
});

test('the width is mWidth 2048ths of the map height, at every angle, with soft edges', () => {
  // Summed darkness over the line's length is its width in pixels, whatever share of each pixel it covers.
  for (const [w, h, mWidth, px] of [[512, 1024, 32, 16], [1024, 512, 32, 8], [256, 256, 48, 6]]) {
    for (const angle of [0, 45, 90, 135]) {
      const map = newMap(w, h);
      try {
        arcAcross(map, angle, 120, { mWidth });
        engine.renderFrame(map);
        const field = darkness(map);
        const measured = field.d.reduce((a, v) => a + v, 0) / 240;
        assert.ok(Math.abs(measured - px) < 0.8, `${w}x${h} mWidth ${mWidth} at ${angle}°: ${measured.toFixed(2)} px, want ${px}`);
        // Some pixel along the edge is neither background nor line.
        let partial = 0;
        for (const v of field.d) if (v > 0.1 && v < 0.9) partial++;
        assert.ok(partial > 20, `${w}x${h} at ${angle}°: ${partial} edge pixels in between`);
      } finally {
        closeMap(map);
      }
    }
  }
});

test('width 0 draws no line; the highlight of a thin animated arc is one connected run', () => {
  const map = newMap(400, 300);
  try {
    arcAcross(map, 30, 100, { mWidth: 0 });
    assert.equal(engine.renderFrame(map).drawn, false);
    assert.equal(components(darkness(map)).length, 0);
  } finally {
    closeMap(map);
  }
  const lit = newMap(400, 300);
  try {
    // Only the highlight draws (the line is transparent), one pixel wide at most.
    arcAcross(lit, 30, 100, { mWidth: -1.5, colors: ['#00000000', '#00000000'], mAnimate: true, mAnimateDuration: 1000,
                                mHighlightDuration: 1000, mAnimateColor: '#ff000000' }, 40);
    // It fades to nothing at its tail, where any threshold leaves a few specks beside the run.
    let best = 0;
    for (let f = 0; f < 40; f++) {
      engine.renderFrame(lit);
      const parts = components(darkness(lit), 0.25);
      const all = parts.reduce((a, n) => a + n, 0);
      if (all === 0) continue;  // before the head has left the start
      assert.ok(parts[0] >= 0.9 * all, `frame ${f}: the highlight in ${parts.length} pieces ${parts.slice(0, 5)}`);
      best = Math.max(best, parts[0]);
    }
    assert.ok(best > 30, `the highlight covers ${best} pixels at best`);
  } finally {
    closeMap(lit);
  }
});

test('trails at the default width draw a connected run on a small map, at every angle', () => {
  for (const [w, h] of [[400, 300], [300, 200]]) {
    for (const angle of ANGLES) {
      const map = newMap(w, h);
      try {
        const t = angle * Math.PI / 180, r = 80;
        const a = latLngAt(map, w / 2 - r * Math.cos(t), h / 2 + r * Math.sin(t));
        const b = latLngAt(map, w / 2 + r * Math.cos(t), h / 2 - r * Math.sin(t));
        // Highlight as long as the track: once the head reaches the end the whole track shows.
        vis.addTrailOverlay(map, {
          notes: [{ trailData: [{ ...a, time: 0 }, { ...b, time: 1000 }] }],
          colors: BLACK, colorPoints: [0, 1], colorMapSize: 2, minZoom: 0, maxZoom: 22,
          mAnimateEndTime: 1100, mHighLightDuration: 1000,
        }, {});
        for (let f = 0; f < 170; f++) engine.renderFrame(map);
        const parts = components(darkness(map));
        assert.equal(parts.length, 1, `${w}x${h} at ${angle}°: ${parts.length} pieces`);
        assert.ok(parts[0] >= 160, `${w}x${h} at ${angle}°: ${parts[0]} pixels`);
      } finally {
        closeMap(map);
      }
    }
  }
});
