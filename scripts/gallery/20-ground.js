'use strict';
// Ground overlays: images drawn here in script, pinned to the map by their edges or by a
// position with scale and anchor, and one wider than the GL texture limit.

const K = 2 ** 28 / (2 * Math.PI);
const toWorld = (lat, lng) => {
  const s = Math.sin(lat * Math.PI / 180);
  return { x: (lng * Math.PI / 180 + Math.PI) * K, y: (Math.PI - 0.5 * Math.log((1 + s) / (1 - s))) * K };
};
const toLatLng = (x, y) => ({
  lng: (x / K - Math.PI) * 180 / Math.PI,
  lat: (2 * Math.atan(Math.exp(Math.PI - y / K)) - Math.PI / 2) * 180 / Math.PI,
});

// An RGBA canvas with premultiplied colours, the form the bitmap layer blends.
class Canvas {
  constructor(w, h) {
    this.w = w;
    this.h = h;
    this.data = new Uint8Array(w * h * 4);
  }
  // Paints [r, g, b] at opacity a over what is there.
  blend(x, y, [r, g, b], a = 1) {
    if (x < 0 || y < 0 || x >= this.w || y >= this.h) return;
    const i = (y * this.w + x) * 4, d = this.data, k = 1 - a;
    d[i] = Math.round(r * a + d[i] * k);
    d[i + 1] = Math.round(g * a + d[i + 1] * k);
    d[i + 2] = Math.round(b * a + d[i + 2] * k);
    d[i + 3] = Math.round(255 * a + d[i + 3] * k);
  }
  rect(x0, y0, x1, y1, c, a = 1) {
    for (let y = Math.max(0, y0); y < Math.min(this.h, y1); y++) for (let x = Math.max(0, x0); x < Math.min(this.w, x1); x++) this.blend(x, y, c, a);
  }
  border(t, c) {
    this.rect(0, 0, this.w, t, c);
    this.rect(0, this.h - t, this.w, this.h, c);
    this.rect(0, 0, t, this.h, c);
    this.rect(this.w - t, 0, this.w, this.h, c);
  }
  disc(cx, cy, r, c, a = 1) {
    for (let y = Math.floor(cy - r - 1); y <= cy + r + 1; y++) {
      for (let x = Math.floor(cx - r - 1); x <= cx + r + 1; x++) {
        const cover = Math.min(1, Math.max(0, r + 0.5 - Math.hypot(x + 0.5 - cx, y + 0.5 - cy)));
        if (cover > 0) this.blend(x, y, c, a * cover);
      }
    }
  }
  pixelMap(engine) {
    return engine.createPixelMap({ width: this.w, height: this.h, data: this.data });
  }
}

// Viridis-like ramp, t in 0..1.
const RAMP = [[68, 1, 84], [59, 82, 139], [33, 145, 140], [94, 201, 98], [253, 231, 37]];
function ramp(t) {
  const s = Math.min(1, Math.max(0, t)) * (RAMP.length - 1), i = Math.min(RAMP.length - 2, Math.floor(s)), f = s - i;
  return RAMP[i].map((v, k) => v + (RAMP[i + 1][k] - v) * f);
}

// A density chart of the places in a box, computed from GeoNames populations: every town a
// smooth bump, summed, mapped through the ramp; grid every 64 pixels, corner marks, a border.
function densityChart(cities, box, w, h) {
  const c = new Canvas(w, h);
  const nw = toWorld(box.north, box.west), se = toWorld(box.south, box.east);
  const field = new Float32Array(w * h);
  const sigma = 11;
  for (const city of cities) {
    if (city.lat < box.south || city.lat > box.north || city.lng < box.west || city.lng > box.east) continue;
    const p = toWorld(city.lat, city.lng);
    const px = (p.x - nw.x) / (se.x - nw.x) * w, py = (p.y - nw.y) / (se.y - nw.y) * h;
    const weight = Math.log10(Math.max(1000, city.population)) - 2.5;
    for (let y = Math.max(0, Math.floor(py - 4 * sigma)); y < Math.min(h, py + 4 * sigma); y++) {
      for (let x = Math.max(0, Math.floor(px - 4 * sigma)); x < Math.min(w, px + 4 * sigma); x++) {
        field[y * w + x] += weight * Math.exp(-((x - px) ** 2 + (y - py) ** 2) / (2 * sigma * sigma));
      }
    }
  }
  let max = 0;
  for (const v of field) max = Math.max(max, v);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
    const t = Math.sqrt(Math.max(0, field[y * w + x] / max - 0.002));
    c.blend(x, y, ramp(t), 0.08 + 0.82 * Math.min(1, t * 1.8));
  }
  for (let x = 0; x < w; x += 64) c.rect(x, 0, x + 1, h, [255, 255, 255], 0.55);
  for (let y = 0; y < h; y += 64) c.rect(0, y, w, y + 1, [255, 255, 255], 0.55);
  c.border(4, [20, 24, 60]);
  const mark = 18;
  c.rect(4, 4, 4 + mark, 4 + mark, [230, 40, 40]);               // north-west: red
  c.rect(w - 4 - mark, 4, w - 4, 4 + mark, [40, 190, 60]);       // north-east: green
  c.rect(4, h - 4 - mark, 4 + mark, h - 4, [40, 80, 230]);       // south-west: blue
  c.rect(w - 4 - mark, h - 4 - mark, w - 4, h - 4, [250, 210, 30]); // south-east: yellow
  return c;
}

