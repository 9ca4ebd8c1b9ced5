'use strict';
// Arc-line options side by side: one option changes along each row.

const BASE = { mWidth: 10, opacity: 1, level: 2, draw3D: false, mAnimate: false };
const GRADIENT = { colors: ['#ff38bdf8', '#ff6366f1', '#ffe11d48'], colorPoints: [0, 0.5, 1], colorMapSize: 256 };
const VIEW = { width: 340, height: 240, lat: 49, lng: 12, zoom: 3.4, resolution: '50m' };

function routes(geo, arc) {
  const big = geo.worldCities().filter((c) => c.lng > -12 && c.lng < 35 && c.lat > 35 && c.lat < 62 && c.population > 900000)
    .sort((a, b) => b.population - a.population).slice(0, 24);
  return big.map((c) => ({ startLat: 50.11, startLng: 8.68, endLat: c.lat, endLng: c.lng, arc }));
}

const ROWS = [
  { name: 'width', values: [{ mWidth: 4 }, { mWidth: 10 }, { mWidth: 30 }] },
  { name: 'arc', values: [{ arc: 5 }, { arc: 30 }, { arc: 70 }] },
  { name: 'draw3D', values: [{ draw3D: false }, { draw3D: true }, { draw3D: true, arc: 60 }], view: { tilt: 55, rotate: -15, zoom: 3.8 } },
  { name: 'highlight', values: [{ mAnimate: true, frames: 20 }, { mAnimate: true, frames: 45 }, { mAnimate: true, frames: 45, mHighlightDuration: 1500 }] },
  { name: 'opacity', values: [{ opacity: 0.25 }, { opacity: 0.6 }, { opacity: 1 }] },
];

const show = (o) => Object.entries(o).filter(([k]) => k !== 'frames').map(([k, v]) => `${k} ${v}`).join(', ');

module.exports = {
  title: 'Arc line options side by side',
  description: `Frankfurt to the 24 largest places of Europe (GeoNames). Unless a caption says otherwise: ${show(BASE)}, arc 30, `
    + 'a gradient from light blue at the start through indigo to red at the end, visible, zoom range 0–22; '
    + 'the highlight runs with mAnimateDuration 2000, mHighlightDuration 500, mAnimateColor #ff111111 (near black).',
  async render({ engine, vis, outDir, maps, geo, path }) {
    const out = [];
    for (const row of ROWS) {
      for (const [i, change] of row.values.entries()) {
        const map = maps.createBasemapMap({ ...VIEW, ...(row.view || {}) });
        vis.init(map);
        const { arc = 30, frames = 1, ...opts } = change;
        vis.addArcLineOverlay(map, {
          notes: routes(geo, arc), ...GRADIENT, ...BASE, visible: true, minZoom: 0, maxZoom: 22, zIndex: 0,
          mAnimateDuration: 2000, mHighlightDuration: 500, mAnimateColor: '#ff111111', ...opts,
        }, {});
        for (let f = 0; f < frames; f++) engine.renderFrame(map);
        const file = `arcline-option-${row.name}-${i}.png`;
        engine.writePNG(map, path.join(outDir, file));
        vis.destroy(map);
        engine.destroyMap(map);
        let caption = show(change);
        if (row.name === 'highlight') caption += ` after ${frames} frames`;
        if (row.view && row.view.tilt) caption += ` (tilt ${row.view.tilt}°)`;
        out.push({ file, caption });
      }
    }
    return out;
  },
};
