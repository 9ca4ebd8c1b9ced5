'use strict';
// The gallery page and the live map in headless Chromium (Debian's package, driven by
// playwright-core). Screenshots go to build/browser-shots/.
//
// VZ_GALLERY_DIR: a rendered gallery to check (the test command passes the one the GL-error
// test rendered); without it the gallery is rendered into a scratch folder first.
// CHROMIUM: the browser to run; otherwise chromium, chromium-browser or google-chrome on PATH.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const root = path.resolve(__dirname, '..', '..');
const shots = path.join(root, 'build', 'browser-shots');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const p = path.join(dir, name);
      if (dir && fs.existsSync(p)) return p;
    }
  }
  return null;
}

// Width and height from a PNG's IHDR or a GIF's logical screen.
function imageSize(file) {
  const b = fs.readFileSync(file);
  if (b.readUInt32BE(0) === 0x89504e47) return { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
  if (b.toString('latin1', 0, 3) === 'GIF') return { width: b.readUInt16LE(6), height: b.readUInt16LE(8) };
  throw new Error(`${file}: neither PNG nor GIF`);
}

let browser, server, page, base, galleryDir, scratch;

test.before(async () => {
  const executablePath = findChromium();
  assert.ok(executablePath, 'Chromium is installed (apt-get install chromium) or named by CHROMIUM');
  galleryDir = process.env.VZ_GALLERY_DIR && fs.existsSync(path.join(process.env.VZ_GALLERY_DIR, 'index.html'))
    ? path.resolve(process.env.VZ_GALLERY_DIR) : null;
  if (!galleryDir) {
    galleryDir = scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vz-browser-gallery-'));
    execFileSync(process.execPath, [path.join(root, 'scripts', 'gallery.js')], {
      env: { ...process.env, VZ_NO_BUILD: '1', VZ_GALLERY_OUT: galleryDir }, stdio: ['ignore', 'ignore', 'inherit'],
    });
  }
  fs.mkdirSync(shots, { recursive: true });
  server = await require('../../scripts/live/server').start({ port: 0, galleryDir });
  base = `http://127.0.0.1:${server.port}`;
  const { chromium } = require('playwright-core');
  // The sandbox needs user namespaces that a root process cannot use.
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({ executablePath, headless: true, args: asRoot ? ['--no-sandbox'] : [] });
  page = await browser.newPage({ viewport: { width: 1100, height: 700 } });
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('the gallery page shows every picture and animation at its own size', { timeout: 120000 }, async () => {
  const files = fs.readdirSync(galleryDir).filter((f) => /\.(png|gif)$/.test(f));
  await page.goto(`${base}/gallery/index.html`, { waitUntil: 'load' });
  const images = await page.$$eval('img', (els) => els.map((e) => ({
    src: e.getAttribute('src'), complete: e.complete, width: e.naturalWidth, height: e.naturalHeight,
  })));
  assert.ok(images.length >= 10, `pictures on the page: ${images.length}`);
  const shown = new Set(images.map((i) => i.src));
  for (const f of files) assert.ok(shown.has(f), `${f} is on the page`);
  for (const img of images) {
    const want = imageSize(path.join(galleryDir, img.src));
    assert.ok(img.complete && img.width > 0, `${img.src} loaded`);
    assert.deepEqual({ width: img.width, height: img.height }, want, `${img.src} at its size`);
  }
  await page.screenshot({ path: path.join(shots, 'gallery.png') });
});

// Frame snapshots and comparisons run inside the page: the frames never cross the wire.
const snap = (name) => page.evaluate((n) => {
  const c = document.getElementById('map');
  (window.snaps = window.snaps || {})[n] = c.getContext('2d').getImageData(0, 0, c.width, c.height);
}, name);

// Pixels where frames a and b differ by more than tol in some channel: count, centroid, box.
const diff = (a, b, tol = 24) => page.evaluate(([a, b, tol]) => {
  const A = window.snaps[a], B = window.snaps[b];
  let n = 0, sx = 0, sy = 0, minX = Infinity, minY = Infinity, maxX = -1, maxY = -1;
  for (let y = 0; y < A.height; y++) for (let x = 0; x < A.width; x++) {
    const i = (y * A.width + x) * 4;
    if (Math.abs(A.data[i] - B.data[i]) > tol || Math.abs(A.data[i + 1] - B.data[i + 1]) > tol
        || Math.abs(A.data[i + 2] - B.data[i + 2]) > tol) {
      n++; sx += x; sy += y;
      if (x < minX) minX = x; if (x > maxX) maxX = x; if (y < minY) minY = y; if (y > maxY) maxY = y;
    }
  }
  return { n, cx: sx / n, cy: sy / n, minX, minY, maxX, maxY, total: A.width * A.height };
}, [a, b, tol]);

// Mean channel difference between frame b and frame a moved by (dx, dy), over their overlap.
const shiftedDiff = (a, b, dx, dy) => page.evaluate(([a, b, dx, dy]) => {
  const A = window.snaps[a], B = window.snaps[b];
  let sum = 0, n = 0;
  for (let y = Math.max(0, dy); y < Math.min(A.height, A.height + dy); y += 2) {
    for (let x = Math.max(0, dx); x < Math.min(A.width, A.width + dx); x += 2) {
      const i = (y * A.width + x) * 4, j = ((y - dy) * A.width + (x - dx)) * 4;
      for (let k = 0; k < 3; k++) sum += Math.abs(B.data[i + k] - A.data[j + k]);
      n += 3;
    }
  }
  return sum / n;
}, [a, b, dx, dy]);

const idle = () => page.evaluate(() => window.live.idle());
const camera = () => page.evaluate(() => window.live.camera);
async function setToggle(type, on) {
  const box = page.locator(`#toggle-${type}`);
  if ((await box.isChecked()) !== on) await box.click();
  await idle();
}

test('the live map: toggles, drag and zoom redraw through the library', { timeout: 300000 }, async (t) => {
  await page.goto(`${base}/`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.live && window.live.ready && window.live.frames > 0, null, { timeout: 60000 });
  await idle();
  const types = await page.evaluate(() => window.live.types);
  assert.ok(types.includes('heat') && types.includes('ground'), `types on the panel: ${types}`);
  // Every overlay off: the drag and zoom checks compare still frames of one overlay at a time.
  for (const type of types) await setToggle(type, false);
  await page.waitForFunction(() => !window.live.animating() && !window.live.inFlight, null, { timeout: 30000 });
  const box = await page.locator('#map').boundingBox();
  const mid = { x: box.x + box.width / 2, y: box.y + box.height / 2 };

  await t.test('toggling an overlay adds and removes its pixels', async () => {
    for (const type of types) {
      await setToggle(type, false);
      await snap(`${type}-off`);
      await setToggle(type, true);
      // An animated overlay (a travelling highlight, a trail's clock) is given time to show.
      if (await page.evaluate(() => window.live.animating())) await page.evaluate(() => window.live.frameCount(40));
      await snap(`${type}-on`);
      await page.screenshot({ path: path.join(shots, `live-${type}.png`) });
      await setToggle(type, false);
      await snap(`${type}-off-again`);
      const added = await diff(`${type}-off`, `${type}-on`);
      assert.ok(added.n > 0.002 * added.total, `${type}: pixels added by the overlay: ${added.n}`);
      const left = await diff(`${type}-off`, `${type}-off-again`, 2);
      assert.equal(left.n, 0, `${type}: pixels left after switching it off`);
    }
  });

  await t.test('a drag moves the map, and the overlay moves with the land', async () => {
    await setToggle('ground', true);
    await snap('before-on');
    await setToggle('ground', false);
    await snap('before-off');
    const dx = 120, dy = 70;
    await page.mouse.move(mid.x, mid.y);
    await page.mouse.down();
    await page.mouse.move(mid.x + dx, mid.y + dy, { steps: 6 });
    await page.mouse.up();
    await idle();
    await snap('after-off');
    await setToggle('ground', true);
    await snap('after-on');
    await page.screenshot({ path: path.join(shots, 'live-dragged.png') });
    const changed = await diff('before-off', 'after-off');
    assert.ok(changed.n > 0.05 * changed.total, `the frame changed: ${changed.n} pixels`);
    // The basemap moved by the drag: the moved old frame matches the new one far better.
    const still = await shiftedDiff('before-off', 'after-off', 0, 0);
    const moved = await shiftedDiff('before-off', 'after-off', dx, dy);
    assert.ok(moved < 0.25 * still && moved < 3, `land moved with the drag: ${moved.toFixed(2)} vs ${still.toFixed(2)}`);
    const m0 = await diff('before-off', 'before-on'), m1 = await diff('after-off', 'after-on');
    assert.ok(Math.abs(m1.cx - m0.cx - dx) < 2 && Math.abs(m1.cy - m0.cy - dy) < 2,
      `the overlay moved by the drag: (${(m1.cx - m0.cx).toFixed(1)}, ${(m1.cy - m0.cy).toFixed(1)})`);
  });

  await t.test('a scroll zooms about the pointer and changes the scale', async () => {
    const before = await camera();
    await snap('zoom-before-on');
    await setToggle('ground', false);
    await snap('zoom-before-off');
    const m0 = await diff('zoom-before-off', 'zoom-before-on');
    // Zoom about the overlay's centre so that it stays in view.
    const at = { x: box.x + m0.cx, y: box.y + m0.cy };
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel(0, -400);
    await idle();
    const after = await camera();
    assert.ok(Math.abs(after.zoom - before.zoom - 1) < 1e-6, `zoom ${before.zoom} → ${after.zoom}`);
    assert.ok(Math.abs(after.unitsPerPixel * 2 - before.unitsPerPixel) < 1e-6 * before.unitsPerPixel);
    await snap('zoom-after-off');
    await setToggle('ground', true);
    await snap('zoom-after-on');
    await page.screenshot({ path: path.join(shots, 'live-zoomed.png') });
    const m1 = await diff('zoom-after-off', 'zoom-after-on');
    const w0 = m0.maxX - m0.minX, w1 = m1.maxX - m1.minX;
    assert.ok(Math.abs(w1 / w0 - 2) < 0.05, `the overlay's width doubles: ${w0} → ${w1} px`);
    assert.ok(Math.abs(m1.cx - m0.cx) < 3 && Math.abs(m1.cy - m0.cy) < 3, 'the point under the pointer stays');
  });

  await t.test('tilt and rotation from the panel reach the camera, and frames show their time', async () => {
    await page.click('#rotate-right');
    await page.click('#tilt-up');
    await page.click('#tilt-up');
    await idle();
    const c = await camera();
    assert.ok(Math.abs(c.rotate - 15) < 1e-6 && Math.abs(c.tilt - 20) < 1e-6, `rotate ${c.rotate}, tilt ${c.tilt}`);
    await page.screenshot({ path: path.join(shots, 'live-tilted.png') });
    const hud = await page.textContent('#frame-ms');
    assert.match(hud, /^\d+\.\d$/);
    assert.equal(await page.evaluate(() => window.live.glErrors), 0);
  });

  await t.test('hovering shows the picked object in a tooltip, a tap marks it', async () => {
    const FIELDS = {
      heat: ['intensity'], arcline: ['index', 'position'], scatter: ['index', 'intensity', 'lat', 'lng'],
      trail: ['index', 'time'], aggregation: ['column', 'row', 'count', 'weight', 'colorClass'], ground: ['pixelX', 'pixelY'],
    };
    for (const type of types) await setToggle(type, false);
    for (const type of types) {
      await setToggle(type, true);
      if (await page.evaluate(() => window.live.animating())) await page.evaluate(() => window.live.frameCount(20));
      // A pixel of the overlay, found by asking the server, whose neighbours answer the same object
      // (an animation moves on meanwhile; the middle of a shape stays put).
      const at = await page.evaluate(async (want) => {
        const c = document.getElementById('map');
        const points = [];
        for (let y = 12; y < c.height - 12; y += 6) for (let x = 12; x < c.width - 12; x += 6) points.push([x, y]);
        const answers = await (await fetch('/api/pick', { method: 'POST', body: JSON.stringify({ points }) })).json();
        const key = (h) => (h ? `${h.id}/${h.index}/${h.column}/${h.row}` : '');
        const cols = Math.floor((c.width - 24 - 1) / 6) + 1;
        // Cells: the hit whose four neighbours on the grid answer the same cell; marks and lines
        // (a few pixels across): any hit; all furthest from the screen's edges; heat: the most intense.
        let best = null;
        answers.forEach((h, i) => {
          if (!h || h.overlay !== want) return;
          if (want === 'aggregation' && ![i - 1, i + 1, i - cols, i + cols].every((j) => answers[j] && key(answers[j]) === key(h))) return;
          const [x, y] = points[i];
          const score = want === 'heat' ? h.intensity : Math.min(x, y, c.width - x, c.height - y);
          if (!best || score > best.score) best = { x, y, hit: h, score };
        });
        return best;
      }, type);
      assert.ok(at, `${type}: no pixel of the overlay answers a pick`);
      await page.mouse.move(box.x + at.x - 6, box.y + at.y);
      await page.mouse.move(box.x + at.x, box.y + at.y);
      await page.waitForFunction((w) => {
        const tip = document.getElementById('tip');
        return tip.style.display === 'block' && window.live.hover && window.live.hover.overlay === w;
      }, type, { timeout: 10000 });
      const text = await page.textContent('#tip');
      assert.match(text, new RegExp(`overlay ${type} #${at.hit.id}`), text);
      assert.match(text, new RegExp(`type ${at.hit.type}`), text);
      for (const f of FIELDS[type]) assert.match(text, new RegExp(`${f} -?[0-9]`), `${type}: ${f} in ${text}`);
      await page.screenshot({ path: path.join(shots, `live-tooltip-${type}.png`) });
      if (type === 'aggregation' || type === 'arcline') {
        await snap(`${type}-untapped`);
        await page.mouse.click(box.x + at.x, box.y + at.y);
        await page.evaluate(() => window.live.nextFrame());
        await idle();
        await snap(`${type}-tapped`);
        const marked = await page.evaluate(() => window.live.status.highlight);
        assert.ok(marked && marked.id === at.hit.id, `${type}: tapped ${JSON.stringify(marked)}`);
        const d = await diff(`${type}-untapped`, `${type}-tapped`);
        assert.ok(d.n > 100 && Math.hypot(d.cx - at.x, d.cy - at.y) < 200, `${type}: the mark shows near the tap: ${JSON.stringify(d)}`);
        await page.screenshot({ path: path.join(shots, `live-tapped-${type}.png`) });
        // A tap on nothing clears the mark.
        await page.mouse.move(box.x + 2, box.y + 2);
      }
      await setToggle(type, false);
    }
    assert.equal(await page.evaluate(() => window.live.glErrors), 0);
  });
});
