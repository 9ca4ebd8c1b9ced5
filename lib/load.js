'use strict';
// Loads one of the package's native modules from build/ (or VZ_BUILD_DIR), with a hint when
// it was never built.
const fs = require('fs');
const path = require('path');

const dir = process.env.VZ_BUILD_DIR ? path.resolve(process.env.VZ_BUILD_DIR) : path.join(__dirname, '..', 'build');

function loadBuilt(name) {
  const file = path.join(dir, name);
  try {
    return require(file);
  } catch (e) {
    if (e && e.code === 'MODULE_NOT_FOUND' && !fs.existsSync(file)) {
      e.message = `vazeruvizori: ${file} is not built. In your project run "npm install-scripts approve ` +
        'vazeruvizori" (npm 11 skips install steps it was not allowed) and "npm rebuild vazeruvizori" ' +
        '(in a checkout: "npm run build"); building needs CMake, a C++17 compiler and the EGL, GLES and ' +
        'libpng development packages.\n' + e.message;
    }
    throw e;
  }
}

module.exports = { loadBuilt };