// A map pin: a round head with a ring and a point at the bottom centre.
function pin(size, colour) {
  const c = new Canvas(size, size);
  const r = size * 0.3, cx = size / 2, cy = r + 2;
  for (let y = 0; y < size; y++) {
    // The stem narrows from the head to the tip at the bottom edge.
    const t = (y - cy) / (size - cy);
    if (t < 0) continue;
    const half = r * 0.55 * (1 - t);
    for (let x = Math.floor(cx - half - 1); x <= cx + half + 1; x++) {
      const cover = Math.min(1, Math.max(0, half + 0.5 - Math.abs(x + 0.5 - cx)));
      if (cover > 0) c.blend(x, y, colour, cover);
    }
  }
  c.disc(cx, cy, r, colour);
  c.disc(cx, cy, r * 0.45, [255, 255, 255]);
  return c;
}

// A target: rings and a cross, with a dot on the anchor itself.
function target(size, colour) {
  const c = new Canvas(size, size);
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) {
    const d = Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2);
    if (Math.abs(d - size * 0.45) < 1.5 || Math.abs(d - size * 0.28) < 1.2) c.blend(x, y, colour);
  }
  c.rect(size / 2 - 1, 0, size / 2 + 1, size, colour, 0.8);
  c.rect(0, size / 2 - 1, size, size / 2 + 1, colour, 0.8);
  c.border(2, colour);
  return c;
}

// The tile size the bitmap layer uses, from the line it logs at its first upload.
function tileLimit(engine, vis, maps) {
  const map = maps.createBasemapMap({ width: 64, height: 64, zoom: 4, resolution: '110m' });
  vis.init(map);
  engine.setLogLevel('debug');
  engine.takeLogs();
  const one = new Canvas(1, 1);
  one.rect(0, 0, 1, 1, [255, 0, 0]);
  vis.addGroundOverlay(map, { icon: { type: 2, uri: one.pixelMap(engine) }, bounds: { left: -5, top: 5, right: 5, bottom: -5 } });
  engine.renderFrame(map);
  const line = engine.takeLogs().map((l) => l.text).find((t) => t.startsWith('upload tiles:'));
  engine.setLogLevel('info');
  vis.destroy(map);
  engine.destroyMap(map);
  return Number(/maxTextureSize:(\d+)/.exec(line)[1]);
}

