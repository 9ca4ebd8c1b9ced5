'use strict';
// Natural Earth land from the world-atlas package, as the closed rings setBasemap takes
// (types: basemap.d.ts).
const topojson = require('topojson-client');

const RESOLUTIONS = ['110m', '50m', '10m'];
const cache = {};

// The colours of the gallery's basemap: sea, land and coastline.
const style = Object.freeze({ background: '#cfe0ee', landColor: '#f4f1ea', lineColor: '#7d93a8' });

// Land outlines as flat [lng, lat, lng, lat, ...] closed rings. resolution: '110m', '50m', '10m'.
function landRings(resolution = '50m') {
  if (!RESOLUTIONS.includes(resolution)) {
    console.warn(`vazeruvizori/basemap: resolution "${resolution}" is not one of ${RESOLUTIONS.join(', ')}; using 50m`);
    resolution = '50m';
  }
  if (cache[resolution]) return cache[resolution];
  const topo = require(`world-atlas/land-${resolution}.json`);
  const land = topojson.feature(topo, topo.objects.land);
  const rings = [];
  for (const f of land.features || [land]) {
    const g = f.geometry;
    const polys = g.type === 'Polygon' ? [g.coordinates] : g.coordinates;
    for (const poly of polys) {
      for (const ring of poly) {
        const flat = new Float64Array(ring.length * 2);
        ring.forEach(([lng, lat], i) => { flat[2 * i] = lng; flat[2 * i + 1] = lat; });
        rings.push(flat);
      }
    }
  }
  cache[resolution] = rings;
  return rings;
}

// Rings whose bounding box meets [west, south, east, north]; keeps large data sets cheap at city zoom.
function landRingsIn(resolution, west, south, east, north) {
  return landRings(resolution).filter((r) => {
    let minX = Infinity, maxX = -Infinity, minY = Infinity, maxY = -Infinity;
    for (let i = 0; i < r.length; i += 2) {
      if (r[i] < minX) minX = r[i]; if (r[i] > maxX) maxX = r[i];
      if (r[i + 1] < minY) minY = r[i + 1]; if (r[i + 1] > maxY) maxY = r[i + 1];
    }
    return maxX >= west && minX <= east && maxY >= south && minY <= north;
  });
}

// The resolution that keeps coastlines smooth without drawing more than the zoom shows.
function resolutionFor(zoom) {
  return zoom >= 5 ? '10m' : zoom >= 3 ? '50m' : '110m';
}

// setBasemap options with land for a map at this zoom: engine.setBasemap(map, basemap.forZoom(5)).
// extra: other setBasemap keys (colours, graticule), which win over the style.
function forZoom(zoom, extra = {}) {
  return { ...style, lines: landRings(resolutionFor(Number(zoom))), ...extra };
}

module.exports = { landRings, landRingsIn, resolutionFor, forZoom, style };
