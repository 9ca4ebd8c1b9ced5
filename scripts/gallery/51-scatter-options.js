'use strict';
// Scatter options side by side: the four styles, then the dot radius, the image size and opacity.

const COLORS = ['#ff2563eb', '#ff16a34a', '#ffea580c', '#ffdc2626'];
const VIEW = { width: 340, height: 240, lat: 50, lng: 10, zoom: 4, resolution: '50m' };

function notes(geo) {
  return geo.worldCities().filter((c) => c.population >= 100000 && c.lng > -15 && c.lng < 40 && c.lat > 33 && c.lat < 65).map((c) => ({
    lat: c.lat, lng: c.lng, intensity: Math.sqrt(c.population),
    type: c.population >= 5e6 ? 3 : c.population >= 1e6 ? 2 : c.population >= 3e5 ? 1 : 0,
  }));
}

// A map pin of one colour with a white eye.
function pin(engine, [r, g, b], size = 32) {
  const data = new Uint8Array(size * size * 4);
  const cx = size / 2, cy = size * 0.36, rad = size * 0.3;
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) {
    const d = Math.hypot(x + 0.5 - cx, y + 0.5 - cy), t = (y - cy) / (size - cy);
    if (d > rad && !(t > 0 && Math.abs(x + 0.5 - cx) < rad * (1 - t))) continue;
    data.set(d < rad * 0.4 ? [255, 255, 255, 255] : [r, g, b, 255], (y * size + x) * 4);
  }
  return engine.createPixelMap({ width: size, height: size, data });
}

const ROWS = [
  { name: 'style', values: [{ mType: 0 }, { mType: 1 }, { mType: 2 }, { mType: 3 }],
    notes: [': dots coloured by the point\'s class', ': pins chosen by the point\'s class', ': circles sized and coloured by intensity, outlined', ': a heat surface of the intensities'] },
  { name: 'radius', values: [{ mType: 0, radius: 2 }, { mType: 0, radius: 5 }, { mType: 0, radius: 10 }] },
  { name: 'bitmap', values: [{ mType: 1, mBitmapWidth: 12, mBitmapHeight: 12 }, { mType: 1, mBitmapWidth: 24, mBitmapHeight: 24 }, { mType: 1, mBitmapWidth: 40, mBitmapHeight: 40 }] },
  { name: 'opacity', values: [{ mType: 0, opacity: 0.3 }, { mType: 0, opacity: 0.6 }, { mType: 0, opacity: 1 }] },
];

const show = (o) => Object.entries(o).map(([k, v]) => `${k} ${v}`).join(', ');

module.exports = {
  title: 'Scatter plot options side by side',
  description: 'Places of 100,000 and more in Europe (GeoNames), classed 0–3 at 300,000, 1 million and 5 million inhabitants '
    + '(point "type"), intensity = √population. Unless a caption says otherwise: radius 4, colors blue, green, orange, red, '
    + 'pins of the same colours at 20 × 20, opacity 1, level 2, visible, zoom range 0–22.',
  async render({ engine, vis, outDir, maps, geo, path }) {
    const out = [];
    const points = notes(geo);
    const pins = [[37, 99, 235], [22, 163, 74], [234, 88, 12], [220, 38, 38]].map((c) => ({ type: 2, uri: pin(engine, c) }));
    for (const row of ROWS) {
      for (const [i, change] of row.values.entries()) {
        const map = maps.createBasemapMap(VIEW);
        vis.init(map);
        vis.addScatterOverlay(map, {
          notes: points, colors: COLORS, mBitmaps: pins, mBitmapWidth: 20, mBitmapHeight: 20, radius: 4,
          opacity: 1, visible: true, minZoom: 0, maxZoom: 22, level: 2, zIndex: 0, draw3D: false, mAnimate: false, ...change,
        }, {});
        engine.renderFrame(map);
        const file = `scatter-option-${row.name}-${i}.png`;
        engine.writePNG(map, path.join(outDir, file));
        vis.destroy(map);
        engine.destroyMap(map);
        out.push({ file, caption: show(change) + (row.notes ? row.notes[i] : '') });
      }
    }
    return out;
  },
};
