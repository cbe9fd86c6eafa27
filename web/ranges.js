// A granule on a web server, read by Range requests, a block at a time, for
// the worker (worker.js). The object is pinned by its length and, where the
// server gives one, its ETag: a range of another length or ETag, a short
// range, a refusal or a failed request is an error of the granule with its
// own message, raised below HDF4, which would take a failed read for a
// missing attribute. What each status means, its message and whether it is
// tried again, is answers.json's, which the Python package follows too:
// the worker gives it to useAnswers, Node loads it beside this file.
// Requests that fail on the way are tried as often as a status that is
// tried again. request(url, first, last) does one request, for
// bytes first..last, and gives { status, range, etag, type, bytes } (range,
// etag, type: the Content-Range, ETag and Content-Type headers, or null) or
// throws (a RangeFailure where its own words say why); the worker's makes a
// synchronous XMLHttpRequest, the tests' their own.
'use strict';

class RangeFailure extends Error {}

let answers = typeof require === 'function' ? require('./answers.json') : null;

// The answers' table, where no require loads it (the page's worker).
function useAnswers(table) {
  answers = table;
}

// The row of answers.json that status falls in.
function rowOf(status) {
  return answers.rows.find((row) => row.statuses.includes(status)) || answers.other;
}

// The message of a status, as answers.json words it, after tries where it
// was tried again.
function describeStatus(status) {
  const row = rowOf(status);
  return row.message.replace('{status}', String(status)) + (row.again ? ` (${answers.tries} tries)` : '');
}

// The bytes the server gave for first..last, tried again where the request
// itself failed or its status is one tried again.
function ask(url, request, first, last, noAnswer) {
  for (let attempt = 1; ; attempt++) {
    let answer = null;
    try {
      answer = request(url, first, last);
    } catch (error) {
      if (error instanceof RangeFailure) throw error;
      if (attempt === answers.tries) {
        throw new RangeFailure(`no answer from the server for bytes ${first}-${last} after ${answers.tries} tries ` +
          `(${error.message || error})${noAnswer}`);
      }
      continue;
    }
    if (rowOf(answer.status).again && attempt < answers.tries) continue;
    return answer;
  }
}

// The remote object at url: { size, read(first, end) } with read giving
// the bytes first..end-1 as a Uint8Array, end within the size. block is the
// size of the first request; noAnswer ends the message of a server that
// does not answer (by default, for the page: CORS may be why).
function openRemote(url, request, block, noAnswer = '; a server of another origin must also allow this page (CORS)') {
  const first = ask(url, request, 0, block - 1, noAnswer);
  if (first.status === 416) return { size: 0, read: () => new Uint8Array(0) };
  if (first.status === 200 && (first.type || '').toLowerCase().startsWith(answers.page.type)) {
    throw new RangeFailure(answers.page.message);
  }
  if (first.status === 200) {
    // The server does not take ranges: it sent the object whole, which is
    // taken only up to a bound (the npm package's requests read no more).
    const whole = first.bytes;
    if (whole.length > answers.whole.most) {
      throw new RangeFailure(answers.whole.message.replace('{most}', String(answers.whole.most)));
    }
    return { size: whole.length, read: (from, end) => whole.subarray(from, end) };
  }
  if (first.status !== 206) throw new RangeFailure(describeStatus(first.status));
  const parsed = /^bytes (\d+)-(\d+)\/(\d+)$/.exec(first.range || '');
  if (!parsed) {
    throw new RangeFailure('the server gave a range without saying which (Content-Range); ' +
      'a server of another origin must expose it to this page (Access-Control-Expose-Headers)');
  }
  const size = Number(parsed[3]);
  const { etag } = first;
  const check = (answer, from, last) => {
    // A browser's cache asks with If-Range, which the server answers with
    // the whole object where it is no longer the one first read.
    if (answer.status === 200) {
      throw new RangeFailure(`the object changed on the server while it was read (bytes ${from}-${last} ` +
        'came back as a whole object)');
    }
    if (answer.status !== 206) throw new RangeFailure(`${describeStatus(answer.status)} for bytes ${from}-${last}`);
    const got = /^bytes (\d+)-(\d+)\/(\d+)$/.exec(answer.range || '');
    if (!got || Number(got[3]) !== size || (etag && answer.etag && answer.etag !== etag)) {
      throw new RangeFailure(`the object changed on the server while it was read (bytes ${from}-${last}: ` +
        `${answer.range || 'no Content-Range'}${answer.etag ? ', ETag ' + answer.etag : ''}; ` +
        `it was ${size} bytes${etag ? ', ETag ' + etag : ''})`);
    }
    const wanted = Math.min(last, size - 1) - from + 1;
    if (Number(got[1]) !== from || answer.bytes.length !== wanted) {
      throw new RangeFailure(`${answer.bytes.length < wanted ? 'a short answer' : 'an answer of other bytes than asked'} ` +
        `from the server: ${answer.bytes.length} bytes (${answer.range}) for bytes ${from}-${last}`);
    }
    return answer.bytes;
  };
  const head = check(first, 0, block - 1);
  return {
    size,
    read(from, end) {
      if (end <= head.length) return head.subarray(from, end);
      return check(ask(url, request, from, end - 1, noAnswer), from, end - 1);
    },
  };
}

// Reads of source ({ size, read(from, end) }) through blocks of block
// bytes, each read once while it is held, at most held of them: the read
// (buffer, offset, length, position) copies what lies within the size and
// gives how many bytes; fetched(data) is told of each block read.
function blockReader(source, block, held, fetched) {
  const blocks = new Map();
  const take = (index) => {
    let data = blocks.get(index);
    if (data) {
      blocks.delete(index);
    } else {
      data = source.read(index * block, Math.min((index + 1) * block, source.size));
      fetched(data);
      if (blocks.size === held) blocks.delete(blocks.keys().next().value);
    }
    blocks.set(index, data);
    return data;
  };
  return (buffer, offset, length, position) => {
    const end = Math.min(source.size, position + length);
    let done = 0;
    while (position + done < end) {
      const at = position + done;
      const index = Math.floor(at / block);
      const data = take(index);
      const from = at - index * block;
      const n = Math.min(data.length - from, end - at);
      buffer.set(data.subarray(from, from + n), offset + done);
      done += n;
    }
    return done;
  };
}

if (typeof module !== 'undefined') module.exports = { openRemote, blockReader, RangeFailure, useAnswers, describeStatus };
