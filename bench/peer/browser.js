'use strict';
// The peer's browser for bench/peer.bench.js: a loopback-only server for the page, deck.gl's
// bundle and the scenes' data, and Debian's Chromium driven by playwright-core on ANGLE over
// EGL, which is Mesa's llvmpipe, the rasteriser the library runs on.
const fs = require('fs');
const http = require('http');
const path = require('path');

const root = path.resolve(__dirname, '..', '..');

function findChromium() {
  if (process.env.CHROMIUM) return fs.existsSync(process.env.CHROMIUM) ? process.env.CHROMIUM : null;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const p = path.join(dir, name);
      if (dir && fs.existsSync(p)) return p;
    }
  }
  return null;
}

const FILES = {
  '/': [path.join(__dirname, 'index.html'), 'text/html'],
  '/page.js': [path.join(__dirname, 'page.js'), 'text/javascript'],
  '/deck.gl/dist.min.js': [path.join(root, 'node_modules', 'deck.gl', 'dist.min.js'), 'text/javascript'],
};

// Data sets by name, served as the bytes of their Float64Array.
function serve() {
  const blobs = new Map();
  const server = http.createServer((req, res) => {
    const url = req.url.split('?')[0];
    const file = FILES[url];
    if (file) {
      res.writeHead(200, { 'content-type': file[1] });
      fs.createReadStream(file[0]).pipe(res);
    } else if (url.startsWith('/data/') && blobs.has(url.slice(6))) {
      const a = blobs.get(url.slice(6));
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': a.byteLength });
      res.end(Buffer.from(a.buffer, a.byteOffset, a.byteLength));
    } else {
      res.writeHead(url === '/favicon.ico' ? 204 : 404);
      res.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    server, blobs, base: `http://127.0.0.1:${server.address().port}`,
  })));
}

const ARGS = [
  '--use-gl=angle', '--use-angle=gl-egl', '--ignore-gpu-blocklist', '--enable-webgl',
  '--disable-background-networking', '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows', '--disable-component-update', '--disable-default-apps',
  '--disable-domain-reliability', '--disable-sync', '--no-first-run', '--no-default-browser-check',
  '--metrics-recording-only', '--mute-audio',
];

// Starts the server and the browser on the page; null with a reason when Chromium is missing.
async function open(width, height) {
  const executablePath = findChromium();
  if (!executablePath) return { missing: 'Chromium not found (apt-get install chromium, or name it by CHROMIUM)' };
  if (!fs.existsSync(FILES['/deck.gl/dist.min.js'][0])) return { missing: 'deck.gl is not installed (npm install)' };
  const { chromium } = require('playwright-core');
  const { server, blobs, base } = await serve();
  // The sandbox needs user namespaces that a root process cannot use.
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await chromium.launch({ executablePath, headless: true, args: [...ARGS, ...(asRoot ? ['--no-sandbox'] : [])] });
  const page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('crash', () => errors.push('the page crashed'));
  await page.goto(`${base}/`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.peer && window.peer.ready && window.deck);
  const gl = await page.evaluate((size) => window.peer.init(size), { width, height });
  const close = async () => { await browser.close(); await new Promise((r) => server.close(r)); };
  return { browser, page, gl, blobs, base, errors, close, executablePath };
}

module.exports = { open, findChromium };
