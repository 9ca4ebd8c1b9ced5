'use strict';
// Arc lines through script: identifiers, option parsing and its logs, the load listener,
// pixels, the travelling highlight, and inputs that must not hurt.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');
const { baseOptions } = require('./support/overlay_kinds');

const { engine, vis } = loadNative();
const { closeMap, screenOf, withDebugLogs } = require('./support/map_helpers')(engine, vis);

// Red at the start, blue at the end, a green highlight.
function options(notes, extra = {}) {
  return {
    notes, ...baseOptions('arcline'), colors: ['#ffff0000', '#ff0000ff'], colorPoints: [0, 1], colorMapSize: 200,
    mWidth: 60, mAnimateColor: '#ff00ff00', ...extra,
  };
}

function newMap(opts = {}) {
  const map = engine.createMap({ width: 256, height: 256, lat: 0, lng: 0, zoom: 3, ...opts });
  engine.setBasemap(map, { background: '#dfe6ee', lineColor: '#8899aa', lines: [] });
  vis.init(map);
  return map;
}

function pixel(map, x, y) {
  const { width, data } = engine.readPixels(map);
  const o = (Math.round(y) * width + Math.round(x)) * 4;
  return [data[o], data[o + 1], data[o + 2]];
}

function countWhere(map, test) {
  const { data } = engine.readPixels(map);
  let n = 0, sx = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (test([data[i], data[i + 1], data[i + 2]])) { n++; sx += (i / 4) % 256; }
  }
  return { n, meanX: n ? sx / n : -1 };
}

const isRed = ([r, g, b]) => r > 180 && g < 90 && b < 90;
const isBlue = ([r, g, b]) => b > 180 && r < 90 && g < 90;
const isGreen = ([r, g, b]) => g > 150 && r < 120 && b < 120;

test('identifiers, update and remove follow the shared overlay numbering', () => {
  const map = newMap();
  try {
    const a = vis.addArcLineOverlay(map, options([{ startLat: 0, startLng: -10, endLat: 0, endLng: 10, arc: 30 }]), {});
    const b = vis.addArcLineOverlay(map, options([]), {});
    assert.equal(b, a + 1);
    assert.equal(vis.updateArcLineOverlay(map, a, options([])), a);
    assert.equal(vis.updateArcLineOverlay(map, 999, options([])), -1);
    assert.equal(vis.removeArcLineOverlay(map, a), undefined);
    assert.equal(vis.updateArcLineOverlay(map, a, options([])), -1);
  } finally {
    closeMap(map);
  }
  const gone = engine.createMap({ width: 64, height: 64 });
  try {
    assert.equal(vis.addArcLineOverlay(gone, options([]), {}), undefined, 'before init');
    assert.equal(vis.updateArcLineOverlay(gone, 100001, options([])), undefined);
    assert.equal(vis.removeArcLineOverlay(gone, 100001), undefined);
  } finally {
    engine.destroyMap(gone);
  }
});

test('the arcs are drawn from the first colour to the last, and the listener hears of it once', () => {
  const map = newMap();
  try {
    const heard = [];
    const id = vis.addArcLineOverlay(map, options([{ startLat: 0, startLng: -12, endLat: 0, endLng: 12, arc: 30 }]), {
      onVisOverlayLoaded: (overlayId, loaded) => heard.push([overlayId, loaded]),
    });
    engine.renderFrame(map);
    engine.renderFrame(map);
    assert.deepEqual(heard, [[id, true]]);
    const s = screenOf(map, 0, -12), e = screenOf(map, 0, 12), mid = screenOf(map, 0, 0);
    assert.ok(isRed(pixel(map, s.x + 2, s.y - 1)), 'red at the start');
    assert.ok(isBlue(pixel(map, e.x - 3, e.y - 1)), 'blue at the end');
    // West to east bulges north: nothing of it south of the chord's middle.
    let northern = 0;
    for (let y = 0; y < 256; y++) {
      const p = pixel(map, mid.x, y);
      if (p[0] > 60 && p[2] > 60 && p[1] < 60) {
        northern++;
        assert.ok(y < mid.y - 5, `row ${y} lies north of the chord`);
      }
    }
    assert.ok(northern > 3);
  } finally {
    closeMap(map);
  }
});

