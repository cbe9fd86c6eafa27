// The web page in headless Chromium, served from 127.0.0.1, used as a
// folder's tool: 33 files picked at once (the real granules, copies of them
// under other names, among them names that differ only in case, and files
// that are no granule), with the HDF-EOS5 granules of the granules' sibling
// hdf-eos5 (their JSON and records, no .met), each get a row whose status, console lines and
// downloads are what HDFMDX, the npm package's hdfmdx, gives run on the
// same file by its bare name (and HDFMDX_JSON, its hdfmdx-json), the row's
// words by hdfmdx-json's line and the names by docs/names.md's rule;
// "Download all" gives every result in one zip, byte for byte, the same
// twice, with each granule's STAC Item and UMM-G record (hdfmdx-json
// --stac, --umm-g) and a GeoJSON FeatureCollection of the footprints; the
// map has one footprint for each granule whose summary has one, drawn from
// it, the whole globe inside the frame; the map zooms by buttons, wheel and
// pinch, pans by a drag, and a fit at a phone's width shows a tile across
// the antimeridian whole; picking a granule again replaces its row, and
// the list clears. A folder tree, time limits and cancels; granules by URL
// from nginx and a server of faults (servers.cjs). At 320 pixels nothing is
// wider than the window; opened as a file, the page says why it cannot
// run; a granule padded to 3 GB gives its text, read lazily; every request
// but those for the URLs given is to the page's own origin. Prints the
// timings it measured.
//
// usage: HDFMDX=PROGRAM HDFMDX_JSON=PROGRAM node tests/web/page_test.cjs SITE_DIR GRANULE_DIR WORK_DIR [SCREENSHOT.png]
//   With SCREENSHOT, the summary and map of the real granules at a desktop's
//   width (1280 pixels) go there, and at a phone's (375) beside it (NAME-phone.png),
//   with the map fitted to one tile (NAME-phone-map.png).
// playwright-core must be on NODE_PATH; Chromium on PATH (or CHROMIUM).
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { chromium } = require('playwright-core');
const { startFaults, startNginx } = require('./servers.cjs');

const [site, granules, work, screenshot] = process.argv.slice(2).map((arg) => arg && path.resolve(arg));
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

// A result's name by the rule as docs/names.md writes it, in the shell;
// the later of two granules it gives one name is numbered, as it says.
const namesRule = fs.readFileSync(path.join(__dirname, '..', '..', 'docs', 'names.md'), 'utf8')
  .split('\n').find((line) => line.startsWith('case $granule in'));
const given = new Set();
function resultName(name, suffix) {
  const met = execFileSync('sh', ['-c', `granule=$1\n${namesRule}\nprintf %s "$met"`, 'sh', name]).toString();
  const base = met.slice(0, -'.met'.length);
  let candidate = base + suffix;
  for (let n = 2; given.has(candidate); n++) candidate = `${base} (${n})${suffix}`;
  given.add(candidate);
  return candidate;
}

// What the npm package's programs give on a file, run where it is by its
// bare name, and what its row must then say: by hdfmdx's status whether
// there is a .met, by hdfmdx-json's line the rest (docs/json.md).
function native(file) {
  const cwd = path.dirname(file);
  const name = path.basename(file);
  const outputName = resultName(name, '.met');
  const jsonName = resultName(name, '.json');
  const output = path.join(cwd, outputName);
  const run = spawnSync(process.env.HDFMDX, [name, outputName], { cwd });
  const result = { name, outputName, jsonName, status: run.status, console: run.stdout.toString() + run.stderr.toString() };
  const json = spawnSync(process.env.HDFMDX_JSON, ['--', name], { cwd });
  const line = JSON.parse(json.stdout.toString());
  if (!line.error) result.json = json.stdout;
  // The records, where the line says the granule has metadata: each kept
  // where the record mode wrote one.
  result.records = {};
  if (line.outcome === 'metadata' || line.outcome === 'partial') {
    for (const mode of ['summary', 'stac', 'umm-g']) {
      const record = spawnSync(process.env.HDFMDX_JSON, ['--' + mode, '--', name], { cwd }).stdout;
      if (record.length > 0) result.records[mode] = record;
    }
  }
  const lost = [...(line.unread || []).map((name) => name + ' not read'), ...(line.unparsed || [])
    .map((text) => `${text.group} not ODL (${text.message}, line ${text.line}, column ${text.column})`)];
  // hdfmdx reads HDF4 alone: an HDF-EOS5 granule's row is its line's, with hdfmdx's words.
  const read = !line.error && (line.outcome === 'metadata' || line.outcome === 'partial');
  if (run.status === 0) {
    result.bytes = fs.readFileSync(output);
    fs.unlinkSync(output);
    result.row = line.outcome === 'partial' ? 'partial: ' + lost.join('; ')
      : result.bytes.length === 0 ? 'empty: none of the thirty attributes exists in this file' +
        (line.documents && line.documents.length ? '; its JSON holds ' +
          [...new Set(line.documents.map((document) => document.group))].join(', ') : '')
      : 'done';
  } else if (read) {
    const why = run.stderr.toString().trim();
    result.row = line.outcome === 'partial' ? `partial: ${lost.join('; ')}; no .met: ${why}`
      : 'done: its JSON and records; no .met: ' + why;
  } else {
    result.row = 'failed: ' + (line.error && line.error.kind !== 'text' ? line.error.message : run.stderr.toString().trim());
  }
  return result;
}

