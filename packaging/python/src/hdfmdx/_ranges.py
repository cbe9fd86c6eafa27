"""Granules on a server: hdfmdx-json reads them by ranges that this
process fetches and hands it over a socket pair (the protocol in
docs/remote.md of the project), so that the user's own filesystem (fsspec:
HTTPS with a token, s3fs, ...), credentials and session do the fetching,
and the program needs no network. An ``s3://`` URL is fetched with boto3
where that is installed (each range pinned and bounded here), else with
fsspec's s3fs.

Each object is pinned: its size, and its ETag where the server gives one,
taken when it is opened; a range that comes back short, longer, as other
bytes than asked, or of an object that has changed, fails the granule with
its own message, as does a range that fails three times. Over HTTP and
with boto3 no more of an answer is read than its range and a byte.

Over HTTP and with boto3 the object is opened by asking for its first
bytes, whose answer says its size and ETag too: an object of up to FIRST
bytes is then held whole, and every range of it is answered from memory
(over HTTP its bytes past the first PIECE asked at once, a PIECE a
request); of a larger one the answer is cut after its first KEPT bytes,
which are held, and the rest is read by ranges."""

from __future__ import annotations

import asyncio
import concurrent.futures
import importlib.util
import json
import os
import socket
import threading
import time
from pathlib import Path
from typing import Any, BinaryIO, Callable, Dict, List, Optional, Sequence, Tuple

# What a server's statuses mean: the table the page and the npm package
# follow too (answers.json, beside this file in the wheel).
ANSWERS: Dict[str, Any] = json.loads((Path(__file__).parent / "answers.json").read_text(encoding="utf-8"))
TRIES: int = ANSWERS["tries"]
WHOLE: int = ANSWERS["whole"]["most"]

# What one granule's reading may fetch: each request bounded in time (by
# the run's own time limit where that is shorter), each round of ranges
# the program asks at most ROUND bytes, all of them at most BUDGET bytes,
# and every range within the object; a real granule's metadata takes a few
# MB. A program that asks for more (a run taken over by a crafted granule)
# gets a failure, never the bytes. What it writes is read in bounded
# pieces too: a line of the protocol, a name, the ranges of a round.
FETCH_TIMEOUT = 60.0
ROUND = 64 << 20
BUDGET = 256 << 20
LINE, NAME, RANGES = 1 << 12, 1 << 16, 1 << 16

# What the opening request asks for: an object of up to this many bytes
# costs one request, where its ranges take a round trip each (3 to 24 for
# the real granules, 20 ms each behind bench/remote.py's relay, in which
# time 200 Mbit/s moves 500 KB); a larger one costs these bytes more than
# its ranges (docs/performance.md, "Granules on a server", measures it).
FIRST = 4 << 20
# What is kept of that answer for an object larger than FIRST, which is
# read by ranges: HDF4's first DD block and what the program reads first
# lie in it; the rest of the answer is not read, and its connection is
# closed (the 126 MB granule of bench/remote.sh moved 4.3 MB reading all
# of it). With FIRST no larger, the answer is read whole, as asked.
KEPT = 64 << 10
# Over HTTP the opening asks for the first PIECE bytes; of an object of up
# to FIRST, the rest is asked as soon as that answer says the size, in
# pieces of PIECE, each a request on a connection of its own, so that the
# object comes at the rate of several: behind bench/remote.py's relay a
# granule of 2.5 MB took 0.14 s in one request (docs/performance.md).
PIECE = 1 << 20


def _opening(size: int) -> Tuple[int, bool]:
    """How many bytes of the opening's answer are taken for an object of
    size, and whether the rest of that answer is left unread."""
    if size > FIRST > KEPT:
        return KEPT, True
    return min(FIRST, size), False


def _seconds(deadline: Optional[float]) -> float:
    """How long a request may take: FETCH_TIMEOUT, or what is left of the
    run's time where that is less."""
    if deadline is None:
        return FETCH_TIMEOUT
    return max(0.1, min(FETCH_TIMEOUT, deadline - time.monotonic()))


