'use strict';
// What the per-type script tests share: closing a map, where a place falls in world units and
// on screen, the log lines of a call made at debug level, and colours compared within a level.

const K = 2 ** 28 / (2 * Math.PI);

function world(lat, lng) {
  const lam = lng * Math.PI / 180, s = Math.sin(lat * Math.PI / 180);
  return { x: (lam + Math.PI) * K, y: (Math.PI - 0.5 * Math.log((1 + s) / (1 - s))) * K };
}

const near = (p, q, tol = 3) => p.every((v, i) => Math.abs(v - q[i]) <= tol);
const hasLog = (logs, tag, text) => logs.some((l) => l.tag === tag && l.text === text);

module.exports = (engine, vis) => ({
  world,
  near,
  hasLog,
  closeMap(map) {
    vis.destroy(map);
    engine.destroyMap(map);
  },
  screenOf(map, lat, lng) {
    const w = world(lat, lng);
    return engine.worldToScreen(map, w.x, w.y);
  },
  withDebugLogs(fn) {
    engine.setLogLevel('debug');
    engine.takeLogs();
    try {
      fn();
      return engine.takeLogs();
    } finally {
      engine.setLogLevel('info');
    }
  },
});
