"""The metadata of HDF-EOS granules, from Python, through the programs
``hdfmdx`` and ``hdfmdx-json`` that come with this package.

Every call runs the program as a child process, so HDF4 never runs inside
the interpreter: a damaged granule that crashes it raises HdfmdxError and
takes nothing else down.
"""

from __future__ import annotations

import os
import shutil
import tempfile
from pathlib import Path
from typing import Any, Dict, Optional

from ._catalog import stac_collections, write_catalog
from ._granules import granules
from ._many import Result, read_many
from ._programs import HdfmdxError, StrPath, document, program, run
from ._ranges import is_remote

__all__ = ["HdfmdxError", "Result", "__version__", "build", "extract", "granules", "output_name", "read", "read_many",
           "sample", "stac_collections", "stac_item", "summary", "umm_g", "write_catalog"]

try:
    from importlib.metadata import PackageNotFoundError, version

    __version__ = version("hdfmdx")
except (ImportError, PackageNotFoundError):  # a Python before 3.8, or not installed
    __version__ = "unknown"

_here = Path(__file__).resolve().parent
# "release": a release wheel, its static programs with HDF4 and HDF5 linked
# in; "clone": built by pip from a clone, its programs linked against that
# machine's HDF4 and HDF5; "source": the package's sources, not installed.
build = (_here / "_build.txt").read_text(encoding="utf-8").strip() if (_here / "_build.txt").is_file() else "source"


def sample() -> Path:
    """The sample granule the package carries; ``sample.expected`` beside
    it is the text ``hdfmdx`` writes for it, byte for byte."""
    return _here / "sample" / "sample.hdf"


def output_name(path: StrPath, suffix: str = ".met") -> str:
    """The name of a granule's result, by the rule the job script, the page
    and the recipes follow (docs/names.md of the project): a final ``.hdf``
    replaced by suffix, any other name with suffix appended. Only the
    file's name counts; the folder stays as given."""
    name = os.fspath(path)
    return (name[:-4] if name.endswith(".hdf") else name) + suffix


def extract(path: StrPath) -> bytes:
    """The exact bytes that ``hdfmdx`` writes for the granule at path: its
    CollectionMetadata, CoreMetadata and ArchiveMetadata chunks, in order,
    nothing added (on Windows, with each line end written as CRLF, as the
    program writes its text file there).

    Raises HdfmdxError when the granule cannot be opened or the run ends
    badly. The program's output goes to a folder of its own, removed on
    every path, Ctrl-C included.
    """
    granule = os.fspath(path)
    folder = tempfile.mkdtemp(prefix="hdfmdx-")
    try:
        output = os.path.join(folder, "metadata.met")
        run(granule, [program("hdfmdx"), granule, output], timeout=None, memory=None)
        with open(output, "rb") as text:
            return text.read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def _source(path: Any) -> Any:
    return path if is_remote(path) else os.fspath(path)


def read(path: Any, timeout: Optional[float] = None) -> Dict[str, Any]:
    """The granule's line of ``hdfmdx-json`` as a dict: ``file``, and
    ``documents``, one for each metadata group the granule has, each with
    its ``group`` and its parsed ``metadata`` (docs/json.md of the
    project). A metadata text (a .met file) works too, and an HDF-EOS5
    granule (.he5) where the package's programs read HDF-EOS5 (built from
    source; the release's do not yet).

    Its ``outcome`` says what the granule gave: ``metadata``; ``none``, with
    no documents; or ``partial``, its documents what was read, with the
    chunks that exist but could not be read named in ``unread`` and the
    texts that do not parse (each lost alone) in ``unparsed``. A file whose
    outcome is ``failed`` (missing, a folder, empty, cut short, HDF5
    without HDF-EOS, a text that does not parse) raises HdfmdxError with that reason as
    ``message`` and ``kind``, and so does a run that ends badly (a crash of
    HDF4).

    path may also be a granule on a server: a URL (``https://``, ``s3://``,
    any that fsspec and the filesystems installed beside it know, with
    their credentials; ``s3://`` with boto3, or s3fs where boto3 is not
    installed),
    or an open binary file (an fsspec or s3fs file, ...). It is then read
    by ranges, only the parts the metadata needs; the result is the same as
    for a local copy, its ``file`` the URL. A range that fails, comes back
    short or finds the object changed raises HdfmdxError of kind
    ``remote`` (docs/remote.md of the project).

    timeout bounds the whole reading in seconds, fetching included (each
    request then has at most that long): past it, HdfmdxError says so and
    nothing of the reading is left going. None, the default: no bound but
    each request's own 60 s.
    """
    return document(_source(path), timeout=timeout, memory=None)


def stac_item(path: Any, timeout: Optional[float] = None) -> Dict[str, Any]:
    """The granule's STAC 1.0.0 Item, as ``hdfmdx-json --stac`` makes it
    (docs/records.md of the project): its id, collection, footprint
    (GeoJSON, split at the antimeridian), time range, platforms and
    instruments, cloud cover, the ECS facts under the ``ecs:`` prefix, and
    assets for the granule, its metadata text and its grids' fields. A partial granule's Item is made of what was read. Raises
    HdfmdxError as ``read`` does, of kind ``record`` for a granule whose
    metadata lacks what an Item needs (a time range), and with ``outcome``
    ``none`` (no kind) for one without metadata."""
    return document(_source(path), timeout=timeout, memory=None, record="stac")


def umm_g(path: Any, timeout: Optional[float] = None) -> Dict[str, Any]:
    """The granule's UMM-G 1.6.6 record, as ``hdfmdx-json --umm-g`` makes
    it. Raises HdfmdxError as ``stac_item`` does (kind ``record`` where the
    metadata lacks a production time or the collection's short name and
    version)."""
    return document(_source(path), timeout=timeout, memory=None, record="umm-g")


def summary(path: Any, timeout: Optional[float] = None) -> Dict[str, Any]:
    """The granule's flat summary, as ``hdfmdx-json --summary`` makes it: a
    row for a data frame (id, short name, version, begin and end, bbox, the
    footprint as GeoJSON text, the PSAs as ``psa:NAME``, ...). Raises
    HdfmdxError as ``read`` does, and with ``outcome`` ``none`` for a
    granule without metadata."""
    return document(_source(path), timeout=timeout, memory=None, record="summary")
