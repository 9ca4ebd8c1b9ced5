'use strict';
// Scenes of the aggregation and scatter rows and of the map with all six types: the ground a
// (possibly tilted) screen shows, points spread over exactly that ground, and each type's options.
const data = require('./data');

// Europe seen from 40° off straight down: the whole screen is still ground (the engine's sight
// ends below the top edge from about 42° on), and at zoom 5 the far edge stays south of 85° north.
const TILTED = { lat: 50, lng: 10, zoom: 5, tilt: 40 };
const EUROPE = { lat: 50, lng: 10, zoom: 4.5 };

// The ground corners of the screen (top left, top right, bottom right, bottom left), world
// units, from the engine's own inverse projection.
function viewQuad(engine, camera, width, height) {
  const map = engine.createMap({ width, height, ...camera });
  const q = [[0, 0], [width, 0], [width, height], [0, height]].map(([x, y]) => {
    const p = engine.screenToWorld(map, x, y);
    return [p.x, p.y];
  });
  engine.destroyMap(map);
  return q;
}

function quadArea(q) {
  let a = 0;
  for (let i = 0; i < q.length; i++) {
    const [x0, y0] = q[i], [x1, y1] = q[(i + 1) % q.length];
    a += x0 * y1 - x1 * y0;
  }
  return Math.abs(a) / 2;
}

// Inside a convex quadrilateral: on the same side of all four edges.
function inQuad(q, x, y) {
  let sign = 0;
  for (let i = 0; i < 4; i++) {
    const [x0, y0] = q[i], [x1, y1] = q[(i + 1) % 4];
    const c = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    if (c === 0) continue;
    if (sign === 0) sign = Math.sign(c);
    else if (Math.sign(c) !== sign) return false;
  }
  return true;
}

// n points uniform over the ground of a quad (drawn in its bounding box, kept when inside),
// in the form of data.uniformPoints; intensities 1..10.
function pointsInQuad(n, seed, q) {
  const next = data.mulberry32(seed);
  const xs = q.map((p) => p[0]), ys = q.map((p) => p[1]);
  const x0 = Math.min(...xs), x1 = Math.max(...xs), y0 = Math.min(...ys), y1 = Math.max(...ys);
  const xy = new Float64Array(2 * n);
  const intensity = new Float64Array(n);
  for (let i = 0; i < n;) {
    const x = x0 + (x1 - x0) * next(), y = y0 + (y1 - y0) * next();
    if (!inQuad(q, x, y)) continue;
    xy[2 * i] = x;
    xy[2 * i + 1] = y;
    intensity[i] = 1 + 9 * next();
    i++;
  }
  return data.fromWorld(xy, intensity);
}

// ---- aggregation ----

const CLASSES = {
  colors: ['#fffff3b0', '#fffee087', '#fffec44f', '#fffe9929', '#ffec7014', '#ffd94801', '#ffcc2a1e', '#ffa50f15'],
  colorPoints: [0, 0.3, 0.4, 0.45, 0.5, 0.55, 0.6, 0.7],
};

// Cell size and gap in metres (gap a tenth of the pitch) for about `cells` cells over `area`
// square world units at latitude `lat`: a hexagon of inner radius r covers 2·√3·r², a square 4·r².
function cellSize(area, cells, lat, hexagon) {
  const pitch = Math.sqrt(area / cells / (hexagon ? 2 * Math.sqrt(3) : 4));
  const metresPerUnit = 0.14929106831550598 * Math.cos(lat * Math.PI / 180);
  return { size: 0.9 * pitch * metresPerUnit, gap: 0.1 * pitch * metresPerUnit };
}

// 10^6 points over the ground in view, binned into about 10^5 cells (about 10 points a cell,
// so all but some 0.005 % of the cells in view hold a point): hexagon columns on the tilted
// view, or flat squares seen from straight above.
function aggregationScene(engine, width, height, hexagon) {
  const camera = hexagon ? TILTED : EUROPE;
  const quad = viewQuad(engine, camera, width, height);
  const set = pointsInQuad(1e6, hexagon ? 21 : 22, quad);
  const { size, gap } = cellSize(quadArea(quad), 1e5, camera.lat, hexagon);
  const options = {
    nodes: set.notes, type: hexagon ? 0 : 1, size, gap, opacity: 1, visibility: true, minZoom: 1, maxZoom: 20,
    displayLevel: 1, zIndex: 0, ...CLASSES, draw3D: hexagon, minHeight: 0, maxHeight: hexagon ? 300 : 0,
    // A cell holds about 10 points of mean intensity 5.5.
    minIntensity: 0, maxIntensity: 110, rangeFlag: true, mAnimate: false, mAnimateDuration: 0,
    geoReferencePoint: { lat: camera.lat, lng: camera.lng },
  };
  return { camera, set, options, size, gap };
}