// A long strip chart: tinted bands, a coarse grid and a thick trace that read at any zoom,
// and, around the first tile edge, a panel of fine test pattern that would show any fault
// there: 1-texel grid lines every 8 texels (2-texel lines every 64), 45° hatching and a band
// of 1-texel checks near the top.
function stripChart(w, h, seam) {
  const c = new Canvas(w, h);
  const d = c.data;
  const panel0 = seam - 480, panel1 = seam + 480;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      let r, g, b;
      if (x >= panel0 && x < panel1) {
        const X = x + 21;  // the pattern is not aligned with any tile size
        [r, g, b] = [238, 236, 224];
        if ((X + y) % 24 < 2) [r, g, b] = [150, 170, 205];
        if (X % 8 === 0 || y % 8 === 0) [r, g, b] = [170, 175, 190];
        if (X % 64 < 2 || y % 64 < 2) [r, g, b] = [70, 80, 110];
        if (y >= 20 && y < 36) [r, g, b] = (X + y) % 2 ? [30, 30, 40] : [250, 250, 250];
        if (x - panel0 < 8 || panel1 - x <= 8) [r, g, b] = [20, 24, 60];
      } else {
        const band = Math.floor(x / 1024) % 2;
        [r, g, b] = band ? [205, 220, 240] : [240, 232, 208];
        if (x % 512 < 16 || y % 180 < 10) [r, g, b] = [120, 130, 160];
      }
      const i = (y * w + x) * 4;
      d[i] = r; d[i + 1] = g; d[i + 2] = b; d[i + 3] = 255;
    }
  }
  // Trace: distance to a slow curve, 30 texels wide, anti-aliased; it stays out of the panel.
  const curve = (x) => h * (0.5 + 0.32 * Math.sin(x / 900) * Math.cos(x / 3100));
  for (let x = 0; x < w; x++) {
    if (x >= panel0 && x < panel1) continue;
    const y0 = curve(x), slope = curve(x + 1) - y0, scale = Math.sqrt(1 + slope * slope);
    for (let y = Math.floor(y0 - 20 * scale); y <= y0 + 20 * scale; y++) {
      const cover = Math.min(1, Math.max(0, 15.5 - Math.abs(y + 0.5 - y0) / scale));
      if (cover > 0) c.blend(x, y, [205, 30, 70], cover);
    }
  }
  c.border(12, [20, 24, 60]);
  return c;
}

