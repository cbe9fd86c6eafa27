// The page's reading of a granule on a web server (web/ranges.js): the
// bytes asked for, across blocks, from a server that takes ranges or sends
// the object whole; and each way a server can fail a granule an error of its
// own, never bytes that are not the object's: a refusal, a range it does
// not name, a changed object, a short answer, requests that fail (tried
// three times) and a server error that passes.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import test from 'node:test';

const require = createRequire(import.meta.url);
const { openRemote, RangeFailure } = require('../../web/ranges.js');
const answers = require('../../web/answers.json');

const object = Uint8Array.from({ length: 2500 }, (_, i) => (i * 7) % 251);

// A server of object; fault(n, answer) may change the n-th answer (from 1)
// or throw for a request that fails on the way.
function server(fault = (n, answer) => answer) {
  let n = 0;
  const request = (url, first, last) => {
    n += 1;
    const end = Math.min(last, object.length - 1);
    const answer = first >= object.length ? { status: 416, range: `bytes */${object.length}`, etag: '"a"', bytes: new Uint8Array(0) }
      : { status: 206, range: `bytes ${first}-${end}/${object.length}`, etag: '"a"', bytes: object.slice(first, end + 1) };
    return fault(n, answer);
  };
  request.count = () => n;
  return request;
}

test('the bytes asked for, from the first block and from ranges after it', () => {
  const request = server();
  const remote = openRemote('https://example.org/g.hdf', request, 1000);
  assert.equal(remote.size, 2500);
  assert.deepEqual(remote.read(10, 20), object.slice(10, 20));
  assert.equal(request.count(), 1, 'the first block answers from what it already has');
  assert.deepEqual(remote.read(1000, 2500), object.slice(1000, 2500));
  assert.equal(request.count(), 2);
});

test('a server that sends the object whole, and an empty object', () => {
  const whole = openRemote('u', server((n, answer) => ({ ...answer, status: 200, range: null, bytes: object })), 1000);
  assert.equal(whole.size, 2500);
  assert.deepEqual(whole.read(2000, 2500), object.slice(2000));
  const empty = openRemote('u', () => ({ status: 416, range: 'bytes */0', etag: null, bytes: new Uint8Array(0) }), 1000);
  assert.equal(empty.size, 0);
});

const failures = [
  // what, the fault, the message's words, when (0: at opening, else at the read of 1000..2000)
  ['a refusal', (n, answer) => ({ ...answer, status: 403 }), /refuses it \(HTTP 403\): check the credentials$/, 0],
  ['no such object', (n, answer) => ({ ...answer, status: 404 }), /no such object \(HTTP 404\)$/, 0],
  ['a web page (a login) for the granule', (n, answer) => ({ ...answer, status: 200, range: null, type: 'text/html; charset=utf-8' }),
    /a web page, not the granule/, 0],
  ['the whole object, longer than the bound', (n, answer) => ({ ...answer, status: 200, range: null,
    bytes: new Uint8Array(answers.whole.most + 1) }), /sends the object whole, not by ranges, .* 268435456 bytes/, 0],
  ['a range the server does not name', (n, answer) => ({ ...answer, range: null }), /Access-Control-Expose-Headers/, 0],
  ['another ETag', (n, answer) => (n > 1 ? { ...answer, etag: '"b"' } : answer), /changed on the server/, 1],
  ['another length', (n, answer) => (n > 1 ? { ...answer, range: answer.range.replace('/2500', '/2600') } : answer),
    /changed on the server/, 1],
  ['the whole object for a later range', (n, answer) => (n > 1 ? { ...answer, status: 200, range: null, bytes: object } : answer),
    /changed on the server .*whole object/, 1],
  ['a short answer', (n, answer) => (n > 1 ? { ...answer, bytes: answer.bytes.slice(0, 10) } : answer), /short answer.*10 bytes/, 1],
  ['a short first block', (n, answer) => ({ ...answer, bytes: answer.bytes.slice(0, 10) }), /short answer/, 0],
  ['another range than asked', (n, answer) => (n > 1 ? { ...answer, range: answer.range.replace(/^bytes \d+/, 'bytes 0') } : answer),
    /other bytes than asked/, 1],
  ['a refusal later', (n, answer) => (n > 1 ? { ...answer, status: 403 } : answer),
    /refuses it \(HTTP 403\): check the credentials for bytes 1000-1999/, 1],
  ['requests that keep failing', (n, answer) => { if (n > 1) throw new Error('NetworkError'); return answer; },
    /no answer .* after 3 tries \(NetworkError\)/, 1],
  ['a request that says why (a redirect loop), not tried again',
    (n, answer) => { if (n === 2) throw new RangeFailure(answers.redirects.message); return answer; },
    /^the server redirects it from address to address without end \(a redirect loop\)$/, 1],
  ['a server that keeps failing', (n, answer) => (n > 1 ? { ...answer, status: 503 } : answer),
    /the server failed \(HTTP 503\) \(3 tries\) for bytes/, 1],
];
for (const [what, fault, words, when] of failures) {
  test(`an error of its own: ${what}`, () => {
    const open = () => openRemote('u', server(fault), 1000);
    if (when === 0) {
      assert.throws(open, (error) => error instanceof RangeFailure && words.test(error.message));
    } else {
      const remote = open();
      assert.throws(() => remote.read(1000, 2000), (error) => error instanceof RangeFailure && words.test(error.message));
    }
  });
}

test('a request that fails on the way, or a server error, is tried again, three times in all', () => {
  const flaky = server((n, answer) => {
    if (n === 2) throw new Error('NetworkError');
    return n === 3 ? { ...answer, status: 502 } : answer;
  });
  const remote = openRemote('u', flaky, 1000);
  assert.deepEqual(remote.read(1000, 2000), object.slice(1000, 2000));
  assert.equal(flaky.count(), 4);
});

// The table the Python package follows too: each status its message, and
// tried again as often as the table says.
for (const row of [...answers.rows, { ...answers.other, statuses: [418] }]) {
  test(`the answers' table: ${row.statuses.join(', ')}`, () => {
    for (const status of row.statuses) {
      const request = server((n, answer) => ({ ...answer, status }));
      const again = row.again ? ` (${answers.tries} tries)` : '';
      assert.throws(() => openRemote('u', request, 1000),
        (error) => error instanceof RangeFailure && error.message === row.message.replace('{status}', status) + again);
      assert.equal(request.count(), row.again ? answers.tries : 1);
    }
  });
}
