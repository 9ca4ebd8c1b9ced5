'use strict';
// Trail options side by side: single stretch and pulses, stretch length, width, and the clock.

const GRADIENT = { colors: ['#fffacc15', '#ffef4444', '#00ef4444'], colorPoints: [0, 0.5, 1], colorMapSize: 256 };
const VIEW = { width: 340, height: 240, lat: 48, lng: 12, zoom: 3.7, resolution: '50m' };

const BASE = { type: 0, mWidth: 12, mHighLightDuration: 500, mPlayRatio: 2, mPulseInterval: 200 };
const ROWS = [
  { name: 'type', values: [{ type: 0 }, { type: 1 }, { type: 1, mPulseInterval: 400 }] },
  { name: 'highlight', values: [{ mHighLightDuration: 200 }, { mHighLightDuration: 500 }, { mHighLightDuration: 1500 }] },
  { name: 'width', values: [{ mWidth: 4 }, { mWidth: 12 }, { mWidth: 30 }] },
  { name: 'clock', values: [{ frames: 60 }, { frames: 120 }, { frames: 120, mPlayRatio: 4 }] },
];

const show = (o) => Object.entries(o).map(([k, v]) => (k === 'frames' ? `after ${v} frames` : `${k} ${v}`)).join(', ');

module.exports = {
  title: 'Trail options side by side',
  description: 'Flights between pairs of the 40 largest places of Europe, 40 samples 40 time units apart, starting at staggered times. '
    + `Unless a caption says otherwise: ${show(BASE)}, window 0–3200, a gradient from yellow at the head through red to transparent, `
    + 'level 2, drawn after 90 frames (the clock advances by trunc(6 · mPlayRatio) a frame).',
  async render({ engine, vis, outDir, maps, geo, path }) {
    const out = [];
    const notes = geo.europeanFlights();
    for (const row of ROWS) {
      for (const [i, change] of row.values.entries()) {
        const { frames = 90, ...opts } = change;
        const map = maps.createBasemapMap(VIEW);
        vis.init(map);
        vis.addTrailOverlay(map, {
          notes, ...GRADIENT, ...BASE, mAnimate: true, mAnimateStartTime: 0, mAnimateEndTime: 3200,
          opacity: 1, visible: true, minZoom: 0, maxZoom: 22, level: 2, zIndex: 0, ...opts,
        }, {});
        for (let f = 0; f < frames; f++) engine.renderFrame(map);
        const file = `trail-option-${row.name}-${i}.png`;
        engine.writePNG(map, path.join(outDir, file));
        vis.destroy(map);
        engine.destroyMap(map);
        out.push({ file, caption: show(change) });
      }
    }
    return out;
  },
};
