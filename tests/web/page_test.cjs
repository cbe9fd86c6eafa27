// The web page in headless Chromium, served from 127.0.0.1: the real
// granules picked at once each give their console lines and a download of
// exactly their expected text; a text file and a file with HDF5's signature
// give status 1, the tool's message and no download; a granule padded to 3 GB
// gives its text, read lazily; every request the page makes is to its own
// origin. Each granule's JSON is shown and downloads as NAME.json, the line
// that HDFMDX_JSON, a build of hdfmdx-json, writes for it run beside it.
// Prints the timings it measured.
//
// usage: HDFMDX_JSON=PROGRAM node tests/web/page_test.cjs SITE_DIR GRANULE_DIR WORK_DIR [SCREENSHOT.png]
// playwright-core must be on NODE_PATH; Chromium on PATH (or CHROMIUM).
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { chromium } = require('playwright-core');

const [site, granules, work, screenshot] = process.argv.slice(2);
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
let failures = 0;
function check(ok, what) {
  if (!ok) {
    failures += 1;
    console.log('FAIL ' + what);
  }
}

function serve() {
  const server = http.createServer((request, response) => {
    const file = path.join(site, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH; set CHROMIUM');
}

function console_of(name) {
  return `\nInput HDF-EOS file is /in/${name}.\nOutput metadata file is /out/${name.replace(/\.hdf$/i, '')}.met.\n...\n`;
}

// Picks files and waits until each of their results has ended.
async function pick(page, files) {
  const before = await page.locator('.result').count();
  await page.getByLabel('Granules').setInputFiles(files);
  await page.waitForFunction((n) => document.querySelectorAll('.result[data-status]').length === n,
    before + files.length, { timeout: 120000 });
  return page.locator('.result').nth(before);
}

async function downloaded(page, result, link = 'a.download') {
  const [download] = await Promise.all([page.waitForEvent('download'), result.locator(link).click()]);
  return fs.readFileSync(await download.path());
}

(async () => {
  const server = await serve();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: findChromium(), args: ['--disable-background-networking'] });
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 900, height: 1000 } });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  context.on('request', (request) => requests.push(request.url()));
  await page.goto(origin + '/index.html');
  await page.waitForFunction(() => document.body.dataset.ready, null, { timeout: 60000 });
  const ready = await page.evaluate(() => document.body.dataset.ready);
  check(ready !== 'failed', 'the module loads');
  console.log(`page: ready ${ready} ms after navigation`);

  // The real granules, a text file and an HDF5 file, picked at once.
  const names = fs.readdirSync(granules).filter((name) => fs.existsSync(path.join(granules, name + '.expected'))).sort();
  fs.writeFileSync(path.join(work, 'notes.txt'), 'CoreMetadata.0 = not a granule\n');
  fs.writeFileSync(path.join(work, 'granule.h5'), Buffer.concat([Buffer.from('\x89HDF\r\n\x1a\n', 'latin1'), Buffer.alloc(2040)]));
  const files = names.map((name) => path.join(granules, name)).concat([path.join(work, 'notes.txt'), path.join(work, 'granule.h5')]);
  await pick(page, files);
  for (const name of names) {
    const result = page.locator(`.result[data-granule="${name}"]`);
    check(await result.getAttribute('data-status') === '0', `${name}: status 0`);
    check(await result.locator('pre.console').textContent() === console_of(name) + 'Finished.\n\n', `${name}: console lines`);
    const bytes = await downloaded(page, result);
    check(bytes.equals(fs.readFileSync(path.join(granules, name + '.expected'))), `${name}: the download is the expected text`);
    const json = execFileSync(process.env.HDFMDX_JSON, [name], { cwd: granules });
    check(await result.locator('a.download-json').getAttribute('download') === name.replace(/\.hdf$/i, '') + '.json',
      `${name}: the JSON's name`);
    check((await downloaded(page, result, 'a.download-json')).equals(json), `${name}: the JSON download is hdfmdx-json's line`);
    check(await result.locator('pre.json').textContent() === json.toString(), `${name}: the JSON shown`);
    console.log(`page: ${name}: ${await result.getAttribute('data-milliseconds')} ms`);
  }
  for (const name of ['notes.txt', 'granule.h5']) {
    const result = page.locator(`.result[data-granule="${name}"]`);
    check(await result.getAttribute('data-status') === '1', `${name}: status 1`);
    check(await result.locator('.error').textContent() === `Unable to open HDF file /in/${name} \n`, `${name}: the tool's message`);
    check(await result.locator('pre.console').textContent() === console_of(name) + `Unable to open HDF file /in/${name} \n`,
      `${name}: console lines`);
    check(await result.locator('a.download').count() === 0 && await result.locator('a.download-json').count() === 0,
      `${name}: no download`);
  }

  // A granule padded to 3 GB: read lazily, in seconds.
  const large = path.join(work, 'padded-3gb.hdf');
  const original = names.find((name) => name.startsWith('MOD09GA'));
  fs.copyFileSync(path.join(granules, original), large);
  fs.truncateSync(large, 3 * 1024 * 1024 * 1024);
  const started = Date.now();
  const result = await pick(page, [large]);
  const seconds = (Date.now() - started) / 1000;
  check(await result.getAttribute('data-status') === '0', '3 GB granule: status 0');
  check((await downloaded(page, result)).equals(fs.readFileSync(path.join(granules, original + '.expected'))),
    '3 GB granule: the download is the expected text');
  console.log(`page: 3 GB granule: ${seconds.toFixed(1)} s, ${await result.getAttribute('data-milliseconds')} ms in the tool, ` +
    `${await result.getAttribute('data-bytes-read')} bytes read`);
  fs.unlinkSync(large);

  // For the README: a fresh page with one result.
  if (screenshot) {
    const shown = await context.newPage();
    await shown.setViewportSize({ width: 820, height: 760 });
    await shown.goto(origin + '/index.html');
    await shown.waitForFunction(() => document.body.dataset.ready, null, { timeout: 60000 });
    await pick(shown, [path.join(granules, original)]);
    await shown.screenshot({ path: screenshot });
    await shown.close();
  }

  const elsewhere = requests.filter((url) => !url.startsWith(origin + '/') && !url.startsWith('blob:' + origin + '/'));
  check(elsewhere.length === 0, 'every request is to the page\'s origin: ' + elsewhere.join(' '));
  console.log(`page: ${new Set(requests).size} distinct requests, all to ${origin}`);
  await browser.close();
  server.close();
  console.log(failures === 0 ? 'page: all checks pass' : `page: ${failures} checks failed`);
  process.exit(failures === 0 ? 0 : 1);
})().catch((error) => {
  console.log('FAIL ' + (error.stack || error));
  process.exit(1);
});