test('the highlight runs along every arc, wraps, and keeps frames coming', () => {
  const map = newMap();
  try {
    vis.addArcLineOverlay(map, options([{ startLat: 0, startLng: -14, endLat: 0, endLng: 14, arc: 60 }], {
      colors: ['#ffff0000', '#ffff0000'], mAnimate: true, mAnimateDuration: 500, mHighlightDuration: 100,
    }), {});
    const xs = [];
    for (let f = 0; f < 29 + 3; f++) {
      const r = engine.renderFrame(map);
      assert.equal(r.needsDisplay, true, `frame ${f} asks for the next`);
      xs.push(countWhere(map, isGreen).meanX);
    }
    assert.ok(xs[0] < 0, 'no highlight in frame 0');
    assert.ok(xs[27] > xs[5] + 60, 'it moved east');
    assert.deepEqual(xs.slice(29), xs.slice(0, 3), 'after 29 frames it starts over');
  } finally {
    closeMap(map);
  }
});

test('options are parsed as given: width as a float, clamped coordinates, logs', () => {
  const map = newMap();
  try {
    const logs = withDebugLogs(() => {
      vis.addArcLineOverlay(map, options([{ startLat: 90, startLng: 200, endLat: 10, endLng: 20, arc: 45 }], {
        level: 3, mWidth: 2.5, nodeIndexes: [1, 0], colorMapSize: 1, opacity: 1, visible: true,
      }), {});
    });
    const texts = logs.filter((l) => l.tag === 'MapBridgeArcLine').map((l) => l.text);
    assert.ok(texts.includes('FillArcLineParam start'));
    assert.ok(texts.includes('FillArcLineParam notes length: 1'));
    assert.ok(texts.includes('FillArcLineParam nodeIndex length: 2'));
    // Latitude 90 is drawn at 85.05 (world y near 0), longitude 200 at 180 (x = 2^28).
    const cell = texts.find((t) => t.startsWith('FillArcLineParam ArcLineCell idx: 0'));
    assert.match(cell, /startCoordinate\{268435456\.0+, 9755\.\d+\}/);
    assert.match(cell, /index: 0, indexLen: 1$/);
    const last = logs.find((l) => l.tag === 'MapBridgeArcLing');
    assert.match(last.text, /^FillArcLineParam mwidth 2\.500000, opacity: 1\.000000, visibility 1/);
    assert.ok(logs.some((l) => l.tag === 'ArcLineController' && l.text.startsWith('addArcLine end arcLineLayer: ')));
  } finally {
    closeMap(map);
  }
});

test('inputs that must not hurt: huge durations, NaN angles, huge group sums, bad types', () => {
  const map = newMap();
  try {
    const notes = [
      { startLat: 0, startLng: -12, endLat: 0, endLng: 12, arc: NaN },
      { startLat: 0, startLng: -12, endLat: 0, endLng: 12, arc: 30 },
      { startLat: 5, startLng: 5, endLat: 5, endLng: 5, arc: 30 },
      'not a note', null,
    ];
    const cases = [
      { mAnimate: true, mHighlightDuration: 2147483647 },
      { mAnimate: true, mHighlightDuration: 1e7 },
      { mAnimate: true, mAnimateDuration: 0 },
      { mAnimate: true, mAnimateDuration: -5 },
      { mAnimate: true, mAnimateDuration: 1e12, mHighlightDuration: -1e12 },
      { nodeIndexes: [2147483647, 1, -2147483648] },
      { colors: [], colorPoints: [] },
      { colors: ['#ffff0000', 'nonsense', 12], colorPoints: [0] },
      { mWidth: NaN, opacity: Infinity },
    ];
    for (const extra of cases) {
      const logs = withDebugLogs(() => {
        const id = vis.addArcLineOverlay(map, options(notes, extra), {});
        assert.ok(id > 0, JSON.stringify(extra));
        for (let f = 0; f < 3; f++) engine.renderFrame(map);
        vis.removeArcLineOverlay(map, id);
      });
      assert.ok(logs.some((l) => l.tag === 'ArcLineManager' && /angle nan is not a finite number/.test(l.text)));
    }
  } finally {
    closeMap(map);
  }
});

