// The page on a thousand small granules at once, measured: the time until
// every row is done, and the memory of the page (its JavaScript heap) and
// of the whole browser (the resident memory of all its processes, sampled
// every 200 ms), at the peak. Not a test: it prints what it measured.
//
// usage: node bench/page-thousand.cjs SITE_DIR GRANULE WORK_DIR [COUNT]
// playwright-core must be on NODE_PATH; Chromium on PATH (or CHROMIUM).
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { chromium } = require('playwright-core');

const [site, granule, work, count = '1000'] = process.argv.slice(2);
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const file = path.join(site, decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (!fs.existsSync(file) || fs.statSync(file).isDirectory()) return response.writeHead(404).end();
  response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(response);
});
const browserMemory = () => execFileSync('ps', ['-eo', 'rss=,comm=']).toString().split('\n')
  .filter((line) => /chrom/i.test(line)).reduce((total, line) => total + Number(line.trim().split(/\s+/)[0]), 0);

server.listen(0, '127.0.0.1', async () => {
  const files = [];
  fs.mkdirSync(work, { recursive: true });
  for (let i = 0; i < Number(count); i++) {
    const file = path.join(work, `granule-${String(i).padStart(4, '0')}.hdf`);
    if (!fs.existsSync(file)) fs.symlinkSync(path.resolve(granule), file);
    files.push(file);
  }
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => document.body.dataset.ready, null, { timeout: 60000 });
  const idle = browserMemory();
  let peak = idle;
  const sampler = setInterval(() => { peak = Math.max(peak, browserMemory()); }, 200);
  const started = Date.now();
  await page.locator('#granules').setInputFiles(files);
  await page.waitForFunction(() => document.querySelector('.result') &&
    !document.querySelector('.result[data-status=queued], .result[data-status=running]'), null, { timeout: 1800000, polling: 500 });
  const seconds = (Date.now() - started) / 1000;
  clearInterval(sampler);
  const heap = await page.evaluate(() => performance.memory.usedJSHeapSize);
  console.log(`${files.length} granules: ${seconds.toFixed(1)} s (${(files.length / seconds).toFixed(0)} a second); ` +
    `page heap ${(heap / 1048576).toFixed(1)} MB; browser ${(idle / 1024).toFixed(0)} MB idle, ${(peak / 1024).toFixed(0)} MB at the peak`);
  await browser.close();
  server.close();
});
