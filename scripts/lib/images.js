'use strict';
// Picture helpers: GIF animations from RGBA frames.
const fs = require('fs');
const { GIFEncoder, quantize, applyPalette } = require('gifenc');

function writeGIF(file, width, height, frames, delayMs = 60) {
  const gif = GIFEncoder();
  for (const rgba of frames) {
    const palette = quantize(rgba, 256);
    const index = applyPalette(rgba, palette);
    gif.writeFrame(index, width, height, { palette, delay: delayMs });
  }
  gif.finish();
  fs.writeFileSync(file, gif.bytes());
}

module.exports = { writeGIF };