def _row(status: int) -> Dict[str, Any]:
    """The row of the answers' table that status falls in."""
    return next((row for row in ANSWERS["rows"] if status in row["statuses"]), ANSWERS["other"])


class RangeFailure(Exception):
    """A range or an object that cannot be had; its text is the message the
    granule's line gets."""


def is_remote(source: Any) -> bool:
    """Whether source is read by ranges: an open binary file, or a URL (a
    scheme and ``://``, not ``file://``)."""
    if hasattr(source, "read") and hasattr(source, "seek"):
        return True
    if not isinstance(source, str) or "://" not in source:
        return False
    scheme = source.split("://", 1)[0]
    return scheme.isidentifier() and scheme != "file" and len(scheme) > 1


def name_of(source: Any) -> str:
    """The name a granule's line carries: the URL, or an open file's own name."""
    if isinstance(source, str):
        return source
    for attribute in ("full_name", "path", "name"):
        name = getattr(source, attribute, None)
        if isinstance(name, str) and name:
            return name
    return "<open file>"


def _one_line(error: BaseException) -> str:
    text = " ".join(str(error).split()) or type(error).__name__
    return text[:300]


class _OpenFile:
    """Ranges of an open binary file, read under a lock (one position)."""

    def __init__(self, file: BinaryIO):
        self.file, self.lock = file, threading.Lock()
        with self.lock:
            self.size = file.seek(0, os.SEEK_END)

    def read(self, offset: int, length: int) -> bytes:
        with self.lock:
            self.file.seek(offset)
            return self.file.read(length)


class _Fsspec:
    """Ranges of an object of any filesystem fsspec has, pinned by its ETag
    where the filesystem gives one (HTTP asks with If-Match); asked lists
    the filesystem's own options of each request."""

    def __init__(self, url: str, asked: Optional[Dict[str, Any]] = None):
        import fsspec.core  # type: ignore[import]

        self.fs, self.path = fsspec.core.url_to_fs(url)
        asked = asked or {}
        try:
            info = self.fs.info(self.path, **asked)
        except FileNotFoundError:
            # fsspec's HTTP says that for every failure of its HEAD and GET;
            # a byte asked for says which it was (a refusal, no answer).
            self.fs.cat_file(self.path, start=0, end=1, **asked)
            raise
        if info.get("type") == "directory":
            raise RangeFailure("a folder on the server, not a granule")
        self.size = info.get("size")
        if self.size is None:
            raise RangeFailure("the server does not say the object's size")
        etag = info.get("ETag") or info.get("etag")
        self.options = {"headers": {"If-Match": etag}} if etag and "http" in str(self.fs.protocol) else {}

    def read(self, offset: int, length: int) -> bytes:
        return self.fs.cat_file(self.path, start=offset, end=offset + length, **self.options)


def _whole_taken(answer: Any, size: int) -> None:
    """Fails an answer of the whole object (a 200) that is a web page, or
    that is longer than the answers' bound for a whole object."""
    if answer.headers.get("Content-Type", "").lower().startswith(ANSWERS["page"]["type"]):
        raise RangeFailure(ANSWERS["page"]["message"])
    if size > WHOLE:
        raise RangeFailure(ANSWERS["whole"]["message"].replace("{most}", str(WHOLE)))


def _names_range(content_range: str, offset: int, last: int, size: int) -> bool:
    """Whether a Content-Range answers the range offset-last of an object
    of size: those bytes, or fewer of them from offset (a short answer,
    which the length of the body then tells)."""
    unit, _, rest = content_range.strip().partition(" ")
    span, _, total = rest.partition("/")
    first, _, end = span.partition("-")
    try:
        return unit.lower() == "bytes" and int(first) == offset and offset <= int(end) <= last and int(total) == size
    except ValueError:
        return False


