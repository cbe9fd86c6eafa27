"""STAC Collections and a static catalogue of local granules, from the
program's ``--stac`` and ``--stac-collection`` lines: each Collection and
Item written as the program made it, at the path its links name."""

from __future__ import annotations

import json
import os
import shutil
import tempfile
import urllib.parse
from typing import Any, Dict, Iterable, List, Optional

from ._programs import HdfmdxError, StrPath, _object, program, run


def _lines(paths: List[str], mode: str, timeout: Optional[float]) -> List[Dict[str, Any]]:
    """The program's lines in mode over paths: the records it made; a FILE
    without one is left out (its outcome line says why), a run that ends
    badly raises HdfmdxError."""
    folder = tempfile.mkdtemp(prefix="hdfmdx-")
    try:
        outcomes = os.path.join(folder, "outcomes.jsonl")
        arguments = [program("hdfmdx-json"), mode, f"--outcomes={outcomes}", "--"] + paths
        try:
            out = run(paths[0], arguments, timeout, None)
        except HdfmdxError as error:
            if error.status != 1:
                raise
            out = error.output or b""
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return [_object(paths[0], line, 0) for line in out.splitlines()]


def _local(paths: Iterable[StrPath]) -> List[str]:
    names = [os.fspath(path) for path in paths]
    if not names:
        raise ValueError("no granules given")
    for name in names:
        if "://" in name:
            raise ValueError(f"{name}: a catalogue is made of local granules, as GDAL opens their grids")
    # "-" would be the standard input to hdfmdx-json; here it is a file.
    return [os.path.join(".", name) if name == "-" else name for name in names]


def stac_collections(paths: Iterable[StrPath], timeout: Optional[float] = None) -> List[Dict[str, Any]]:
    """The STAC 1.0.0 Collections of the granules at paths, as
    ``hdfmdx-json --stac-collection`` makes them (docs/records.md of the
    project): one for each collection among their Items, in the order first
    met, its extent holding them. A granule without an Item is left out."""
    return _lines(_local(paths), "--stac-collection", timeout)


def _segment(href: str, where: str) -> str:
    """The one path segment a link's part names, decoded; ValueError for
    one that would leave its folder."""
    name = urllib.parse.unquote(href)
    if name in ("", ".", "..") or "/" in name or "\\" in name or "\0" in name:
        raise ValueError(f"{where}: {href!r} is no name of a file in its folder")
    return name


def _write(path: str, record: Dict[str, Any]) -> None:
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(record, out, ensure_ascii=False)
        out.write("\n")


def write_catalog(folder: StrPath, paths: Iterable[StrPath], *, catalog_id: str = "hdfmdx",
                  description: str = "Granules and their collections, from their ECS metadata (hdfmdx-json).",
                  timeout: Optional[float] = None) -> str:
    """Writes a static STAC catalogue of the granules at paths into folder
    and returns the path of its ``catalog.json``: ``catalog.json``, each
    Collection at ``ID/collection.json`` and each Item at
    ``ID/ITEM/ITEM.json``, the layout their links name (docs/records.md).
    The granules are named by their absolute paths, so that the Items'
    assets lead to them from anywhere. A granule without an Item, or
    without a collection, is left out."""
    granules = [os.path.abspath(name) for name in _local(paths)]
    root = os.fspath(folder)
    items = {item["id"]: item for item in _lines(granules, "--stac", timeout) if "collection" in item}
    # Every path is known, and inside folder, before any file is written.
    files = []
    children = []
    for collection in _lines(granules, "--stac-collection", timeout):
        home = os.path.join(root, _segment(collection["id"], "a collection's id"))
        files.append((os.path.join(home, "collection.json"), collection))
        children.append({"rel": "child", "href": "./" + urllib.parse.quote(collection["id"], safe="") +
                         "/collection.json", "type": "application/json",
                         "title": collection.get("title", collection["id"])})
        for link in collection["links"]:
            if link["rel"] != "item":
                continue
            parts = link["href"].split("/")
            if len(parts) != 3 or parts[0] != ".":
                raise ValueError(f"{collection['id']}: an item link {link['href']!r} outside the layout")
            name = _segment(parts[1], collection["id"])
            if name in items:
                files.append((os.path.join(home, name, _segment(parts[2], collection["id"])), items[name]))
    catalog = {"type": "Catalog", "stac_version": "1.0.0", "id": catalog_id, "description": description,
               "links": [{"rel": "root", "href": "./catalog.json", "type": "application/json"}] + children}
    path = os.path.join(root, "catalog.json")
    for where, record in files + [(path, catalog)]:
        _write(where, record)
    return path
