'use strict';
// Aggregation options side by side: cell shape and size, gap, columns and their height, the range.

const CLASSES = {
  colors: ['#fffff3b0', '#fffee087', '#fffec44f', '#fffe9929', '#ffec7014', '#ffd94801', '#ffcc2a1e', '#ffa50f15', '#ff67000d'],
  colorPoints: [0, 0.01, 0.03, 0.06, 0.1, 0.17, 0.27, 0.42, 0.65],
};
const VIEW = { width: 340, height: 240, lat: 50.5, lng: 7, zoom: 4.6, resolution: '50m' };
const BASE = { type: 0, size: 25000, gap: 1500, opacity: 0.9, draw3D: false, maxIntensity: 5e6, rangeFlag: true };

function nodes(geo) {
  return geo.worldCities().filter((c) => c.lng > -15 && c.lng < 30 && c.lat > 38 && c.lat < 62)
    .map((c) => ({ lat: c.lat, lng: c.lng, intensity: c.population }));
}

const ROWS = [
  { name: 'type', values: [{ type: 0 }, { type: 1 }, { type: 1, size: 50000 }] },
  { name: 'size', values: [{ size: 10000 }, { size: 25000 }, { size: 60000 }] },
  { name: 'gap', values: [{ gap: 0 }, { gap: 4000 }, { gap: 10000 }] },
  { name: 'draw3D', values: [{ draw3D: true, maxHeight: 200 }, { draw3D: true, maxHeight: 600 }, { draw3D: true, maxHeight: 600, type: 1 }], view: { tilt: 50, rotate: 15 } },
  { name: 'range', values: [{ maxIntensity: 1e6 }, { maxIntensity: 2e7 }, { rangeFlag: false }] },
];

const show = (o) => Object.entries(o).map(([k, v]) => `${k} ${v}`).join(', ');

module.exports = {
  title: 'Aggregation options side by side',
  description: 'GeoNames places of western and central Europe summed by population. Unless a caption says otherwise: '
    + `${show(BASE)}, minIntensity 0, nine classes from pale yellow to deep red, displayLevel 1, visibility true, zoom range 0–22. `
    + 'size and gap are metres.',
  async render({ engine, vis, outDir, maps, geo, path }) {
    const out = [];
    const points = nodes(geo);
    for (const row of ROWS) {
      for (const [i, change] of row.values.entries()) {
        const map = maps.createBasemapMap({ ...VIEW, ...(row.view || {}) });
        vis.init(map);
        vis.addAggregationOverlay(map, {
          nodes: points, ...CLASSES, ...BASE, visibility: true, minZoom: 0, maxZoom: 22, displayLevel: 1, zIndex: 0,
          minIntensity: 0, minHeight: 0, maxHeight: 0, mAnimate: false, mAnimateDuration: 0, ...change,
        }, {});
        engine.renderFrame(map);
        const file = `aggregation-option-${row.name}-${i}.png`;
        engine.writePNG(map, path.join(outDir, file));
        vis.destroy(map);
        engine.destroyMap(map);
        let caption = show(change);
        if (row.name === 'range' && i === 2) caption += ': classes relative to the fullest cell';
        if (row.view && row.view.tilt) caption += ` (tilt ${row.view.tilt}°)`;
        out.push({ file, caption });
      }
    }
    return out;
  },
};