class _Http:
    """Ranges of an object over HTTP(S), on the session and options of
    fsspec's filesystem, each answer checked as it comes: its ETag is the
    pinned one, a 206 names the bytes asked for, and no more of a body is
    read than its range (or, for a 200 with the whole object, than the
    object's size): a server that sends more fails the range at that byte,
    so that no answer takes more memory than what was asked. Each request
    ends by the run's deadline (time.monotonic()), or within FETCH_TIMEOUT.

    Opened by a request for the first FIRST bytes, whose answer pins the
    object (its Content-Range's length, its ETag) and whose bytes are held
    (of an object larger than FIRST, the first KEPT): the ranges within
    them are answered from memory, and all of an object that a server sends
    whole (a 200), up to WHOLE bytes."""

    def __init__(self, url: str, deadline: Optional[float] = None):
        import fsspec.core  # type: ignore[import]
        from fsspec.asyn import sync  # type: ignore[import]

        self.fs, self.path = fsspec.core.url_to_fs(url)
        self.deadline, self.options, self.requests, self.fetched = deadline, {}, 0, 0
        self.size: int = 0
        self.held = b""
        self.held = sync(self.fs.loop, self._get, 0, min(PIECE, FIRST), True)

    def read(self, offset: int, length: int) -> bytes:
        from fsspec.asyn import sync  # type: ignore[import]

        if offset + length <= len(self.held):
            return self.held[offset:offset + length]
        return sync(self.fs.loop, self._get, offset, length, False)

    async def _get(self, offset: int, length: int, opening: bool) -> bytes:
        import aiohttp  # type: ignore[import]

        options = dict(self.fs.kwargs)
        headers = dict(options.pop("headers", {}))
        headers.update(self.options.get("headers", {}))
        # Compressed answers would be inflated without a bound of their own.
        headers.update({"Range": f"bytes={offset}-{offset + length - 1}", "Accept-Encoding": "identity"})
        options["timeout"] = aiohttp.ClientTimeout(total=_seconds(self.deadline))
        session = await self.fs.set_session()
        try:
            async with session.get(self.fs.encode_url(self.path), headers=headers, **options) as answer:
                self.requests += 1
                return await (self._opened(answer, length) if opening else self._taken(answer, offset, length))
        except aiohttp.TooManyRedirects as error:
            raise RangeFailure(ANSWERS["redirects"]["message"]) from error

    async def _opened(self, answer: Any, asked: int) -> bytes:
        """The object's first FIRST bytes (all of it where it is no longer;
        of a larger one, the first KEPT) from the answer to the opening
        request for asked bytes, which pins the object: its size, and its
        ETag, which every later request asks for, the pieces past asked
        among them."""
        if answer.status == 416 and answer.headers.get("Content-Range", "").strip() == "bytes */0":
            return b""  # an empty object has no first byte
        self.fs._raise_not_found_for_status(answer, self.path)
        etag = answer.headers.get("ETag")
        self.options = {"headers": {"If-Match": etag}} if etag else {}
        if answer.status == 206:
            given = answer.headers.get("Content-Range", "")
            total = given.rpartition("/")[2].strip()
            self.size = int(total) if total.isdigit() else 0
            if not self.size or not _names_range(given, 0, min(asked, self.size) - 1, self.size):
                raise RangeFailure(f"the range at 0 came back with other bytes than asked "
                                   f"(Content-Range: {given or 'none'})")
            first, cut = _opening(self.size)
            # What this answer gives; the pieces, each checked as any range
            # (_taken), the rest of the first bytes.
            head = first if cut else min(first, asked)
            pieces = [asyncio.ensure_future(self._get(offset, min(asked, first - offset), False))
                      for offset in range(head, first, asked)]
            try:
                data = await self._body(answer, head - 1 if cut else head)
                if cut:
                    answer.close()
                if len(data) > head:
                    raise RangeFailure(f"the range at 0 came back with more than its {head} bytes")
                if len(data) != head:
                    raise RangeFailure(f"the range at 0 came back with {len(data)} of its {head} bytes")
                data += b"".join(await asyncio.gather(*pieces))
            finally:
                for piece in pieces:
                    # A piece that failed as well is the opening's failure
                    # too, said once.
                    if piece.done() and not piece.cancelled():
                        piece.exception()
                    piece.cancel()
        elif answer.status == 200:
            # The whole object, taken that way only up to the answers'
            # bound; without a Content-Length, as long as its body.
            length = answer.headers.get("Content-Length", "")
            stated = int(length) if length.isdigit() else None
            _whole_taken(answer, stated or 0)
            data = await self._body(answer, WHOLE)
            _whole_taken(answer, len(data))
            first = self.size = len(data) if stated is None else stated
            if len(data) > first:
                raise RangeFailure(f"the range at 0 came back with more than its {first} bytes")
        else:
            raise RangeFailure(f"HTTP {answer.status} to the range at 0")
        if len(data) != first:
            raise RangeFailure(f"the range at 0 came back with {len(data)} of its {first} bytes")
        return data

    async def _body(self, answer: Any, most: int) -> bytes:
        """An answer's body, read no further than a byte past most."""
        data = bytearray()
        while len(data) <= most:
            piece = await answer.content.read(most + 1 - len(data))
            if not piece:
                break
            data += piece
        self.fetched += len(data)
        return bytes(data)

    async def _taken(self, answer: Any, offset: int, length: int) -> bytes:
        """The bytes of the range of length at offset in answer, checked."""
        last = offset + length - 1
        self.fs._raise_not_found_for_status(answer, self.path)
        pinned = self.options.get("headers", {}).get("If-Match")
        if pinned and answer.headers.get("ETag") not in (None, pinned):
            raise RangeFailure("the object changed on the server while it was read")
        if answer.status == 206:
            given = answer.headers.get("Content-Range", "")
            if not _names_range(given, offset, last, self.size):
                raise RangeFailure(f"the range at {offset} came back with other bytes than asked "
                                   f"(Content-Range: {given or 'none'})")
            want = length
        elif answer.status == 200:
            # A server that answered the opening with a range and now sends
            # the whole object.
            _whole_taken(answer, self.size)
            want = self.size
        else:
            raise RangeFailure(f"HTTP {answer.status} to the range at {offset}")
        data = await self._body(answer, want)
        if len(data) > want:
            raise RangeFailure(f"the range at {offset} came back with more than its {want} bytes")
        if answer.status == 206 and len(data) != want:
            raise RangeFailure(f"the range at {offset} came back with {len(data)} of its {want} bytes")
        if answer.status == 200:
            if len(data) != self.size:
                raise RangeFailure(f"the range at {offset} came back as an object of {len(data)} bytes, "
                                   f"not {self.size}")
            return data[offset:offset + length]
        return data


