"""HDF-EOS5 granules through the package, where the program reads them
(HDFMDX_TEST_EOS5, a folder of .he5 granules, says so; the release's
programs do not yet): each gives its documents and records read locally,
by HTTP from nginx and from an S3 server by ranges, the same line each
way, and read_many gives what read gives."""

import os
from pathlib import Path

import pytest

import hdfmdx
from servers import Moto, Nginx

FOLDER = os.environ.get("HDFMDX_TEST_EOS5")
pytestmark = pytest.mark.skipif(not FOLDER, reason="HDFMDX_TEST_EOS5 names no HDF-EOS5 granules")
GRANULES = sorted(Path(FOLDER).glob("*.he5")) if FOLDER else []


@pytest.fixture(scope="module")
def servers():
    pytest.importorskip("boto3")
    nginx, moto = Nginx(FOLDER), Moto()
    patch = pytest.MonkeyPatch()
    for name, value in moto.environment().items():
        patch.setenv(name, value)
    moto.bucket("granules", GRANULES)
    yield nginx
    patch.undo()
    moto.stop()
    nginx.stop()


@pytest.mark.parametrize("granule", [g.name for g in GRANULES])
def test_each_granule_gives_its_documents_locally_and_by_ranges(granule, servers):
    path = Path(FOLDER) / granule
    line = hdfmdx.read(path)
    assert line["outcome"] == "metadata"
    groups = [d["group"] for d in line["documents"]]
    assert groups[-1] == "StructMetadata" and len(groups) >= 2, groups
    assert all(d["attributes"] for d in line["documents"])
    urls = [f"{servers.origin}/granules/{granule}", f"s3://granules/{granule}"]
    for url in urls:
        assert hdfmdx.read(url) == {**line, "file": url}
    assert hdfmdx.summary(urls[0])["id"] == hdfmdx.summary(path)["id"]
    assert hdfmdx.stac_item(path)["assets"]["data"]["type"] == "application/x-hdf5"
    assert [u["MimeType"] for u in hdfmdx.umm_g(urls[0])["RelatedUrls"]] == ["application/x-hdf5"]
    results = list(hdfmdx.read_many([str(path)] + urls, jobs=3))
    assert [r.error for r in results] == [None] * 3
    assert [r.document for r in results] == [{**line, "file": name} for name in [str(path)] + urls]
