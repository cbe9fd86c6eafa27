"""Which files below a folder are granules: told by their first bytes as
hdfmdx-json tells them (granules.json, which the page loads too), never by
their names."""

from __future__ import annotations

import json
import os
from pathlib import Path
from typing import List, Tuple

from ._programs import StrPath

_TABLE = json.loads((Path(__file__).parent / "granules.json").read_text(encoding="utf-8"))
_SIGNATURES: List[Tuple[bytes, List[int]]] = [(bytes.fromhex(row["bytes"]), row["at"]) for row in _TABLE["signatures"]]
_READ = max(offset + len(signature) for signature, offsets in _SIGNATURES for offset in offsets)


def _is_granule(path: str) -> bool:
    try:
        with open(path, "rb") as f:
            head = f.read(_READ)
    except OSError:
        return True  # its run says why it cannot be read
    if not head:
        return True  # a download that never started: its run fails, and says so
    return any(head[offset:offset + len(signature)] == signature for signature, offsets in _SIGNATURES
               for offset in offsets)


def granules(folder: StrPath) -> List[Path]:
    """Every file below ``folder`` that is a granule by its first bytes (an
    HDF4, netCDF or HDF5 file, whatever its name: ``.hdf``, ``.HDF``,
    ``.he2``, ``.he5``, ``.nc``, ...), subfolders included, in the order of
    their paths; an empty file or one that cannot be read is among them,
    its run saying why (as the page takes them)."""
    found = []
    for where, folders, files in os.walk(folder):
        folders.sort()
        found.extend(Path(where, name) for name in files if _is_granule(os.path.join(where, name)))
    return sorted(found)
