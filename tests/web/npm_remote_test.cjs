// The npm package's hdfmdx-json on granules on a server: every real
// granule (and HDF-EOS5 granule of their sibling hdf-eos5) by its URL from nginx, and by a presigned URL from an S3 server
// (moto_server), gives the line of its local copy; each fault of a server
// is the FILE's error line of kind remote with its own message and status
// 1, never a granule without metadata, and the other FILEs of the run
// still get their lines.
//
// usage: node tests/web/npm_remote_test.cjs HDFMDX_JSON GRANULE_FOLDER WORK_FOLDER
'use strict';
const assert = require('assert');
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const { startNginx, startFaults } = require('./servers.cjs');
const ANSWERS = require('../../web/answers.json');

const [program, granuleFolder, work] = process.argv.slice(2);
const granules = fs.readdirSync(granuleFolder).filter((name) => fs.existsSync(path.join(granuleFolder, name + '.expected')));
const MOD09GA = granules.find((name) => name.startsWith('MOD09GA'));

// A run, its event loop left free for the fault server in this process,
// its standard output a pipe, as in a shell's pipeline (Node's own child
// streams are sockets, which hold more than a pipe); under GNU time, which
// writes its peak memory (KiB) as the last line of its standard error,
// where timed.
function run(args, timed = false) {
  return new Promise((resolve) => {
    const command = timed ? ['/usr/bin/time', '-f', '%M', process.execPath] : [process.execPath];
    const child = spawn('bash', ['-c', '"$@" | cat; exit "${PIPESTATUS[0]}"', 'bash', ...command, program, ...args],
      { cwd: granuleFolder });
    let out = '';
    let err = '';
    child.stdout.on('data', (data) => { out += data; });
    child.stderr.on('data', (data) => { err += data; });
    child.on('close', (status) => resolve({ status, out, err }));
  });
}

// The local copy's line under the URL's name.
async function localLine(name, url, mode = []) {
  const local = await run([...mode, name]);
  return local.out.replace(JSON.stringify(name), JSON.stringify(url));
}

