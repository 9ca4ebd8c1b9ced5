'use strict';
// Heat-map options side by side: one option changes along each row, the rest stay as in the
// first caption line.

const GRADIENT = {
  colors: ['#002b6cff', '#a000b4ff', '#d000f0d0', '#e8ffe800', '#ffe8200c'],
  colorPoints: [0, 0.25, 0.5, 0.75, 1],
  colorMapSize: 256,
};
const BASE = { radius: 18, sample: 2, opacity: 0.9, maxIntensity: 25, minIntensity: 0, intensityFlag: true, level: 1 };
const VIEW = { width: 340, height: 240, lat: 51.2, lng: 5.5, zoom: 5.6, resolution: '10m', bbox: [-6, 44, 16, 58] };

function notes(geo) {
  const out = [];
  for (const c of geo.worldCities()) {
    if (c.lng < -8 || c.lng > 18 || c.lat < 42 || c.lat > 60) continue;
    const m = Math.max(0, Math.log10(Math.max(c.population, 1000)) - 3);
    out.push({ lat: c.lat, lng: c.lng, intensity: m * m });
  }
  return out;
}

const ROWS = [
  { name: 'radius', values: [{ radius: 8 }, { radius: 18 }, { radius: 36 }] },
  { name: 'sample', values: [{ sample: 1 }, { sample: 4 }, { sample: 8 }] },
  { name: 'intensity', values: [{ maxIntensity: 10 }, { maxIntensity: 50 }, { intensityFlag: false, maxIntensity: 0 }] },
  { name: 'opacity', values: [{ opacity: 0.3 }, { opacity: 0.6 }, { opacity: 1 }] },
  { name: 'level', values: [{ level: 0 }, { level: 1 }, { level: 2 }], view: { lat: 52.6, lng: 3.2 } },
  { name: 'relief', values: [{ draw3D: false }, { draw3D: true, maxHeight: 40 }, { draw3D: true, maxHeight: 100 }], view: { tilt: 45, rotate: 10 } },
];

const show = (o) => Object.entries(o).map(([k, v]) => `${k} ${v}`).join(', ');

module.exports = {
  title: 'Heat map options side by side',
  description: `The towns of the Low Countries and the Rhine (GeoNames, weighted as above). Unless a caption says otherwise: ${show(BASE)}, `
    + 'the five-colour gradient of the section above, visible, zoom range 0–22.',
  async render({ engine, vis, outDir, maps, geo, path }) {
    const out = [];
    const points = notes(geo);
    for (const row of ROWS) {
      for (const [i, change] of row.values.entries()) {
        const map = maps.createBasemapMap({ ...VIEW, ...(row.view || {}) });
        vis.init(map);
        vis.addHeatOverlay(map, { notes: points, ...GRADIENT, ...BASE, visible: true, minZoom: 0, maxZoom: 22, ...change }, {});
        engine.renderFrame(map);
        const file = `heat-option-${row.name}-${i}.png`;
        engine.writePNG(map, path.join(outDir, file));
        vis.destroy(map);
        engine.destroyMap(map);
        let caption = show(change);
        if (row.name === 'level') caption += [': under the coastlines (phase 4)', ': over the coastlines (phase 8)', ': over the graticule too (phase 12)'][i];
        if (row.name === 'intensity' && i === 2) caption += ': the range runs to the data\'s largest weight';
        if (row.view && row.view.tilt) caption += ` (tilt ${row.view.tilt}°)`;
        if (row.view && row.view.zoom) caption += ` (zoom ${row.view.zoom})`;
        out.push({ file, caption });
      }
    }
    return out;
  },
};
