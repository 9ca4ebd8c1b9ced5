'use strict';
// The include check that the test command runs, on the real tree and on the tree with one
// wrong include put in.
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { checkLayers, sourceFiles, layerOf } = require('../../scripts/check-layers');

const files = sourceFiles(path.join(__dirname, '..', '..', 'src'));

function withLine(file, line) {
  assert.ok(files.some((f) => f.path === file), `${file} exists`);
  return files.map((f) => (f.path === file ? { path: f.path, text: `${line}\n${f.text}` } : f));
}

test('the tree holds the direction', () => {
  assert.deepStrictEqual(checkLayers(files), []);
  // Every folder is in a layer, and the script side is where the Node-API calls are.
  assert.strictEqual(layerOf('module/script/NapiHelpers.h'), 'script');
  assert.strictEqual(layerOf('heatmap/HeatMapLayer.h'), 'type');
  assert.strictEqual(layerOf('groundoverlay/GroundOverlayController.h'), 'controller');
});

test('a wrong include fails the check', () => {
  const cases = [
    ['layer/Layer.h', '#include <napi/native_api.h>', /core file includes the script runtime's <napi\/native_api.h>/],
    ['kit/Color.cpp', '#include <node_api.h>', /script runtime's <node_api.h>/],
    ['groundoverlay/BitmapLayer.cpp', '#include <pixelmap/native_pixel_map.h>', /script runtime's <pixelmap/],
    ['heatmap/HeatMapLayer.cpp', '#include "module/script/NapiHelpers.h"', /core file includes script file/],
    ['kit/Gradient.cpp', '#include "layer/Layer.h"', /kit file includes "layer\/Layer.h" of the layer layer above it/],
    ['layer/Layer.cpp', '#include "module/VisualContext.h"', /of the context layer above it/],
    ['heatmap/HeatMapManager.cpp', '#include "overlay/HeatMapController.h"', /type file includes .* controller layer/],
  ];
  for (const [file, line, message] of cases) {
    const faults = checkLayers(withLine(file, line));
    assert.strictEqual(faults.length, 1, `${file} with ${line}: ${faults.join('; ')}`);
    assert.match(faults[0], message);
    assert.match(faults[0], new RegExp(`^${file.replace('.', '\\.')}:1: `));
  }
  // A script file may include anything.
  assert.deepStrictEqual(checkLayers(withLine('overlay/script/MapBridgeHeat.cpp', '#include "module/VisualContext.h"')), []);
});

test('a file outside every layer is named', () => {
  const faults = checkLayers([...files, { path: 'newtype/NewLayer.h', text: '' }]);
  assert.deepStrictEqual(faults, ['newtype/NewLayer.h: in no layer (add its folder to scripts/check-layers.js)']);
});