// The table of every granule as the page's CSV holds it, from what the
// programs give: its name, outcome, row's words, then its summary's short
// name, version, time range, bounding box and footprint kind.
const COLUMNS = ['short_name', 'version', 'begin', 'end', 'west', 'south', 'east', 'north', 'footprint_kind'];
function csv(wants) {
  const field = (value) => (/[",\r\n]/.test(String(value)) ? `"${String(value).replace(/"/g, '""')}"` : String(value));
  const rows = [['granule', 'outcome', 'message', ...COLUMNS]];
  for (const want of [...wants].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))) {
    const summary = want.records.summary ? JSON.parse(want.records.summary) : {};
    const outcome = want.row.startsWith('failed') ? 'failed' : want.row.startsWith('partial') ? 'partial'
      : want.bytes && want.bytes.length === 0 ? 'empty' : 'done';
    rows.push([want.name, outcome, want.row, ...COLUMNS.map((key) => (summary[key] === undefined ? '' : summary[key]))]);
  }
  return Buffer.from(rows.map((row) => row.map(field).join(',')).join('\r\n') + '\r\n');
}

// The footprints of the results as the page's FeatureCollection holds them.
function footprints(successes) {
  const features = successes.filter((want) => want.records.summary).map((want) => JSON.parse(want.records.summary))
    .filter((summary) => summary.footprint).map((summary) => ({ type: 'Feature', geometry: JSON.parse(summary.footprint),
      properties: { file: summary.file, id: summary.id, begin: summary.begin || null, end: summary.end || null,
        footprint_kind: summary.footprint_kind } }));
  return Buffer.from(JSON.stringify({ type: 'FeatureCollection', features }) + '\n');
}

async function settled(page) {
  await page.waitForFunction(() => document.querySelector('.result') &&
    !document.querySelector('.result[data-status=queued], .result[data-status=running]'), null, { timeout: 300000 });
}

async function pick(page, files) {
  await page.locator('#granules').setInputFiles(files);
  await settled(page);
}

// Granules by URL, from servers of other origins, read by Range requests:
// every real granule from nginx gives its local results in its row and in
// the zip, under its host and path; each way a server fails a granule is
// that granule's failure, with its own words.
async function remoteChecks(page, granules, work, real, expected, mod09ga, eos5) {
  // The granules and, beside them, the HDF-EOS5 ones.
  const served = path.join(work, 'served');
  fs.mkdirSync(served);
  for (const name of fs.readdirSync(granules)) fs.symlinkSync(path.join(granules, name), path.join(served, name));
  for (const name of eos5) fs.symlinkSync(path.join(granules, '..', 'hdf-eos5', name), path.join(served, name));
  const nginx = await startNginx(served, work);
  const faults = await startFaults(granules);
  try {
    const byUrl = async (url) => {
      await page.locator('#url').fill(url);
      await page.locator('#read-url').click();
    };
    for (const name of [...real, ...eos5]) await byUrl(`${nginx.origin}/granules/${encodeURIComponent(name)}`);
    const failing = [
      [`${nginx.origin}/forbidden/${mod09ga}`, /^failed: cannot be read: the server refuses it \(HTTP 403\): check the credentials$/],
      [`${nginx.origin}/granules/no-such.hdf`, /^failed: cannot be read: the server has no such object \(HTTP 404\)$/],
      [`${nginx.origin}/closed/${mod09ga}`, /^failed: cannot be read: no answer from the server for bytes 0-1048575 after 3 tries/],
      [`${nginx.origin}/no-cors/${mod09ga}`, /^failed: cannot be read: no answer .*CORS/],
      [`${nginx.origin}/login/${mod09ga}`, /^failed: cannot be read: the server answered with a web page, not the granule/],
      [`${faults.origin}/short/${mod09ga}`, /^failed: cannot be read: a short answer from the server: \d+ bytes \(bytes 1048576-\d+\/\d+\) for bytes 1048576-/],
      [`${faults.origin}/changing/${mod09ga}`, /^failed: cannot be read: the object changed on the server while it was read/],
    ];
    for (const [url] of failing) await byUrl(url);
    await settled(page);
    const rowName = (url) => '127.0.0.1' + new URL(url).pathname;
    const status = (name) => page.locator(`.result[data-granule="${name}"] .status`).textContent();
    for (const name of real) {
      const got = await status(`127.0.0.1/granules/${name}`);
      check(got === expected.get(name).row, `${name} by URL: ${got}`);
    }
    // An HDF-EOS5 granule by URL: its row and its JSON, as from the file.
    for (const name of eos5) {
      const row = page.locator(`.result[data-granule="127.0.0.1/granules/${name}"]`);
      const got = await row.locator('.status').textContent();
      check(got.startsWith('done: its JSON and records; no .met: '), `${name} by URL: ${got}`);
      check((await row.locator('pre.json').textContent()).trimEnd() === expected.get(name).json.toString().trimEnd(),
        `${name} by URL: its JSON`);
    }
    for (const [url, words] of failing) {
      const got = await status(rowName(url));
      check(words.test(got), `${url}: ${got}`);
      check(await page.locator(`[data-footprint="${rowName(url)}"]`).count() === 0, `${url}: no footprint`);
    }
    check(await page.locator('#url-error').isHidden(), 'no word under the URL field for URLs it takes');
    await page.locator('#url').fill('ftp://example.org/g.hdf');
    await page.locator('#read-url').click();
    check(await page.locator('#url-error').isVisible(), 'a URL that is not http or https is refused at the field');
    const entries = unzipped((await downloaded(page, page.locator('[data-download-all]'))).bytes, path.join(work, 'by-url'));
    for (const name of real) {
      const want = expected.get(name);
      const inZip = (suffix) => entries.find((entry) => entry.name === `127.0.0.1/granules/${want.outputName.replace(/\.met$/, suffix)}`);
      if (want.bytes) check(inZip('.met') && inZip('.met').bytes.equals(want.bytes), `${name} by URL: the zip's .met`);
      if (want.json) check(inZip('.json') && inZip('.json').bytes.equals(want.json), `${name} by URL: the zip's .json`);
    }
    const urlItems = entries.find((entry) => entry.name === 'stac-items.jsonl');
    const urlLinks = urlItems ? urlItems.bytes.toString().split('\n').filter(Boolean).map((line) => JSON.parse(line).assets.data.href) : [];
    check(urlLinks.length > 0 && urlLinks.every((href) => [...real, ...eos5].some((name) => href === `${nginx.origin}/granules/${encodeURIComponent(name)}`)),
      `the Items by URL link their URLs: ${urlLinks.join(', ')}`);
    for (const name of real) {
      const row = page.locator(`.result[data-granule="127.0.0.1/granules/${name}"]`);
      const [requests, bytes] = [await row.getAttribute('data-requests'), await row.getAttribute('data-bytes-read')];
      console.log(`page: by URL: ${name}: ${requests} range requests, ${bytes} of ${fs.statSync(path.join(granules, name)).size} bytes`);
    }
    return [nginx.origin, faults.origin];
  } finally {
    nginx.stop();
    faults.stop();
  }
}

async function downloaded(page, locator) {
  try {
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 20000 }), locator.click({ timeout: 15000 })]);
    return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
  } catch (error) {
    throw new Error(`no download from ${locator}: ${error.message}`);
  }
}

