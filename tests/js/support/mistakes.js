'use strict';
// A new user's mistakes, each with the lines the call logs at the default level and what it
// returns. `call(vis, map, engine)` makes the mistake on a map made by the test; `returns`
// checks the result. Used by warnings.test.js.

const POINT = { lat: 0, lng: 0, intensity: 1 };
const FORMS = 'use "#AARRGGBB" or "#RRGGBB" (hex, alpha first), or "#ARGB" / "#RGB"';
const isId = (r) => Number.isInteger(r) && r > 0;

// Complete, visible options of each type, so that a row shows only its own mistake.
const heat = (extra = {}) => ({
  notes: [POINT], radius: 20, opacity: 1, visible: true, maxZoom: 22, colors: ['#ff0000ff', '#ffff0000'],
  colorPoints: [0, 1], ...extra,
});
const aggregation = (extra = {}) => ({
  nodes: [POINT], size: 1000, opacity: 1, visibility: true, maxZoom: 22, colors: ['#ffff0000'], colorPoints: [0],
  maxIntensity: 10, ...extra,
});
const arcs = (extra = {}) => ({
  notes: [{ startLat: 0, startLng: -1, endLat: 0, endLng: 1, arc: 30 }], mWidth: 4, opacity: 1, visible: true,
  maxZoom: 22, ...extra,
});
const without = (options, key) => {
  const o = { ...options };
  delete o[key];
  return o;
};