// ---- scatter ----

const DOT_COLOURS = ['#ffe6194b', '#ff3cb44b', '#ff4363d8', '#fff58231'];

// A filled disc, premultiplied RGBA, as the bitmap style blends it.
function icon(engine, size, [r, g, b]) {
  const px = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++)
      if (Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) <= size / 2) px.set([r, g, b, 255], (y * size + x) * 4);
  return { type: 2, uri: engine.createPixelMap({ width: size, height: size, data: px }) };
}

// Scatter notes of a point set: a colour or image index by turn, an intensity over the circle
// and heat styles' built-in range 0..2000.
function scatterNotes(set, types, seed) {
  const next = data.mulberry32(seed);
  return set.notes.map((p, i) => ({ lat: p.lat, lng: p.lng, type: i % types, intensity: 2000 * next() }));
}

const scatterStyleNames = ['dots, radius 4 px', 'dots, pulsing', 'bitmaps, 16 x 16 px', 'circles, radius 0–30 px by intensity, 4 px outline', 'heat style'];

// The scatter styles the library has (named as in scatterStyleNames), each over `set`.
function scatterStyles(engine, set) {
  const common = { level: 2, zIndex: 0, opacity: 1, visible: true, minZoom: 1, maxZoom: 20, draw3D: false };
  const bitmaps = [[230, 25, 75], [60, 180, 75], [67, 99, 216]].map((rgb) => icon(engine, 32, rgb));
  return [
    { ...common, notes: scatterNotes(set, 4, 31), mType: 0, radius: 4, colors: DOT_COLOURS },
    { ...common, notes: scatterNotes(set, 4, 31), mType: 0, radius: 4, mAnimate: true, colors: DOT_COLOURS },
    { ...common, notes: scatterNotes(set, 3, 32), mType: 1, mBitmapWidth: 16, mBitmapHeight: 16, mBitmaps: bitmaps },
    { ...common, notes: scatterNotes(set, 1, 33), mType: 2 },
    { ...common, notes: scatterNotes(set, 1, 34), mType: 3 },
  ].map((options, k) => ({ name: scatterStyleNames[k], options }));
}

// ---- heat, arcs and trails ----

const GRADIENT = {
  colors: ['#002b6cff', '#a000b4ff', '#d000f0d0', '#e8ffe800', '#ffe8200c'],
  colorPoints: [0, 0.25, 0.5, 0.75, 1], colorMapSize: 256,
};
const heatOptions = (notesArr, extra = {}) => ({
  notes: notesArr, ...GRADIENT, radius: 18, sample: 2, level: 1, zIndex: 0, opacity: 0.9, visible: true,
  minZoom: 1, maxZoom: 20, maxHeight: 100, maxIntensity: 10, minIntensity: 0, intensityFlag: true,
  draw3D: false, mAnimate: false, mAnimateDuration: 1000, ...extra,
});

const ARC = {
  colors: ['#ffff0000', '#ff0000ff'], colorPoints: [0, 1], colorMapSize: 200, level: 2, zIndex: 0, mWidth: 3,
  opacity: 1, visible: true, minZoom: 0, maxZoom: 22, draw3D: false, mAnimate: false, mAnimateDuration: 2000,
  mHighlightDuration: 500, mAnimateColor: '#ff00ff00',
};
// n arcs between random places of Europe and the world.
function randomArcs(n, seed) {
  const next = data.mulberry32(seed);
  return Array.from({ length: n }, () => ({
    startLat: 36 + 30 * next(), startLng: -10 + 40 * next(), endLat: -60 + 130 * next(), endLng: -180 + 360 * next(), arc: 20 + 40 * next(),
  }));
}

const TRAIL = {
  colors: ['#ffffe066', '#ddff7a00', '#00d01010'], colorPoints: [0, 0.35, 1], colorMapSize: 128, level: 2, visible: true,
  minZoom: 0, maxZoom: 22, mWidth: 4, mAnimate: true, mHighLightDuration: 200, mAnimateStartTime: 0, mAnimateEndTime: 2000,
  mPlayRatio: 1, type: 0,
};

module.exports = { TILTED, EUROPE, viewQuad, quadArea, inQuad, pointsInQuad, aggregationScene, scatterNotes, scatterStyles, scatterStyleNames, DOT_COLOURS,
  GRADIENT, heatOptions, ARC, randomArcs, TRAIL };