// The files of a zip, in order, by the unzip of the system.
function unzipped(bytes, into) {
  fs.mkdirSync(into, { recursive: true });
  const archive = path.join(into, '..', path.basename(into) + '.zip');
  fs.writeFileSync(archive, bytes);
  const names = execFileSync('unzip', ['-Z1', archive]).toString().split('\n').filter(Boolean);
  execFileSync('unzip', ['-q', '-o', archive, '-d', into]);
  return names.map((name) => ({ name, bytes: fs.readFileSync(path.join(into, name)) }));
}

// The map's view, [x, y, width, height] in degrees (y south).
const viewOf = async (page) => (await page.locator('#world').getAttribute('viewBox')).split(' ').map(Number);

// The map at its widest: the whole globe drawn inside the frame, not on it;
// a footprint opens its row when clicked and highlights it when hovered,
// and a drag that ends on it does not; zoom by buttons, wheel, pinch and
// keys, pan by a drag and the arrows, and back to the world.
async function mapChecks(page, tile, summaries) {
  const world = page.locator('#world');
  const frame = await world.boundingBox();
  const globe = await page.locator('[data-footprint][aria-label$=": globe"]').first().boundingBox();
  const apart = Math.min(globe.x - frame.x, globe.y - frame.y, frame.x + frame.width - globe.x - globe.width,
    frame.y + frame.height - globe.y - globe.height);
  check(apart >= 8, `the whole globe is drawn ${apart.toFixed(1)} px inside the frame`);

  // At 1280 px, each footprint is drawn at least 2 px wide and tall, a mark on the small ones; those round the
  // globe are outlines.
  const size = page.viewportSize();
  await page.setViewportSize({ width: 1280, height: 1000 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  for (const [name, box] of await page.locator('[data-footprint]').evaluateAll((shapes) =>
    shapes.map((shape) => [shape.dataset.footprint, shape.getBoundingClientRect().toJSON()]))) {
    check(box.width >= 2 && box.height >= 2, `${name}'s footprint is drawn ${box.width.toFixed(1)} × ${box.height.toFixed(1)} px`);
  }
  check(await page.locator(`[data-footprint="${tile}"].small .mark`).count() === 1, 'the thin tile has its mark');
  await page.setViewportSize(size);
  const fills = await page.locator('[data-footprint].global path').evaluateAll((paths) => paths.map((node) => getComputedStyle(node).fill));
  check(fills.length > 0 && fills.every((fill) => fill === 'none'), `the footprints round the globe are outlines (${fills})`);

  // "Fit" fits the footprints that are not round the globe.
  const { fitFootprints } = await import(require('url').pathToFileURL(path.join(__dirname, '../../web/view.js')));
  const boxes = await page.locator('[data-footprint]').evaluateAll((shapes) => shapes.map((shape) => shape.dataset.footprint));
  const wanted = fitFootprints(boxes.map((name) => { const s = JSON.parse(summaries.get(name)); return [s.west, s.south, s.east, s.north]; }));
  await page.locator('#fit').click();
  const fitted = await viewOf(page);
  check(fitted.every((value, i) => Math.abs(value - [wanted.x, wanted.y, wanted.width, wanted.height][i]) < 1e-6) && fitted[2] < 380,
    `the fit leaves out the footprints round the globe: ${fitted.join(' ')}`);
  // The middle of the larger part of the tile: whichever granule's footprint
  // is on top there (copies of the tile share it) is the one the pointer opens.
  // Its paths and its mark, each known by its shape (a path's d, a mark's middle).
  const parts = page.locator(`[data-footprint="${tile}"] path, [data-footprint="${tile}"] circle`);
  const drawn = await parts.evaluateAll((nodes) => nodes.map((node) => ({ box: node.getBoundingClientRect().toJSON(),
    shape: node.getAttribute('d') || `${node.getAttribute('cx')} ${node.getAttribute('cy')}` })));
  const { box: part } = drawn.reduce((best, one) => (one.box.width > best.box.width ? one : best));
  const point = { x: part.x + part.width / 2, y: part.y + part.height / 2 };
  const [top, shape] = await page.evaluate(({ x, y }) => {
    const node = document.elementFromPoint(x, y);
    return [node.closest('[data-of]').dataset.of, node.getAttribute('d') || `${node.getAttribute('cx')} ${node.getAttribute('cy')}`];
  }, point);
  check(drawn.some((one) => one.shape === shape), `the tile is on top of the larger footprints (${top})`);
  const row = page.locator(`.result[data-granule="${top}"]`);
  await page.mouse.move(point.x, point.y);
  check(await row.locator('tr.row.highlight').count() === 1, 'hovering a footprint highlights its row');
  await page.mouse.click(point.x, point.y);
  check(await row.locator('button.toggle').getAttribute('aria-expanded') === 'true', 'clicking a footprint opens its row');
  await row.locator('button.toggle').click();

  await page.locator('#whole-world').click();
  await page.locator('#zoom-in').click();
  check((await viewOf(page))[2] === 190, 'the button zooms in twice');
  const centre = { x: frame.x + frame.width / 2, y: frame.y + frame.height / 2 };
  await page.mouse.move(centre.x, centre.y);
  const before = await viewOf(page);
  await page.mouse.wheel(0, -300);
  await page.waitForFunction((wide) => Number(document.getElementById('world').getAttribute('viewBox').split(' ')[2]) < wide,
    before[2], { timeout: 5000 });
  const wheeled = await viewOf(page);
  check(Math.abs(wheeled[0] + wheeled[2] / 2 - (before[0] + before[2] / 2)) < 1e-6, 'the wheel zooms about the pointer');
  const openRows = () => page.locator('.result button.toggle[aria-expanded=true]').count();
  const openBefore = await openRows();
  await page.mouse.move(centre.x, centre.y);
  await page.mouse.down();
  await page.mouse.move(centre.x + 100, centre.y + 20, { steps: 5 });
  await page.mouse.up();
  const dragged = await viewOf(page);
  const moved = (wheeled[0] - dragged[0]) / wheeled[2] * frame.width;
  check(Math.abs(moved - 100) < 2, `a drag of 100 px moves the map ${moved.toFixed(1)} px`);
  check(await openRows() === openBefore, 'a drag opens no row');

  // Two fingers spread to twice their distance: the map zooms in twice.
  const session = await page.context().newCDPSession(page);
  const touch = (type, spread) => session.send('Input.dispatchTouchEvent', { type,
    touchPoints: type === 'touchEnd' ? [] : [{ x: centre.x - spread, y: centre.y, id: 1 }, { x: centre.x + spread, y: centre.y, id: 2 }] });
  await touch('touchStart', 40);
  for (const spread of [50, 60, 70, 80]) await touch('touchMove', spread);
  await touch('touchEnd');
  await session.detach();
  const pinched = await viewOf(page);
  const factor = dragged[2] / pinched[2];
  check(factor > 1.6 && factor < 2.1, `a pinch to twice the spread zooms in ${factor.toFixed(2)} times`);
  await page.locator('#world').focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('+');
  const keyed = await viewOf(page);
  check(Math.abs(keyed[0] + keyed[2] / 2 - (pinched[0] + pinched[2] / 2 + pinched[2] / 8)) < 1e-6 &&
    Math.abs(keyed[2] - pinched[2] / 2) < 1e-6, 'the arrow keys move the map, + zooms');
  await page.locator('#whole-world').click();
  check((await viewOf(page)).join(' ') === '-190 -95 380 190', 'back to the whole world');
}

// At a phone's width, one granule's tile across the antimeridian, fitted:
// both its parts side by side, filling half the map's width or height.
async function fitTile(page, tile) {
  await page.locator('#fit').click();
  const frame = await page.locator('#world').boundingBox();
  // The tile's parts, the main map's and the copies', as far as the frame shows them.
  const seen = await page.locator(`[data-of="${tile}"] path`).evaluateAll((paths, frame) => {
    const boxes = paths.map((node) => node.getBoundingClientRect()).map((box) => ({
      left: Math.max(box.left, frame.x), right: Math.min(box.right, frame.x + frame.width),
      top: Math.max(box.top, frame.y), bottom: Math.min(box.bottom, frame.y + frame.height) }))
      .filter((box) => box.left < box.right && box.top < box.bottom);
    return boxes.length === 0 ? { width: 0, height: 0 } : {
      width: Math.max(...boxes.map((box) => box.right)) - Math.min(...boxes.map((box) => box.left)),
      height: Math.max(...boxes.map((box) => box.bottom)) - Math.min(...boxes.map((box) => box.top)) };
  }, frame);
  check(seen.width >= frame.width / 2 || seen.height >= frame.height / 2,
    `after a fit the tile is ${seen.width.toFixed(0)} × ${seen.height.toFixed(0)} px of a ${frame.width.toFixed(0)} px map`);
}

async function widest(page) {
  return page.evaluate(() => {
    let worst = { width: document.documentElement.scrollWidth, what: 'the page' };
    // The map's shapes count by the map they are clipped to.
    for (const node of document.querySelectorAll('body *')) {
      if (node.ownerSVGElement) continue;
      const box = node.getBoundingClientRect();
      if (box.width > 0 && box.right > worst.width) worst = { width: box.right, what: node.tagName + '.' + node.getAttribute('class') };
    }
    return { ...worst, window: window.innerWidth };
  });
}

(async () => {
  const server = await serve();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: findChromium(), args: ['--disable-background-networking'] });
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1000, height: 1000 } });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));

  // Opened as a file, it says why it cannot run, and takes no granule.
  const asFile = await context.newPage();
  await asFile.goto('file://' + path.join(site, 'index.html'));
  await asFile.waitForFunction(() => document.body.dataset.ready === 'failed', null, { timeout: 30000 });
  check((await asFile.locator('#state').textContent()).includes('web server'), 'opened as a file: the message');
  check(await asFile.locator('#granules').isDisabled(), 'opened as a file: the input is disabled');
  await asFile.close();
  requests.length = 0;

  const page = await context.newPage();
  await page.goto(origin + '/index.html');
  check(await page.locator('#granules').isDisabled(), 'the input is disabled while the page loads');
  await page.waitForFunction(() => document.body.dataset.ready, null, { timeout: 60000 });
  const ready = await page.evaluate(() => document.body.dataset.ready);
  check(ready !== 'failed', 'the module loads');
  console.log(`page: ready ${ready} ms after navigation`);

  // 30 files: the real granules, copies of them under other names, and four that are no granule.
  const folder = path.join(work, 'files');
  fs.mkdirSync(folder, { recursive: true });
  const real = fs.readdirSync(granules).filter((name) => fs.existsSync(path.join(granules, name + '.expected'))).sort();
  const files = real.map((name) => path.join(folder, name));
  real.forEach((name) => fs.symlinkSync(path.join(granules, name), path.join(folder, name)));
  for (let i = 0; files.length < 26; i++) {
    const name = `copy ${String(i + 1).padStart(2, '0')} of ${real[i % real.length]}`;
    fs.symlinkSync(path.join(granules, real[i % real.length]), path.join(folder, name));
    files.push(path.join(folder, name));
  }
  const mod09ga = real.find((name) => name.startsWith('MOD09GA'));
  fs.writeFileSync(path.join(folder, 'notes.txt'), 'CoreMetadata.0 = not a granule\n');
  fs.writeFileSync(path.join(folder, 'granule.h5'), Buffer.concat([Buffer.from('\x89HDF\r\n\x1a\n', 'latin1'), Buffer.alloc(2040)]));
  fs.writeFileSync(path.join(folder, 'empty.hdf'), '');
  fs.writeFileSync(path.join(folder, 'cut.hdf'), fs.readFileSync(path.join(granules, mod09ga)).subarray(0, 4096));
  // Its StructMetadata broken as MISR's SubsetMetadata is: a partial row, its records kept.
  fs.writeFileSync(path.join(folder, 'broken-structure.hdf'), Buffer.from(fs.readFileSync(path.join(granules, mod09ga))
    .toString('latin1').split('\nGROUP=GridStructure').join('\nGROUP GridStructure'), 'latin1'));
  files.push(...['notes.txt', 'granule.h5', 'empty.hdf', 'cut.hdf', 'broken-structure.hdf'].map((name) => path.join(folder, name)));
  // The HDF-EOS5 granules of the granules' sibling hdf-eos5, where there is one: their JSON and records, no .met.
  const eos5Folder = path.join(granules, '..', 'hdf-eos5');
  const eos5 = fs.existsSync(eos5Folder) ? fs.readdirSync(eos5Folder).filter((file) => file.endsWith('.he5')) : [];
  for (const name of eos5) {
    fs.symlinkSync(path.join(eos5Folder, name), path.join(folder, name));
    files.push(path.join(folder, name));
  }
  // Names that differ only in case, and the one pair the rule maps together.
  for (const name of ['same.hdf', 'same.HDF', 'same']) {
    fs.symlinkSync(path.join(granules, mod09ga), path.join(folder, name));
    files.push(path.join(folder, name));
  }
  const expected = new Map(files.map((file) => [path.basename(file), native(file)]));

  const started = Date.now();
  await pick(page, files);
  console.log(`page: ${files.length} files in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  check(await page.locator('.result').count() === files.length, 'a row for each file');
  for (const [name, want] of expected) {
    const row = page.locator(`.result[data-granule="${name}"]`);
    check(await row.getAttribute('data-status') === String(want.status), `${name}: status ${want.status}`);
    check(await row.locator('pre.console').textContent() === want.console, `${name}: the console lines`);
    const status = await row.locator('.status').textContent();
    check(status === want.row, `${name}: the row says ${status}, not ${want.row}`);
    if (want.row.startsWith('failed')) {
      check(await row.locator('a[download]').count() === 0, `${name}: no download`);
      continue;
    }
    if (!want.bytes) {
      check(await row.locator('a.download').count() === 0, `${name}: no .met`);
      check(await row.locator('a.download-json').count() === 1, `${name}: its JSON`);
      continue;
    }
    if (!real.includes(name) && !name.startsWith('same')) continue;
    await row.locator('button.toggle').click();
    check(await row.locator('a.download').getAttribute('download') === want.outputName, `${name}: the name of the .met`);
    check(await row.locator('a.download-json').getAttribute('download') === want.jsonName, `${name}: the name of the .json`);
    check(await row.locator('a.download-stac').count() === (want.records.stac ? 1 : 0), `${name}: the STAC Item's download`);
    // Chromium lets a page start ten downloads, then asks: one granule's
    // are taken here, every result's bytes from the zip below.
    if (name === mod09ga) {
      check((await downloaded(page, row.locator('a.download'))).bytes.equals(want.bytes), `${name}: the download of the .met`);
      check((await downloaded(page, row.locator('a.download-json'))).bytes.equals(want.json), `${name}: the download of the .json`);
    }
    check(await row.locator('details.text').first().evaluate((node) => !node.open), `${name}: the text is folded`);
    console.log(`page: ${name}: ${await row.getAttribute('data-milliseconds')} ms`);
  }

  // The search in a granule's metadata shows the lines that hold what is typed.
  const shown = page.locator(`.result[data-granule="${mod09ga}"]`);
  await shown.locator('details.text summary').first().click();
  await shown.locator('input.search').fill('RANGEBEGINNINGDATE');
  const lines = (await shown.locator('pre.metadata').textContent()).split('\n');
  check(lines.length > 0 && lines.every((line) => line.includes('RANGEBEGINNINGDATE')), 'the search shows the matching lines');

  // Download all: every result, in the order of the names, and the same bytes twice.
  const successes = [...expected.values()].filter((want) => !want.row.startsWith('failed')).sort((a, b) => (a.name < b.name ? -1 : 1));
  const wanted = [];
  const records = { stac: [], 'umm-g': [] };
  for (const want of successes) {
    if (want.bytes) wanted.push({ name: want.outputName, bytes: want.bytes });
    if (!want.json) continue;
    wanted.push({ name: want.jsonName, bytes: want.json });
    for (const mode of ['stac', 'umm-g']) {
      if (!want.records[mode]) continue;
      wanted.push({ name: want.jsonName.replace(/\.json$/, `.${mode}.json`), bytes: want.records[mode] });
      records[mode].push(want.records[mode]);
    }
  }
  const lineFile = Buffer.concat(successes.filter((want) => want.json).map((want) => want.json));
  wanted.push({ name: 'hdfmdx.jsonl', bytes: lineFile });
  wanted.push({ name: 'stac-items.jsonl', bytes: Buffer.concat(records.stac) });
  wanted.push({ name: 'umm-g.jsonl', bytes: Buffer.concat(records['umm-g']) });
  wanted.push({ name: 'footprints.geojson', bytes: footprints(successes) });
  wanted.push({ name: 'hdfmdx-granules.csv', bytes: csv([...expected.values()]) });
  const all = await downloaded(page, page.locator('[data-download-all]'));
  const entries = unzipped(all.bytes, path.join(work, 'all'));
  check(entries.map((entry) => entry.name).join('\n') === wanted.map((entry) => entry.name).join('\n'),
    `the zip holds every result in order: ${entries.map((entry) => entry.name).join(', ')}`);
  const firstDifference = (got, want) => {
    const lines = [got.toString().split('\n'), want.toString().split('\n')];
    const i = lines[0].findIndex((line, n) => line !== lines[1][n]);
    return i < 0 ? 'shorter' : `line ${i + 1}: ${lines[0][i]} | wanted ${lines[1][i]}`;
  };
  entries.forEach((entry, i) => check(wanted[i] && entry.bytes.equals(wanted[i].bytes),
    `the zip's ${entry.name}` + (wanted[i] && !entry.bytes.equals(wanted[i].bytes) ? ` (${firstDifference(entry.bytes, wanted[i].bytes)})`.slice(0, 600) : '')));
  check((await downloaded(page, page.locator('[data-download-all]'))).bytes.equals(all.bytes), 'the zip is the same twice');
  check((await downloaded(page, page.locator('#download-jsonl'))).bytes.equals(lineFile), 'the JSON Lines download');
  console.log(`page: the zip of ${entries.length} files, ${all.bytes.length} bytes`);

  // The map: one footprint for each granule whose summary has one, drawn
  // from it: MOD09GA's tile on both sides of the antimeridian, the polar
  // swath and the whole globe among them.
  const withFootprint = successes.filter((want) => want.records.summary && JSON.parse(want.records.summary).footprint);
  check(await page.locator('[data-footprint]').count() === withFootprint.length, `${withFootprint.length} footprints`);
  check(await page.locator(`[data-footprint="${mod09ga}"] path`).count() === 2, 'the tile across the antimeridian is drawn on both sides');
  for (const kind of ['polar', 'globe', 'antimeridian']) {
    check(await page.locator(`[data-footprint][aria-label$=": ${kind}"]`).count() > 0, `a footprint of kind ${kind} is drawn`);
  }
  await mapChecks(page, mod09ga, new Map([...expected].map(([name, want]) => [name, want.records.summary])));

  // Each column sorts, a granule without the value last: west, both ways; then by name again.
  const byWest = [...expected.values()].map((want) => [want.name, want.records.summary ? JSON.parse(want.records.summary).west : undefined]);
  const westOrder = (direction) => [...byWest].sort(([a, x], [b, y]) => (x === undefined) !== (y === undefined)
    ? (x === undefined ? 1 : -1) : ((x < y ? -1 : x > y ? 1 : a < b ? -1 : a > b ? 1 : 0) * direction)).map(([name]) => name);
  const rowOrder = async () => page.locator('.result').evaluateAll((rows) => rows.map((row) => row.dataset.granule));
  await page.locator('button[data-sort=west]').click();
  check((await rowOrder()).join('\n') === westOrder(1).join('\n'), 'sorted by west, the granules without a box last');
  check(await page.locator('th[aria-sort=ascending] button[data-sort=west]').count() === 1, 'the west column says it sorts');
  await page.locator('button[data-sort=west]').click();
  check((await rowOrder()).join('\n') === westOrder(-1).join('\n'), 'sorted by west the other way, those without a box still last');
  check((await page.locator(`.result[data-granule="${mod09ga}"] td.west`).textContent()) === '179.85', 'the west cell in hundredths');
  await page.locator('button[data-sort=name]').click();
  await pick(page, [path.join(folder, mod09ga)]);
  check(await page.locator('.result').count() === files.length, 'picking a granule again replaces its row');
  check(await page.locator(`.result[data-granule="${mod09ga}"]`).getAttribute('data-status') === '0', 'the new row ran');

  // For README and docs: the summary and the map.
  if (screenshot) {
    await page.setViewportSize({ width: 1280, height: 1000 });
    await page.screenshot({ path: screenshot, fullPage: false });
    await page.setViewportSize({ width: 1000, height: 1000 });
  }
  await page.locator('#clear').click();
  check(await page.locator('.result').count() === 0 && await page.locator('[data-footprint]').count() === 0, 'the list clears');

  // A granule padded to 3 GB: read lazily, in seconds.
  const large = path.join(work, 'padded-3gb.hdf');
  fs.copyFileSync(path.join(granules, mod09ga), large);
  fs.truncateSync(large, 3 * 1024 * 1024 * 1024);
  const before = Date.now();
  await pick(page, [large]);
  const row = page.locator('.result[data-granule="padded-3gb.hdf"]');
  check(await row.getAttribute('data-status') === '0', '3 GB granule: status 0');
  await row.locator('button.toggle').click();
  check((await downloaded(page, row.locator('a.download'))).bytes.equals(fs.readFileSync(path.join(granules, mod09ga + '.expected'))),
    '3 GB granule: the download is the expected text');
  console.log(`page: 3 GB granule: ${((Date.now() - before) / 1000).toFixed(1)} s, ${await row.getAttribute('data-milliseconds')} ms ` +
    `in the tool, ${await row.getAttribute('data-bytes-read')} bytes read`);
  fs.unlinkSync(large);
  await page.locator('#clear').click();

  // A folder: the real granules in subfolders, two of one name, a granule
  // on which HDF4 loops, a text file and an image; each file a row named
  // by its path, the text and the image skipped by their first bytes, the
  // looping granule ended by the time limit while the others finish; the
  // zip holds each result under its path and the table of all of them.
  const tree = path.join(work, 'granules');
  fs.mkdirSync(path.join(tree, 'a', 'deeper'), { recursive: true });
  fs.mkdirSync(path.join(tree, 'b'));
  real.forEach((name, i) => fs.copyFileSync(path.join(granules, name), path.join(tree, i % 2 ? 'a' : path.join('a', 'deeper'), name)));
  fs.copyFileSync(path.join(granules, mod09ga), path.join(tree, 'b', mod09ga));
  fs.copyFileSync(path.join(__dirname, '..', '..', 'fuzz', 'regressions', 'hdf4-sdstart-vgetnext-hang'), path.join(tree, 'b', 'loops.hdf'));
  fs.writeFileSync(path.join(tree, 'README.md'), '# Granules of a campaign\n');
  fs.writeFileSync(path.join(tree, 'b', 'browse.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  await page.locator('#limit').fill('5');
  const treeStarted = Date.now();
  await page.locator('#folder').setInputFiles(tree);
  await page.waitForFunction(() => document.querySelector('.result') &&
    !document.querySelector('.result[data-status=queued], .result[data-status=running]'), null, { timeout: 120000 });
  const below = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((item) => (item.isDirectory()
    ? below(path.join(dir, item.name)) : [path.join(dir, item.name)]));
  const treeFiles = below(tree).map((file) => 'granules/' + path.relative(tree, file).split(path.sep).join('/'));
  const rowNames = await page.locator('.result').evaluateAll((rows) => rows.map((row) => row.dataset.granule));
  check(rowNames.sort().join('\n') === [...treeFiles].sort().join('\n'),
    `a row for each of the folder's ${treeFiles.length} files, by its path: ${rowNames.join(', ')}`);
  const rowOf = (name) => page.locator(`.result[data-granule="${name}"] .status`).textContent();
  check(await rowOf('granules/README.md') === 'skipped: a text file, not a granule', 'the text file is skipped');
  check(await rowOf('granules/b/browse.png') === 'skipped: a PNG image', 'the image is skipped');
  check(await rowOf('granules/b/loops.hdf') === 'failed: did not finish within 5 s', 'the looping granule is ended by the limit');
  for (const name of treeFiles.filter((file) => real.includes(path.basename(file)))) {
    const said = await rowOf(name);
    check(said === expected.get(path.basename(name)).row, `${name}: its row says ${said}`);
  }
  console.log(`page: a folder of ${treeFiles.length} files in ${((Date.now() - treeStarted) / 1000).toFixed(1)} s`);
  const treeZip = unzipped((await downloaded(page, page.locator('[data-download-all]'))).bytes, path.join(work, 'tree-zip'));
  const zipNames = treeZip.map((entry) => entry.name);
  for (const dir of ['granules/a/', 'granules/b/']) {
    const name = dir + (mod09ga.endsWith('.hdf') ? mod09ga.slice(0, -4) : mod09ga) + '.met';
    const entry = treeZip.find((item) => item.name === name);
    check(entry && entry.bytes.equals(expected.get(mod09ga).bytes), `the zip holds ${name}`);
  }
  const treeItems = treeZip.find((entry) => entry.name === 'stac-items.jsonl');
  const treeLinks = treeItems ? treeItems.bytes.toString().split('\n').filter(Boolean).map((line) => JSON.parse(line).assets.data.href) : [];
  check(treeLinks.length > 0 && treeLinks.every((href) => treeFiles.includes(href)),
    `the folder's Items link their paths from it: ${treeLinks.join(', ')}`);
  const table = treeZip.find((entry) => entry.name === 'hdfmdx-granules.csv');
  const tableRows = table ? table.bytes.toString().trimEnd().split('\r\n').slice(1) : [];
  check(tableRows.length === treeFiles.length, `the table has a row for each file: ${zipNames.join(', ')}`);
  check(tableRows.some((row) => row.startsWith('granules/b/loops.hdf,failed,failed: did not finish within 5 s,')),
    'the table holds the granule the limit ended');
  check((await downloaded(page, page.locator('#download-csv'))).bytes.equals(table.bytes), 'the table downloads alone');
  await page.locator('#clear').click();

  // Cancelling: a running granule from its row, then the rest of the queue.
  await page.locator('#limit').fill('60');
  const loops = path.join(tree, 'b', 'loops.hdf');
  const loopCopies = [1, 2, 3, 4, 5, 6].map((n) => path.join(work, `loops-${n}.hdf`));
  loopCopies.forEach((copy) => fs.copyFileSync(loops, copy));
  await page.locator('#granules').setInputFiles(loopCopies);
  await page.waitForSelector('.result[data-granule="loops-1.hdf"][data-status=running]', { timeout: 30000 });
  await page.locator('.result[data-granule="loops-1.hdf"] button.cancel').click();
  check(await rowOf('loops-1.hdf') === 'cancelled', 'a running granule is cancelled from its row');
  await page.locator('#cancel-all').click();
  for (const copy of loopCopies) check(await rowOf(path.basename(copy)) === 'cancelled', `${path.basename(copy)} is cancelled`);
  check((await page.locator('#state').textContent()).endsWith('6 cancelled.'), 'the state line counts the cancelled');
  await pick(page, [path.join(folder, mod09ga)]);
  check(await page.locator(`.result[data-granule="${mod09ga}"]`).getAttribute('data-status') === '0', 'the new workers run');
  await page.locator('#clear').click();

  const servers = await remoteChecks(page, granules, work, real, expected, mod09ga, eos5);
  await page.locator('#clear').click();

  // A phone's width: nothing wider than the window, a row open.
  const phone = await context.newPage();
  await phone.setViewportSize({ width: 320, height: 800 });
  await phone.goto(origin + '/index.html');
  await phone.waitForFunction(() => document.body.dataset.ready, null, { timeout: 60000 });
  await pick(phone, files.filter((file) => real.includes(path.basename(file))).concat(path.join(folder, 'notes.txt')));
  await phone.locator(`.result[data-granule="${mod09ga}"] button.toggle`).click();
  await phone.locator(`.result[data-granule="${mod09ga}"] details.text summary`).first().click();
  const worst = await widest(phone);
  check(worst.width <= worst.window + 0.5, `at 320 px: ${worst.what} reaches ${worst.width} px`);
  check(await phone.locator('[data-footprint]').first().evaluate((node) => node.tabIndex === 0), 'the footprints take the focus');
  if (screenshot) {
    await phone.setViewportSize({ width: 375, height: 812 });
    await phone.locator(`.result[data-granule="${mod09ga}"] button.toggle`).click();
    await phone.evaluate(() => window.scrollTo(0, 0));
    await phone.screenshot({ path: screenshot.replace(/\.png$/, '-phone.png') });
  }
  await phone.setViewportSize({ width: 375, height: 812 });
  await phone.locator('#clear').click();
  await pick(phone, [path.join(folder, mod09ga)]);
  await fitTile(phone, mod09ga);
  if (screenshot) await phone.locator('#map').screenshot({ path: screenshot.replace(/\.png$/, '-phone-map.png') });
  await phone.close();

  const elsewhere = requests.filter((url) => !url.startsWith(origin + '/') && !url.startsWith('blob:' + origin + '/') &&
    !servers.some((server) => url.startsWith(server + '/')));
  check(elsewhere.length === 0, 'every request but those of the URLs given is to the page\'s origin: ' + elsewhere.join(' '));
  console.log(`page: ${new Set(requests).size} distinct requests, all to ${origin} or the servers of the URLs given`);
  await browser.close();
  server.close();
  console.log(failures === 0 ? 'page: all checks pass' : `page: ${failures} checks failed`);
  process.exit(failures === 0 ? 0 : 1);
})().catch((error) => {
  console.log('FAIL ' + (error.stack || error));
  process.exit(1);
});