async function startS3() {
  const port = await new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => { const p = probe.address().port; probe.close(() => resolve(p)); });
  });
  const child = spawn('moto_server', ['-H', '127.0.0.1', '-p', String(port)], { stdio: 'ignore' });
  const endpoint = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; tries++) {
    try {
      await fetch(endpoint);
      break;
    } catch (error) {
      if (tries > 200 || child.exitCode !== null) throw new Error('moto_server did not start');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  // The bucket, the granules and a presigned URL for each, by boto3.
  const presign = spawnSync('python3', ['-c', `
import boto3, json, os, sys
s3 = boto3.client("s3", endpoint_url=sys.argv[1], region_name="us-east-1",
                  aws_access_key_id="test", aws_secret_access_key="test")
s3.create_bucket(Bucket="granules")
urls = {}
for name in sys.argv[3:]:
    s3.upload_file(os.path.join(sys.argv[2], name), "granules", name)
    urls[name] = s3.generate_presigned_url("get_object", Params={"Bucket": "granules", "Key": name}, ExpiresIn=3600)
print(json.dumps(urls))
`, endpoint, granuleFolder, ...granules], { encoding: 'utf8' });
  assert.strictEqual(presign.status, 0, presign.stderr);
  return { urls: JSON.parse(presign.stdout), stop: () => process.kill(child.pid, 'SIGTERM') };
}

// The HDF-EOS5 granules of the granules' sibling hdf-eos5, where there is one.
const eos5Folder = path.join(granuleFolder, '..', 'hdf-eos5');
const eos5 = fs.existsSync(eos5Folder) ? fs.readdirSync(eos5Folder).filter((name) => name.endsWith('.he5')) : [];

async function main() {
  // The granules and, beside them, the HDF-EOS5 ones.
  const served = path.join(work, 'served');
  fs.mkdirSync(served);
  for (const name of fs.readdirSync(granuleFolder)) fs.symlinkSync(path.resolve(granuleFolder, name), path.join(served, name));
  for (const name of eos5) fs.symlinkSync(path.resolve(eos5Folder, name), path.join(served, name));
  const nginx = await startNginx(served, work);
  const faults = await startFaults(path.resolve(granuleFolder));
  const s3 = await startS3();
  try {
    for (const name of granules) {
      for (const url of [`${nginx.origin}/granules/${encodeURIComponent(name)}`, s3.urls[name]]) {
        const remote = await run([url]);
        assert.strictEqual(remote.out, await localLine(name, url), url);
        assert.strictEqual(remote.status, (await run([name])).status, url);
      }
    }
    for (const name of eos5) {
      const url = `${nginx.origin}/granules/${encodeURIComponent(name)}`;
      const remote = await run([url]);
      assert.deepStrictEqual([remote.status, remote.out], [0, await localLine(path.join('..', 'hdf-eos5', name), url)], url);
    }
    const url = `${nginx.origin}/granules/${MOD09GA}`;
    assert.strictEqual((await run(['--summary', url])).out, await localLine(MOD09GA, url, ['--summary']));
    // A server that ignores Range: the whole object, read once, gives the local line.
    const whole = `${faults.origin}/whole/${MOD09GA}`;
    assert.strictEqual((await run([whole])).out, await localLine(MOD09GA, whole));

    const cases = [
      [`${nginx.origin}/forbidden/${MOD09GA}`, 'the server refuses it (HTTP 403): check the credentials'],
      [`${nginx.origin}/granules/none.hdf`, 'the server has no such object (HTTP 404)'],
      [`${nginx.origin}/closed/${MOD09GA}`,
        'no answer from the server for bytes 0-1048575 after 3 tries (other side closed) (is the server up, and the URL right?)'],
      [`${faults.origin}/short/${MOD09GA}`, /^a short answer from the server: /],
      [`${faults.origin}/changing/${MOD09GA}`, /^the object changed on the server while it was read /],
      [`${faults.origin}/unpinned/${MOD09GA}`, /^the object changed on the server while it was read .*ETag "changed"/],
      [`${faults.origin}/long/${MOD09GA}`, /^an answer of other bytes than asked from the server: 1048577 bytes /],
      [`${faults.origin}/longwhole/${MOD09GA}`, 'the server sends the object whole, not by ranges, and it is longer ' +
        'than the 268435456 bytes taken that way: download it first'],
      [`${nginx.origin}/login/${MOD09GA}`, ANSWERS.page.message],
      [`${faults.origin}/loop/${MOD09GA}`, ANSWERS.redirects.message],
      // (their memory is checked below)
    ];
    for (const [failing, message] of cases) {
      const result = await run([failing]);
      const line = JSON.parse(result.out);
      assert.deepStrictEqual(Object.keys(line), ['file', 'outcome', 'error'], result.out);
      assert.deepStrictEqual([line.outcome, line.error.kind], ['failed', 'remote']);
      if (typeof message === 'string') assert.strictEqual(line.error.message, message);
      else assert.match(line.error.message, message);
      assert.strictEqual(result.err, `${failing}: ${line.error.message}\n`);
      assert.strictEqual(result.status, 1);
    }
    // 2 GiB after a range of 1 MiB: the run takes no more memory than a
    // granule's; after a whole object, no more than the whole object's bound
    // (read, then copied once).
    for (const [fault, most] of [['long', 512], ['longwhole', 3 * 256 + 256]]) {
      const long = await run([`${faults.origin}/${fault}/${MOD09GA}`], true);
      const peak = Number(long.err.trim().split('\n').pop());
      assert.ok(long.status === 1 && peak > 0 && peak < most * 1024, `${fault}: ${long.err}: a peak of ${peak} KiB`);
    }
    // With a record mode, the standard output holds records alone.
    const failedStac = await run(['--stac', `${nginx.origin}/forbidden/${MOD09GA}`]);
    assert.deepStrictEqual([failedStac.status, failedStac.out], [1, ''], failedStac.err);
    assert.strictEqual(failedStac.err, `${nginx.origin}/forbidden/${MOD09GA}: the server refuses it (HTTP 403): check the credentials\n`);
    // Every granule by URL twice, a failing URL and a local file, run
    // several at once: each FILE's line and message, in order, as its own
    // run gives them.
    const forbidden = `${nginx.origin}/forbidden/x.hdf`;
    const each = [...granules, ...granules].map((name) => `${nginx.origin}/granules/${encodeURIComponent(name)}`);
    const files = [...each.slice(0, 3), forbidden, ...each.slice(3), MOD09GA];
    const alone = await Promise.all(files.map((file) => run([file])));
    const mixed = await run(files);
    assert.strictEqual(mixed.status, 1);
    assert.strictEqual(mixed.out, alone.map((one) => one.out).join(''));
    assert.strictEqual(mixed.err, alone.map((one) => one.err).join(''));
    assert.strictEqual(JSON.parse(alone[3].out).error.kind, 'remote');
    console.log(`npm remote: every granule by URL from nginx and S3, ${cases.length} faults, a mixed run`);
  } finally {
    nginx.stop();
    faults.stop();
    s3.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