# boto3's sessions and the making of their clients are not safe in threads
# (older botocore fails with KeyError 'default_config_resolver' or
# 'endpoint_resolver' when several threads make clients at once): each
# object gets a session of its own, made under this lock.
_BOTO3_LOCK = threading.Lock()


class _Boto3:
    """Ranges of an S3 object with boto3, pinned by its ETag (If-Match);
    the endpoint from AWS_ENDPOINT_URL_S3 or AWS_ENDPOINT_URL where set.
    Each wait for the server ends by the run's deadline, as it is when the
    object is opened. Opened, as over HTTP, by a request for its first
    FIRST bytes, which are held (of a larger object, the first KEPT)."""

    def __init__(self, url: str, deadline: Optional[float] = None):
        import boto3  # type: ignore[import]
        from botocore.config import Config  # type: ignore[import]

        bucket, _, key = url[len("s3://"):].partition("/")
        endpoint = os.environ.get("AWS_ENDPOINT_URL_S3") or os.environ.get("AWS_ENDPOINT_URL")
        # Tried again here, not by botocore, so that a run's time bounds it.
        timeout = _seconds(deadline)
        config = Config(connect_timeout=timeout, read_timeout=timeout, retries={"total_max_attempts": 1})
        with _BOTO3_LOCK:
            self.client = boto3.session.Session().client("s3", endpoint_url=endpoint, config=config)
        self.bucket, self.key, self.requests, self.fetched = bucket, key, 0, 0
        self.size, self.etag, self.held = 0, None, b""
        self.held = self._opened()

    def _opened(self) -> bytes:
        """The object's first FIRST bytes (all of it where it is no longer;
        of a larger one, the first KEPT), whose answer pins it: its size
        and ETag."""
        from botocore.exceptions import ClientError  # type: ignore[import]

        try:
            self.requests += 1
            answer = self._asked(self.client.get_object, Bucket=self.bucket, Key=self.key, Range=f"bytes=0-{FIRST - 1}")
        except ClientError as error:
            if _status(error) != 416:
                raise
            # An empty object has no first byte.
            head = self._asked(self.client.head_object, Bucket=self.bucket, Key=self.key)
            self.size, self.etag = head["ContentLength"], head.get("ETag")
            return b""
        body = answer["Body"]
        cut = False
        try:
            self.etag = answer.get("ETag")
            given = answer.get("ContentRange")
            if given is None:
                # An endpoint that sends the whole object, taken that way
                # only up to the answers' bound.
                self.size = answer["ContentLength"]
                if self.size > WHOLE:
                    raise RangeFailure(ANSWERS["whole"]["message"].replace("{most}", str(WHOLE)))
                first = self.size
            else:
                total = given.rpartition("/")[2].strip()
                self.size = int(total) if total.isdigit() else 0
                if not self.size or not _names_range(given, 0, min(FIRST, self.size) - 1, self.size):
                    raise RangeFailure(f"the range at 0 came back with other bytes than asked (Content-Range: {given})")
                first, cut = _opening(self.size)
            data = body.read(first if cut else first + 1)
        finally:
            body.close()
        if len(data) > first:
            raise RangeFailure(f"the range at 0 came back with more than its {first} bytes")
        if len(data) != first:
            raise RangeFailure(f"the range at 0 came back with {len(data)} of its {first} bytes")
        self.fetched += len(data)
        return data

    @staticmethod
    def _asked(call: Callable[..., Any], **arguments: Any) -> Any:
        try:
            return call(**arguments)
        except RecursionError as error:
            # botocore follows an S3 redirect by asking where the bucket is,
            # which a server that redirects every request answers with
            # another redirect, without end.
            raise RangeFailure(ANSWERS["redirects"]["message"]) from error

    def read(self, offset: int, length: int) -> bytes:
        if offset + length <= len(self.held):
            return self.held[offset:offset + length]
        self.requests += 1
        options = {"IfMatch": self.etag} if self.etag else {}
        last = offset + length - 1
        answer = self._asked(self.client.get_object, Bucket=self.bucket, Key=self.key, Range=f"bytes={offset}-{last}",
                             **options)
        body = answer["Body"]
        try:
            if self.etag and answer.get("ETag") not in (None, self.etag):
                raise RangeFailure("the object changed on the server while it was read")
            given = answer.get("ContentRange")
            if given is not None and not _names_range(given, offset, last, self.size):
                raise RangeFailure(f"the range at {offset} came back with other bytes than asked "
                                   f"(Content-Range: {given})")
            # No more of the body than the range: a longer one fails here.
            data = body.read(length + 1)
        finally:
            body.close()
        if len(data) > length:
            raise RangeFailure(f"the range at {offset} came back with more than its {length} bytes")
        self.fetched += len(data)
        return data


