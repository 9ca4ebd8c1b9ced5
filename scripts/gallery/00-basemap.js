'use strict';
// The basemap on its own: the world and a city, as the engine stand-in draws them.

module.exports = {
  title: 'Basemap',
  description: 'The engine stand-in draws Natural Earth land and coastlines with a graticule; overlays go between its draw phases.',
  async render({ engine, vis, outDir, maps, path }) {
    const out = [];
    const shots = [
      { file: 'basemap-world.png', caption: 'World, zoom 1', opts: { width: 1024, height: 640, lat: 20, lng: 10, zoom: 1.3, resolution: '110m' } },
      { file: 'basemap-city.png', caption: 'Copenhagen and Malmö, zoom 9 (Natural Earth 10m land)', opts: { width: 800, height: 600, lat: 55.65, lng: 12.7, zoom: 9, resolution: '10m', bbox: [8, 53, 17, 58] } },
      { file: 'basemap-tilt.png', caption: 'Tilted 60°, rotated 30°: the sky starts where the visible map plane ends', opts: { width: 800, height: 600, lat: 41.9, lng: 12.5, zoom: 5, tilt: 60, rotate: 30, resolution: '50m' } },
    ];
    for (const s of shots) {
      const map = maps.createBasemapMap(s.opts);
      vis.init(map);
      engine.renderFrame(map);
      engine.writePNG(map, path.join(outDir, s.file));
      vis.destroy(map);
      engine.destroyMap(map);
      out.push({ file: s.file, caption: s.caption });
    }
    return out;
  },
};