test('a map gone from the engine refuses arcs with a log line', () => {
  const map = newMap();
  try {
    engine.loseMap(map);
    const logs = withDebugLogs(() => {
      assert.equal(vis.addArcLineOverlay(map, options([]), {}), undefined);
      assert.equal(vis.updateArcLineOverlay(map, 100001, options([])), undefined);
    });
    assert.ok(logs.some((l) => l.tag === 'MapBridgeArcLine' && l.text === 'AddArcLine mapContext is null'));
    assert.ok(logs.some((l) => l.tag === 'MapBridgeArcLine' && l.text === 'UpdateArcLine mapContext is null'));
  } finally {
    vis.destroy(map);
    engine.destroyMap(map);
  }
});

test('typed-array arcs: startLat, startLng, endLat, endLng, arc in a row give the very arcs the objects give', () => {
  const arcs = [
    { startLat: 0, startLng: -10, endLat: 5, endLng: 10, arc: 30 },
    { startLat: -3, startLng: 2, endLat: 8, endLng: -6, arc: 0 },
    { startLat: 1.5, startLng: 7.25, endLat: -2, endLng: 3, arc: -45 },
  ];
  const draw = (notes) => {
    const map = newMap();
    vis.init(map);
    const logs = withDebugLogs(() => assert.ok(vis.addArcLineOverlay(map, options(notes), {}) > 0));
    engine.renderFrame(map);
    const pixels = engine.readPixels(map).data;
    closeMap(map);
    return { cells: logs.filter((l) => l.text.startsWith('FillArcLineParam ArcLineCell')).map((l) => l.text), pixels };
  };
  const byObjects = draw(arcs);
  assert.equal(byObjects.cells.length, arcs.length);
  const flat = arcs.flatMap((a) => [a.startLat, a.startLng, a.endLat, a.endLng, a.arc]);
  for (const typed of [new Float64Array(flat), new Float32Array(flat)]) {
    const got = draw(typed);
    assert.deepEqual(got.cells, byObjects.cells, typed.constructor.name);
    assert.ok(got.pixels.every((v, i) => v === byObjects.pixels[i]), typed.constructor.name);
  }
});