def _opener(source: Any, deadline: Optional[float]) -> Callable[[], Any]:
    if not isinstance(source, str):
        return lambda: _OpenFile(source)
    if source.startswith("s3://") and importlib.util.find_spec("boto3") is not None:
        return lambda: _Boto3(source, deadline)
    if source.split("://", 1)[0] in ("http", "https"):
        return lambda: _Http(source, deadline)
    return lambda: _Fsspec(source)


def prepare(source: str) -> None:
    """Imports what reading source (a URL, or its scheme and ``://``)
    needs and makes its filesystem, ahead of the first granule; what fails
    here, that granule's reading says."""
    try:
        if source.startswith("s3://") and importlib.util.find_spec("boto3") is not None:
            import boto3  # type: ignore[import]  # noqa: F401
            import botocore.config  # type: ignore[import]  # noqa: F401
        else:
            import fsspec.core  # type: ignore[import]

            fsspec.core.url_to_fs(source)
    except Exception:  # any filesystem's own errors
        pass


def _status(error: BaseException) -> Optional[int]:
    """The HTTP status a failure carries: aiohttp's, or botocore's."""
    status = getattr(error, "status", None)
    response = getattr(error, "response", None)
    if isinstance(response, dict):
        status = response.get("ResponseMetadata", {}).get("HTTPStatusCode", status)
    return status


