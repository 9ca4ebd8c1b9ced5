'use strict';
// Ground-overlay options side by side: alpha, draw level, z-index and the two ways of placing.

// A framed picture with a grid, a red north-west corner and a ramp from blue to orange.
function picture(engine, w, h, tint = [0, 0, 0]) {
  const data = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
    const edge = x < 3 || y < 3 || x >= w - 3 || y >= h - 3, grid = x % 32 === 0 || y % 32 === 0, corner = x < 20 && y < 20;
    const t = x / w;
    const rgb = corner ? [230, 40, 40] : edge ? [30, 30, 70] : grid ? [255, 255, 255]
      : [Math.min(255, 40 + 180 * t + tint[0]), Math.min(255, 120 + tint[1]), Math.max(0, 220 - 160 * t - tint[2])];
    data.set([...rgb, 255], (y * w + x) * 4);
  }
  return engine.createPixelMap({ width: w, height: h, data });
}

const VIEW = { width: 340, height: 240, lat: 55.9, lng: 12.2, zoom: 6.2, resolution: '10m', bbox: [4, 50, 20, 62] };
const EDGES = { left: 9.8, top: 57.0, right: 14.4, bottom: 54.9 };

module.exports = {
  title: 'Ground overlay options side by side',
  description: 'One 256 × 160 picture over Denmark and Skåne, pinned by its edges (9.8–14.4° E, 54.9–57.0° N) unless a caption says otherwise; '
    + 'visible, alpha 1, z-index 0, level 1 are the defaults.',
  async render({ engine, vis, outDir, maps, path }) {
    const out = [];
    const image = picture(engine, 256, 160);
    const shots = [
      ['alpha-0', 'alpha 0.25', [{ bounds: EDGES, alpha: 0.25 }]],
      ['alpha-1', 'alpha 0.6', [{ bounds: EDGES, alpha: 0.6 }]],
      ['alpha-2', 'alpha 1 (the default)', [{ bounds: EDGES }]],
      ['level-0', 'level 0: under the coastlines (phase 4), alpha 0.8', [{ bounds: EDGES, level: 0, alpha: 0.8 }]],
      ['level-1', 'level 1: over the coastlines (phase 8), alpha 0.8', [{ bounds: EDGES, level: 1, alpha: 0.8 }]],
      ['level-2', 'level 2: over the graticule too (phase 10), alpha 0.8', [{ bounds: EDGES, level: 2, alpha: 0.8 }]],
      ['placed-edges', 'boundsType 0: edges 9.8–14.4° E, 54.9–57.0° N', [{ bounds: EDGES }]],
      ['placed-position', 'boundsType 1: position 55.9° N 12.2° E, scaleLevel 6.2, anchor (0.5, 0.5): one image pixel a screen pixel',
        [{ boundsType: 1, bounds: { position: { lat: 55.9, lng: 12.2 }, scaleLevel: 6.2 } }]],
      ['placed-anchor', 'boundsType 1, scaleLevel 5.2 (half size), anchor (0, 0): the top-left corner on the position',
        [{ boundsType: 1, bounds: { position: { lat: 55.9, lng: 12.2 }, scaleLevel: 5.2, anchorX: 0, anchorY: 0 } }]],
      ['zindex-0', 'two pictures, the orange one with zIndex 1 over the plain one with zIndex 0',
        [{ bounds: EDGES, zIndex: 0 }, { bounds: { left: 11.3, top: 56.4, right: 15.9, bottom: 54.3 }, zIndex: 1, tint: [80, 40, 60] }]],
      ['zindex-1', 'the same two with the z-indices swapped: the plain one (zIndex 1) on top',
        [{ bounds: EDGES, zIndex: 1 }, { bounds: { left: 11.3, top: 56.4, right: 15.9, bottom: 54.3 }, zIndex: 0, tint: [80, 40, 60] }]],
      ['visible', 'visible false on the second picture: only the first shows',
        [{ bounds: EDGES }, { bounds: { left: 11.3, top: 56.4, right: 15.9, bottom: 54.3 }, visible: false, tint: [80, 40, 60] }]],
    ];
    const tinted = picture(engine, 256, 160, [80, 40, 60]);
    for (const [name, caption, overlays] of shots) {
      const map = maps.createBasemapMap(VIEW);
      vis.init(map);
      for (const { tint, ...o } of overlays) vis.addGroundOverlay(map, { icon: { type: 2, uri: tint ? tinted : image }, ...o });
      engine.renderFrame(map);
      const file = `ground-option-${name}.png`;
      engine.writePNG(map, path.join(outDir, file));
      vis.destroy(map);
      engine.destroyMap(map);
      out.push({ file, caption });
    }
    return out;
  },
};