const MISTAKES = [
  {
    mistake: '"visible" on an aggregation (its key is "visibility")',
    call: (vis, map) => vis.addAggregationOverlay(map, without(aggregation({ visible: true }), 'visibility'), {}),
    returns: isId,
    lines: [
      ['MapBridgeAggregation', 'addAggregationOverlay: unknown option "visible", ignored; did you mean "visibility"?'],
      ['MapBridgeAggregation', 'addAggregationOverlay: no "visibility": read as false: the overlay is hidden'],
    ],
  },
  {
    mistake: '"radiusPixels" for a heat map\'s "radius"',
    call: (vis, map) => vis.addHeatOverlay(map, without(heat({ radiusPixels: 20 }), 'radius'), {}),
    returns: isId,
    lines: [
      ['MapBridgeHeat', 'addHeatOverlay: unknown option "radiusPixels", ignored; did you mean "radius"?'],
      ['MapBridgeHeat', 'addHeatOverlay: no "radius": read as 0: nothing is drawn'],
    ],
  },
  {
    mistake: '"data" for "notes"',
    call: (vis, map) => vis.addHeatOverlay(map, without(heat({ data: [POINT] }), 'notes'), {}),
    returns: isId,
    lines: [['MapBridgeHeat', 'addHeatOverlay: unknown option "data", ignored; did you mean "notes"?']],
  },
  {
    mistake: 'points as [lng, lat] arrays',
    call: (vis, map) => vis.addHeatOverlay(map, heat({ notes: [[2.35, 48.85], [2.36, 48.86]] }), {}),
    returns: isId,
    lines: [['MapBridgeHeat', 'addHeatOverlay: "notes": 2 of 2 points are arrays (such as [lng, lat]), which have no '
      + 'named fields; give each point as an object { lat, lng, intensity }']],
  },
  {
    mistake: 'points without a finite lat / lng',
    call: (vis, map) => vis.addHeatOverlay(map, heat({ notes: [{ lat: NaN, lng: 0 }, { lng: 3 }, POINT] }), {}),
    returns: isId,
    lines: [['MapBridgeHeat', 'addHeatOverlay: "notes": 2 of 3 points have no finite latitude and longitude (a '
      + 'missing one reads as 0)']],
  },
  {
    mistake: "colour 'red'",
    call: (vis, map) => vis.addHeatOverlay(map, heat({ colors: ['red', '#ffff0000'] }), {}),
    returns: isId,
    lines: [['MapBridgeHeat', `addHeatOverlay: "colors"[0] is "red", no colour; ${FORMS}`]],
  },
  {
    mistake: "colour 'rgba(255,0,0,1)'",
    call: (vis, map) => vis.addHeatOverlay(map, heat({ colors: ['#ff0000ff', 'rgba(255,0,0,1)'] }), {}),
    returns: isId,
    lines: [['MapBridgeHeat', `addHeatOverlay: "colors"[1] is "rgba(255,0,0,1)", no colour; ${FORMS}`]],
  },
  {
    mistake: 'colour [255, 0, 0, 255] in "colors"',
    call: (vis, map) => vis.addHeatOverlay(map, heat({ colors: [[255, 0, 0, 255], '#ffff0000'] }), {}),
    returns: isId,
    lines: [['MapBridgeHeat', `addHeatOverlay: "colors"[0] is an array, no colour; ${FORMS}`]],
  },
  {
    mistake: 'colour [255, 0, 0, 255] spread out as "colors"',
    call: (vis, map) => vis.addArcLineOverlay(map, arcs({ colors: [255, 0, 0, 255], colorPoints: [0, 0.3, 0.6, 1] }), {}),
    returns: isId,
    lines: [['MapBridgeArcLine', 'addArcLineOverlay: "colors": 4 of 4 entries are no colour ("colors"[0] is a number); '
      + FORMS]],
  },
  {
    mistake: 'colour [255, 0, 0, 255] as "mAnimateColor"',
    call: (vis, map) => vis.addArcLineOverlay(map, arcs({ mAnimate: true, mAnimateColor: [255, 0, 0, 255] }), {}),
    returns: isId,
    lines: [['MapBridgeArcLine', `addArcLineOverlay: "mAnimateColor" is an array, no colour; ${FORMS}`]],
  },
  {
    mistake: 'addHeatOverlay() with no arguments',
    call: (vis) => vis.addHeatOverlay(),
    returns: (r) => r === undefined,
    lines: [['MapBridgeHeat', 'addHeatOverlay: the map argument is undefined, not a map: give the BigInt '
      + 'engine.createMap returned; returns undefined']],
  },
  {
    mistake: 'an unknown map',
    call: (vis) => vis.addHeatOverlay(987654321n, heat(), {}),
    returns: (r) => r === undefined,
    lines: [['MapBridgeHeat', 'addHeatOverlay: no map 987654321 (never created, or destroyed); returns undefined']],
  },
  {
    mistake: 'a map without init',
    call: (vis, map, engine) => {
      const bare = engine.createMap({ width: 8, height: 8 });
      try {
        return { result: vis.addHeatOverlay(bare, heat(), {}), bare: String(bare) };
      } finally {
        engine.destroyMap(bare);
      }
    },
    returns: (r) => r.result === undefined,
    lines: (r) => [['MapBridgeHeat', `addHeatOverlay: map ${r.bare} has no visualisation context: call init(map) `
      + 'first; returns undefined']],
  },
  {
    mistake: 'updating an overlay that does not exist',
    call: (vis, map) => ({ result: vis.updateHeatOverlay(map, 999, heat()), map: String(map) }),
    returns: (r) => r.result === -1,
    lines: (r) => [['MapBridgeHeat', `updateHeatOverlay: map ${r.map} has no heat overlay 999; returns -1`]],
  },
  {
    mistake: 'removing an overlay of another type',
    call: (vis, map) => {
      const id = vis.addHeatOverlay(map, heat(), {});
      return { result: vis.removeArcLineOverlay(map, id), map: String(map), id };
    },
    returns: (r) => r.result === undefined,
    lines: (r) => [['MapBridgeArcLine', `removeArcLineOverlay: map ${r.map} has no arc-line overlay ${r.id}; nothing removed`]],
  },
  {
    mistake: '"opacity" on a ground overlay (its key is "alpha")',
    call: (vis, map, engine) => vis.addGroundOverlay(map, {
      icon: { type: 2, uri: engine.createPixelMap({ width: 2, height: 2, data: new Uint8Array(16).fill(200) }) },
      bounds: { left: -0.01, top: 0.01, right: 0.01, bottom: -0.01 }, opacity: 0.5,
    }),
    returns: isId,
    lines: [
      ['GroundOverlayParam', 'width:2 height:2 rowSize:8 format:3 '],
      ['VisBridgeGroundOverlay', 'addGroundOverlay: unknown option "opacity", ignored; did you mean "alpha"?'],
    ],
  },
  {
    mistake: 'arc options with only "notes"',
    call: (vis, map) => vis.addArcLineOverlay(map, { notes: arcs().notes }, {}),
    returns: isId,
    lines: [
      // Its deepest zoom is 0, where a world-wide arc needs few points.
      ['ArcLineManager', '1 of 1 arcs drawn with fewer points: within one pixel (1.04858e+06 world units) of their '
        + 'circles at the deepest zoom'],
      ['MapBridgeArcLine', 'addArcLineOverlay: no "mWidth": read as 0: nothing is drawn'],
      ['MapBridgeArcLine', 'addArcLineOverlay: no "opacity": read as 0: the overlay is fully transparent'],
      ['MapBridgeArcLine', 'addArcLineOverlay: no "visible": read as false: the overlay is hidden'],
      ['MapBridgeArcLine', 'addArcLineOverlay: no "maxZoom": read as 0, and "minZoom" as 0: the overlay shows at no '
        + 'zoom level above 0'],
    ],
  },
];

module.exports = { MISTAKES, heat, aggregation, arcs };