def _status_of(error: BaseException) -> Optional[int]:
    """The status a failure stands for: its own, or 404 for a filesystem's
    FileNotFoundError and 403 for its PermissionError."""
    status = _status(error) or getattr(error, "code", None)
    if isinstance(status, int):
        return status
    if isinstance(error, FileNotFoundError):
        return 404
    if isinstance(error, PermissionError):
        return 403
    return None


REMOTE_EXTRA = "pip install 'hdfmdx[remote]'"


def _why(error: BaseException) -> str:
    """A failure's message: what to install, where a module is missing; its
    status's, as the answers' table words it; or that no answer came."""
    if isinstance(error, ImportError):
        module = (error.name or str(error)).split(".")[0]
        return f"reading it needs the module {module}, which is not installed ({REMOTE_EXTRA})"
    status = _status_of(error)
    if status is None:
        return "no answer from the server: " + _one_line(error)
    return _row(status)["message"].replace("{status}", str(status))


def _permanent(error: BaseException) -> bool:
    status = _status_of(error)
    return isinstance(error, (RangeFailure, ImportError)) or (status is not None and not _row(status)["again"])


def _failed(message: str) -> bytes:
    """The protocol's answer of a failure."""
    return b"FAIL " + message.encode("utf-8", "replace") + b"\n"


def _tried(what: Callable[[], Any], ended: Optional[threading.Event] = None) -> Any:
    """what(), tried up to TRIES times while its failure may pass and the
    run it serves has not ended."""
    for attempt in range(TRIES):
        try:
            return what()
        except RangeFailure:
            raise
        except Exception as error:  # any filesystem's own errors
            if _permanent(error) or attempt == TRIES - 1 or (ended is not None and ended.is_set()):
                raise RangeFailure(_why(error) + (f" ({TRIES} tries)" if not _permanent(error) else "")) from error
    raise AssertionError("not reached")


