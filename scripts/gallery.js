'use strict';
// The main job: renders every overlay type on real data into gallery/ with an index page.
// Each file in scripts/gallery/ is one section: module.exports = { title, order, render(ctx) },
// where render returns [{ file, caption }] of pictures it wrote into ctx.outDir.
const fs = require('fs');
const path = require('path');
const { build, root, MODULES } = require('./build');

async function main() {
  if (process.env.VZ_NO_BUILD !== '1') build({ targets: MODULES });
  const { loadNative } = require('./lib/native');
  const maps = require('./lib/maps');
  const geo = require('./lib/geo');
  const images = require('./lib/images');
  // VZ_GALLERY_OUT renders elsewhere (the GL-error test renders every scene into a scratch folder).
  const outDir = process.env.VZ_GALLERY_OUT ? path.resolve(process.env.VZ_GALLERY_OUT) : path.join(root, 'gallery');
  fs.mkdirSync(outDir, { recursive: true });
  const native = loadNative();
  const { engine, vis } = native;
  // Every frame of every scene is checked for GL errors; one makes the run fail.
  const glErrors = [];
  engine.takeGLErrors();
  const ctx = { engine, vis, outDir, maps, geo, images, path };

  const only = process.argv.slice(2);
  const sectionDir = path.join(__dirname, 'gallery');
  const sections = fs.readdirSync(sectionDir).filter((f) => f.endsWith('.js')).sort()
    .map((f) => ({ file: f, ...require(path.join(sectionDir, f)) }))
    .filter((s) => only.length === 0 || only.some((o) => s.file.includes(o)));

  const html = [];
  for (const s of sections) {
    const t0 = Date.now();
    process.stdout.write(`gallery: ${s.title} ... `);
    const pictures = await s.render(ctx);
    for (const e of engine.takeGLErrors()) glErrors.push({ section: s.title, ...e });
    console.log(`${pictures.length} picture(s), ${((Date.now() - t0) / 1000).toFixed(1)} s`);
    html.push(`<section><h2>${s.title}</h2>${s.description ? `<p>${s.description}</p>` : ''}<div class="row">`);
    for (const p of pictures) {
      html.push(`<figure><img src="${p.file}" alt="${p.caption}"><figcaption>${p.caption}</figcaption></figure>`);
    }
    html.push('</div></section>');
  }
  const page = `<!doctype html><html><head><meta charset="utf-8"><title>vazeruvizori gallery</title>
<style>body{font-family:sans-serif;margin:24px;background:#fafafa;color:#222}
.row{display:flex;flex-wrap:wrap;gap:16px}figure{margin:0;max-width:820px}
img{max-width:100%;border:1px solid #ccc}figcaption{font-size:14px;color:#555;margin-top:4px}</style></head>
<body><h1>vazeruvizori gallery</h1>
<p>Every picture is drawn by the library with OpenGL ES 3 (Mesa, headless) over the engine stand-in's basemap
(Natural Earth land from the world-atlas package).</p>
${html.join('\n')}</body></html>`;
  // Keep sections that were not re-rendered when only some ran.
  fs.writeFileSync(path.join(outDir, only.length ? 'index-partial.html' : 'index.html'), page);
  console.log(`gallery: wrote ${path.join(outDir, only.length ? 'index-partial.html' : 'index.html')}`);
  if (glErrors.length) {
    for (const e of glErrors.slice(0, 20)) {
      console.error(`gallery: GL error 0x${e.error.toString(16)} in "${e.section}", phase ${e.phase}`);
    }
    console.error(`gallery: ${glErrors.length} GL error(s)`);
    process.exit(1);
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