test('arcs past the point bound: one info line, coarser ribbons, and near the view the pixels and picks of the arc alone', () => {
  // 50,000 arcs of about 172 points each pass the bound of 2^21 points many times; they lie far from the view.
  const CROWD = 50000;
  const crowd = Array.from({ length: CROWD }, (_, i) => ({ startLat: -60 + (i % 250) * 0.016, startLng: 160 + Math.floor(i / 250) * 0.02,
    endLat: -56, endLng: 164, arc: 170 }));
  const long = { startLat: 10, startLng: -100, endLat: 20, endLng: -80, arc: 170 };
  const render = (notes, views, then = () => {}) => {
    const map = newMap({ lat: 15, lng: -90 });
    engine.takeLogs();
    const id = vis.addArcLineOverlay(map, options(notes, { mWidth: 3, maxZoom: 22 }), {});
    const out = { pictures: [], picks: [] };
    for (const [lat, lng, zoom] of views) {
      engine.setCamera(map, { lat, lng, zoom });
      engine.renderFrame(map);
      const { data } = engine.readPixels(map);
      out.pictures.push(Buffer.from(data));
      // Each pick walks every arc: a few, amid the first run of arc pixels of every 16th row.
      const hits = [];
      const onArc = (x, y) => { const o = (y * 256 + x) * 4; const p = [data[o], data[o + 1], data[o + 2]]; return isRed(p) || isBlue(p); };
      for (let y = 0; y < 256; y += 16) {
        let x = 0;
        while (x < 256 && !onArc(x, y)) x++;
        let end = x;
        while (end < 256 && onArc(end, y)) end++;
        if (x < 256) hits.push(vis.pickOverlay(map, (x + end) / 2, y + 0.5));
      }
      out.picks.push(hits);
    }
    out.logs = engine.takeLogs().filter((l) => l.tag === 'ArcLineManager' && /pass the bound/.test(l.text));
    then(map, id);
    closeMap(map);
    return out;
  };
  const views = [[15, -90, 3], [12, -98, 5], [10.2, -99.8, 9]];
  const alone = render([long], views);
  let crowdDrawn = 0, updated = null, glErrors = null;
  const crowded = render([...crowd, long], views, (map, id) => {
    // The crowd seen whole: drawn, from the coarser ribbons.
    engine.setCamera(map, { lat: -58, lng: 162, zoom: 4 });
    engine.renderFrame(map);
    crowdDrawn = countWhere(map, (p) => isRed(p) || isBlue(p)).n;
    // An update drops the finer ribbons: the long arc alone again, drawn as alone, with no GL error.
    engine.setCamera(map, { lat: views[2][0], lng: views[2][1], zoom: views[2][2] });
    engine.renderFrame(map);
    engine.takeGLErrors();
    assert.equal(vis.updateArcLineOverlay(map, id, options([long], { mWidth: 3, maxZoom: 22 })), id);
    engine.renderFrame(map);
    updated = Buffer.from(engine.readPixels(map).data);
    glErrors = engine.takeGLErrors();
  });
  assert.equal(alone.logs.length, 0);
  assert.equal(crowded.logs.length, 1);
  assert.match(crowded.logs[0].text, /^arcs sampled within \d+ world units of their circles, not 0\.25: \d+ points at the deepest zoom pass the bound of 2097152/);
  views.forEach((v, k) => {
    const drawn = alone.pictures[k].some((b, i) => i % 4 === 0 && b !== alone.pictures[k][0]);
    assert.ok(drawn, `the long arc shows at zoom ${v[2]}`);
    assert.ok(alone.pictures[k].equals(crowded.pictures[k]), `zoom ${v[2]}: the long arc draws as it does alone`);
    const hit = alone.picks[k].filter(Boolean).length;
    assert.ok(hit > 0, `zoom ${v[2]}: some picks land on the long arc`);
    alone.picks[k].forEach((a, i) => {
      const c = crowded.picks[k][i];
      assert.equal(Boolean(c), Boolean(a), `zoom ${v[2]}, pick ${i}`);
      if (a) assert.equal(c.index, a.index + CROWD, `zoom ${v[2]}, pick ${i}`);
    });
  });
  assert.ok(crowdDrawn > 1000);
  assert.ok(updated.equals(alone.pictures[2]), 'after the update');
  assert.deepEqual(glErrors, []);
});

test('arcs a screen point at the deepest zoom cannot tell apart are thinned, with one info line an add', () => {
  const tiny = (lng) => ({ startLat: 0, startLng: lng, endLat: 0, endLng: lng + 0.0001, arc: 170 });
  for (const [what, notes, lines] of [
    ['ordinary arcs', [{ startLat: 0, startLng: -12, endLat: 0, endLng: 12, arc: 30 }], 0],
    ['three arcs of 10 m', [tiny(0), tiny(1), tiny(2)], 1],
  ]) {
    const map = newMap();
    engine.takeLogs();
    vis.addArcLineOverlay(map, options(notes, { maxZoom: 22 }), {});
    engine.renderFrame(map);
    const found = engine.takeLogs().filter((l) => l.tag === 'ArcLineManager' && /drawn with fewer points/.test(l.text));
    assert.equal(found.length, lines, what);
    if (lines) assert.match(found[0].text, /^3 of 3 arcs .*\(0\.25 world units\)/, what);
    closeMap(map);
  }
});