class Served:
    """One run's granule, served on a socket pair: the child's end,
    ``child``, is passed to hdfmdx-json as --ranges-from; the requests are
    answered on a thread until the child closes its end. ``rounds``,
    ``ranges`` and ``bytes`` count what it asked, ``requests`` and
    ``fetched`` what the object took. timeout: the run's own
    time limit, by whose end every request over HTTP ends too; budget: the
    bytes it may fetch in all."""

    def __init__(self, source: Any, workers: int = 8, timeout: Optional[float] = None, budget: int = BUDGET):
        self.name = name_of(source)
        self.open = _opener(source, time.monotonic() + timeout if timeout else None)
        self.parent, self.child = socket.socketpair()
        self.workers, self.budget = workers, budget
        self.ended = threading.Event()
        self.rounds = self.ranges = self.bytes = 0
        self.target: Optional[Any] = None
        self.thread = threading.Thread(target=self._serve, name="hdfmdx-ranges", daemon=True)

    def __enter__(self) -> "Served":
        self.thread.start()
        return self

    def __exit__(self, *_: Any) -> None:
        self.ended.set()
        self.child.close()
        # A child stopped at its time limit may leave a fetch hanging: the
        # thread ends at its next write, to the socket closed here.
        self.thread.join(timeout=5)
        self.parent.close()

    @property
    def requests(self) -> int:
        """The requests the object took, where its reader counts them."""
        return getattr(self.target, "requests", 0)

    @property
    def fetched(self) -> int:
        """The bytes those requests brought."""
        return getattr(self.target, "fetched", 0)

    def started(self) -> None:
        """The child has its end: this process closes its copy."""
        self.child.close()

    def _serve(self) -> None:
        # Buffered reads give whole lines and exact lengths; sendall writes
        # all of an answer, however large.
        stream = self.parent.makefile("rb")
        # Made at the first round that fetches: a held object never needs it.
        pool = _Pool(self.workers)
        target: Optional[Any] = None
        failure: Optional[str] = None
        try:
            # The object is opened at once, while the program starts: the
            # opening request needs nothing the program says.
            early: Optional[Tuple[Optional[Any], Optional[str]]] = self._opened()
            while True:
                line = stream.readline(LINE)
                if not line:
                    return
                word, _, count = line.decode("ascii", "replace").strip().partition(" ")
                bound = {"OPEN": NAME, "RANGES": RANGES}.get(word)
                if bound is not None and not 0 <= int(count) <= bound:
                    # Past it the stream cannot be followed: the run ends here.
                    self.parent.sendall(_failed(f"the program asked for {word} of {count}, past the bound of {bound}"))
                    return
                if word == "OPEN":
                    stream.read(int(count))  # the name; one run serves one object
                    target, failure = early or self._opened()
                    early = None
                    if target is None:
                        self.parent.sendall(_failed(failure or "not opened"))
                    else:
                        # The bytes held already cost the program no request:
                        # it asks for them in its first round.
                        held = len(getattr(target, "held", b""))
                        self.parent.sendall(b"SIZE %d" % target.size + (b" %d\n" % held if held else b"\n"))
                elif word == "RANGES":
                    ranges = [tuple(int(n) for n in stream.readline(LINE).split()) for _ in range(int(count))]
                    self.rounds += 1
                    self.ranges += len(ranges)
                    self.bytes += sum(length for _, length in ranges)
                    refused = self._refused(target, ranges)
                    self.parent.sendall(_failed(refused) if refused else self._answer(pool, target, failure, ranges))
                else:
                    return
        except (OSError, ValueError):
            return
        finally:
            pool.shutdown(wait=False)
            stream.close()
            # A child still writing learns at once that nothing is read.
            try:
                self.parent.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def _opened(self) -> Tuple[Optional[Any], Optional[str]]:
        """The object opened, or why it cannot be."""
        try:
            self.target = _tried(self.open, self.ended)
            return self.target, None
        except RangeFailure as error:
            return None, str(error)

    def _refused(self, target: Any, ranges: Sequence[Tuple[int, int]]) -> Optional[str]:
        """Why the round the program asked is not fetched, if it is not: a
        range outside the object, a round or a total past the bounds."""
        size = target.size if target is not None else 0
        for offset, length in ranges:
            if target is not None and (offset < 0 or length < 0 or offset + length > size):
                return f"the program asked for {length} bytes at {offset}, outside the object's {size}"
        asked = sum(length for _, length in ranges)
        if asked > ROUND:
            return f"the program asked for {asked} bytes at once, past the bound of {ROUND}"
        if self.bytes > self.budget:
            return f"the program asked for {self.bytes} bytes in all, past the budget of {self.budget}"
        return None

    def _answer(self, pool: "_Pool", target: Any, failure: Optional[str], ranges: Sequence[Tuple[int, int]]) -> bytes:
        if target is None:
            return _failed(failure or "not opened")

        def one(piece: Tuple[int, int]) -> bytes:
            offset, length = piece
            data = _tried(lambda: target.read(offset, length), self.ended)
            if len(data) == target.size and length < target.size:
                data = data[offset:offset + length]  # a server that sends the whole object
            if len(data) != length:
                raise RangeFailure(f"the range at {offset} came back with {len(data)} of its {length} bytes")
            return data

        held = len(getattr(target, "held", b""))
        try:
            if all(offset + length <= held for offset, length in ranges):
                pieces: List[bytes] = [one(piece) for piece in ranges]
            else:
                pieces = list(pool.get().map(one, ranges))
        except RangeFailure as error:
            return _failed(str(error))
        return b"".join(b"DATA %d\n" % len(piece) + piece for piece in pieces)


class _Pool:
    """The threads that fetch a round's ranges at once, started when first
    asked for."""

    def __init__(self, workers: int):
        self.workers = workers
        self.pool: Optional[concurrent.futures.ThreadPoolExecutor] = None

    def get(self) -> concurrent.futures.ThreadPoolExecutor:
        if self.pool is None:
            self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=self.workers)
        return self.pool

    def shutdown(self, wait: bool) -> None:
        if self.pool is not None:
            self.pool.shutdown(wait=wait)