module.exports = {
  title: 'Ground overlays',
  description: 'Images made by the gallery itself, handed over as pixel maps and pinned to the map: by their four edges, '
    + 'by a position with scale and anchor, and an image wider than the largest texture GL accepts, cut into tiles that meet without a seam.',
  async render({ engine, vis, outDir, maps, geo, path }) {
    const out = [];
    const shoot = (map, file, caption) => {
      engine.renderFrame(map);
      engine.writePNG(map, path.join(outDir, file));
      out.push({ file, caption });
    };

    // 1. A density chart of the Øresund region pinned by its edges, partly transparent.
    {
      const box = { west: 11.9, east: 13.4, south: 55.35, north: 56.05 };
      const chart = densityChart(geo.worldCities(), box, 640, 480);
      const map = maps.createBasemapMap({ width: 800, height: 600, lat: 55.7, lng: 12.65, zoom: 9, resolution: '10m', bbox: [8, 53, 17, 58] });
      vis.init(map);
      vis.addGroundOverlay(map, {
        icon: { type: 2, uri: chart.pixelMap(engine) },
        bounds: { left: box.west, top: box.north, right: box.east, bottom: box.south },
        alpha: 0.85, level: 0,
      });
      shoot(map, 'ground-bounds.png', 'A 640×480 density chart of GeoNames places around Copenhagen and Malmö, drawn in script and pinned by '
        + 'its edges (11.9–13.4° E, 55.35–56.05° N) at alpha 0.85 in phase 4, so coastlines lie on top; corner marks red NW, green NE, blue SW, yellow SE');
      vis.destroy(map);
      engine.destroyMap(map);
    }

    // 2. Pins and targets placed by position, scale level and anchor, at two zoom levels.
    {
      const places = [
        { name: 'Roma', lat: 41.9028, lng: 12.4964, anchor: [0.5, 1], image: pin(96, [220, 50, 50]) },
        { name: 'Napoli', lat: 40.8518, lng: 14.2681, anchor: [0.5, 0.5], image: target(96, [30, 90, 200]) },
        { name: 'Pescara', lat: 42.4618, lng: 14.2161, anchor: [0, 0], image: target(96, [20, 150, 80]) },
        { name: 'Bari', lat: 41.1171, lng: 16.8719, anchor: [1, 1], image: target(96, [160, 60, 180]) },
      ];
      const dot = new Canvas(8, 8);
      dot.disc(4, 4, 3.5, [0, 0, 0]);
      for (const zoom of [7, 8]) {
        const size = zoom === 7 ? { width: 800, height: 600 } : { width: 1100, height: 760 };
        const map = maps.createBasemapMap({ ...size, lat: 41.6, lng: 14.6, zoom, resolution: '10m', bbox: [8, 36, 20, 46] });
        vis.init(map);
        for (const p of places) {
          vis.addGroundOverlay(map, {
            icon: { type: 2, uri: p.image.pixelMap(engine) }, boundsType: 1,
            bounds: { position: { lat: p.lat, lng: p.lng }, scaleLevel: 7, anchorX: p.anchor[0], anchorY: p.anchor[1] },
          });
          // The position itself, as a dot that keeps its size with the image scale.
          vis.addGroundOverlay(map, {
            icon: { type: 2, uri: dot.pixelMap(engine) }, boundsType: 1, zIndex: 1,
            bounds: { position: { lat: p.lat, lng: p.lng }, scaleLevel: zoom },
          });
        }
        shoot(map, `ground-anchor-z${zoom}.png`, `Zoom ${zoom}: 96-pixel images at scale level 7, placed by position and anchor (black dot = position): `
          + 'Roma pin (0.5, 1), Napoli target (0.5, 0.5), Pescara (0, 0) top-left, Bari (1, 1) bottom-right'
          + (zoom === 8 ? '; one zoom level in, they cover twice the pixels' : ''));
        vis.destroy(map);
        engine.destroyMap(map);
      }
    }

    // 3. A strip wider than the GL texture limit: the overview, then the first seam close up.
    {
      const tile = tileLimit(engine, vis, maps);
      const glLimit = tile + 2;
      const w = glLimit + 1616, h = 720;
      const strip = stripChart(w, h, tile);
      const west = -12, east = 34, north = 49.2;
      const nw = toWorld(north, west), ne = toWorld(north, east);
      const unit = (ne.x - nw.x) / w;  // square texels
      const south = toLatLng(nw.x, nw.y + h * unit).lat;
      const bounds = { left: west, top: north, right: east, bottom: south };
      const seamX = nw.x + tile * unit;
      const marker = pin(40, [230, 40, 40]);
      const markerAt = toLatLng(seamX, nw.y);

      const overview = maps.createBasemapMap({ width: 1000, height: 420, lat: 48.3, lng: 11, zoom: 4.7, resolution: '50m', bbox: [-20, 38, 42, 58] });
      vis.init(overview);
      engine.setLogLevel('debug');
      engine.takeLogs();
      vis.addGroundOverlay(overview, { icon: { type: 2, uri: strip.pixelMap(engine) }, bounds, alpha: 0.9 });
      vis.addGroundOverlay(overview, { icon: { type: 2, uri: marker.pixelMap(engine) }, boundsType: 1, zIndex: 1,
        bounds: { position: markerAt, scaleLevel: 4.7, anchorX: 0.5, anchorY: 1 } });
      engine.renderFrame(overview);
      const upload = engine.takeLogs().map((l) => l.text).find((t) => t.startsWith('upload tiles:') && t.includes(`width:${w}`));
      engine.setLogLevel('info');
      shoot(overview, 'ground-wide-overview.png', `A ${w}×${h} strip chart, wider than this renderer's GL limit of ${glLimit} texels, `
        + `pinned from ${west}° to ${east}° E; the layer logged "${upload}". The pin marks where the first tile (${tile} texels) ends, inside a panel of fine test pattern`);
      vis.destroy(overview);
      engine.destroyMap(overview);

      // Six screen pixels a texel around the seam: lines run on across it without a step.
      const texel = 6;
      const zoom = 20 - Math.log2(unit / texel);
      const centre = toLatLng(seamX, nw.y + 36 * unit);
      for (const [file, extra, note] of [
        ['ground-wide-seam.png', {}, 'flat'],
        ['ground-wide-seam-tilted.png', { rotate: 20, tilt: 50 }, 'rotated 20° and tilted 50°'],
      ]) {
        const map = maps.createBasemapMap({ width: 800, height: 500, lat: centre.lat, lng: centre.lng, zoom, resolution: '10m',
          bbox: [centre.lng - 4, centre.lat - 3, centre.lng + 4, centre.lat + 3], ...extra });
        vis.init(map);
        // Phase 10, above the graticule, so that only the image's own lines show.
        vis.addGroundOverlay(map, { icon: { type: 2, uri: strip.pixelMap(engine) }, bounds, level: 2 });
        const tick = new Canvas(2, 40);
        tick.rect(0, 0, 2, 40, [230, 40, 40]);
        vis.addGroundOverlay(map, { icon: { type: 2, uri: tick.pixelMap(engine) }, boundsType: 1, level: 2, zIndex: 1,
          bounds: { position: markerAt, scaleLevel: zoom, anchorX: 0.5, anchorY: 1 } });
        shoot(map, file, `The same strip at ${texel} screen pixels a texel, ${note}, centred on the seam between tile 1 and tile 2 `
          + '(red tick above the top edge): 1-texel grid lines, hatching and the band of 1-texel checks run on across it unbroken, '
          + 'as each tile carries a border of its neighbours\' edge texels');
        vis.destroy(map);
        engine.destroyMap(map);
      }
    }
    return out;
  },
};
