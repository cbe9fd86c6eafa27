"""The installed wheel as a Python user meets it: extract, read and
read_many on the real granules in HDFMDX_TEST_GRANULES and on files made
here, the commands on PATH and python -m hdfmdx, errors, a granule that
crashes HDF4, and Ctrl-C in the middle of a run."""

import json
import os
import random
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import hdfmdx

GRANULES = Path(os.environ["HDFMDX_TEST_GRANULES"])
REAL = sorted(p for p in GRANULES.iterdir() if (GRANULES / (p.name + ".expected")).is_file())
MOD09GA = next(p for p in REAL if p.name.startswith("MOD09GA"))
BIN = Path(sys.executable).parent


def tool(name):
    return str(BIN / name)


@pytest.mark.parametrize("granule", REAL, ids=lambda p: p.name)
def test_extract_the_commands_and_the_module_give_the_expected_bytes(granule, tmp_path):
    expected = (GRANULES / (granule.name + ".expected")).read_bytes()
    assert hdfmdx.extract(granule) == expected
    assert hdfmdx.extract(str(granule)) == expected
    for command in ([tool("hdfmdx")], [sys.executable, "-m", "hdfmdx"]):
        output = tmp_path / "out.met"
        run = subprocess.run(command + [str(granule), str(output)], capture_output=True)
        assert (run.returncode, run.stderr) == (0, b"")
        assert run.stdout == f"\nInput HDF-EOS file is {granule}.\nOutput metadata file is {output}.\n...\nFinished.\n\n".encode()
        assert output.read_bytes() == expected


@pytest.mark.parametrize("granule", REAL, ids=lambda p: p.name)
def test_read_gives_the_line_of_hdfmdx_json(granule):
    line = subprocess.run([tool("hdfmdx-json"), str(granule)], capture_output=True, check=True).stdout
    document = hdfmdx.read(granule)
    assert document == json.loads(line)
    three = [d for d in document["documents"] if d["group"] in ("CollectionMetadata", "CoreMetadata", "ArchiveMetadata")]
    assert bool(three) == bool((GRANULES / (granule.name + ".expected")).read_bytes())


@pytest.mark.parametrize("granule", REAL, ids=lambda p: p.name)
@pytest.mark.parametrize("call, flag", [(hdfmdx.stac_item, "--stac"), (hdfmdx.umm_g, "--umm-g"),
                                        (hdfmdx.summary, "--summary")], ids=["stac", "umm-g", "summary"])
def test_the_records_are_the_lines_of_hdfmdx_json(granule, call, flag, tmp_path):
    """Each record call gives the program's record as a dict, or raises
    with the outcome the program says: none for a granule without
    metadata, failed of kind record for one that lacks what the record
    needs."""
    outcomes = tmp_path / "outcomes.jsonl"
    run = subprocess.run([tool("hdfmdx-json"), flag, f"--outcomes={outcomes}", str(granule)], capture_output=True)
    said = json.loads(outcomes.read_bytes())
    if said["outcome"] in ("none", "failed"):
        assert run.stdout == b""
        with pytest.raises(hdfmdx.HdfmdxError) as raised:
            call(granule)
        assert (raised.value.outcome, raised.value.kind) == (said["outcome"], said.get("error", {}).get("kind"))
    else:
        assert call(granule) == json.loads(run.stdout)


def bad_files(folder):
    """Files that give no metadata, each with the kind and message of
    hdfmdx-json's line for it: a missing file, a folder, a text file, an
    HDF5 file, an empty file and a granule cut short."""
    text = folder / "notes.txt"
    text.write_text("not metadata at all\n")
    hdf5 = folder / "data.h5"
    hdf5.write_bytes(b"\x89HDF\r\n\x1a\n" + bytes(range(256)) * 8)
    empty = folder / "empty.hdf"
    empty.write_bytes(b"")
    cut = folder / "cut.hdf"
    cut.write_bytes(MOD09GA.read_bytes()[:4096])
    not_utf8 = folder / "not-utf8.txt"
    not_utf8.write_bytes(b"GROUP = <\xff\xfe>\n")
    return {
        folder / "missing.hdf": ("missing", "no such file"),
        folder: ("folder", "a folder, not a file"),
        text: ("text", "found 'metadata', expected '=' after not at line 1, column 5"),
        # A program that reads HDF-EOS5 finds no HDF5 file after the
        # signature; one built without HDF5 (the release's, for now) names
        # the signature alone.
        hdf5: ("hdf5", ("not a readable HDF5 file (cut short or damaged)",
                        "an HDF5 file (HDF-EOS5 or netCDF-4), not HDF4")),
        empty: ("empty", "an empty file (0 bytes)"),
        cut: ("hdf4", "not a readable HDF4 file (cut short or damaged)"),
        # The message names bytes that are not UTF-8: the line holds it as bytes.
        not_utf8: ("text", "found units <\ufffd\ufffd>, expected the name of the group at line 1, column 9"),
    }


@pytest.mark.parametrize("call", [hdfmdx.extract, hdfmdx.read], ids=["extract", "read"])
def test_files_that_are_no_granule_raise_with_the_tools_message(call, tmp_path):
    for path, (kind, message) in bad_files(tmp_path).items():
        with pytest.raises(hdfmdx.HdfmdxError) as raised:
            call(path)
        assert raised.value.path == str(path)
        assert raised.value.status == 1
        if call is hdfmdx.read:
            assert raised.value.kind == kind
            assert raised.value.message in (message if isinstance(message, tuple) else (message,))
        else:
            assert raised.value.message


@pytest.mark.parametrize("script, status", [
    ("print('not JSON at all')", 0),
    ("import sys; sys.stdout.write('{\"file\": \"cut'); sys.exit(1)", 1),
    ("print('[1, 2]')", 0),
], ids=["not-json", "cut-mid-line", "not-an-object"])
def test_a_line_that_is_no_json_object_is_that_granules_error(script, status, tmp_path, monkeypatch):
    stand_in = tmp_path / "hdfmdx-json"
    stand_in.write_text(f"#!{sys.executable}\n{script}\n")
    stand_in.chmod(0o755)
    monkeypatch.setattr(hdfmdx._programs, "program", lambda name: str(stand_in))
    with pytest.raises(hdfmdx.HdfmdxError) as raised:
        hdfmdx.read(MOD09GA)
    assert (raised.value.kind, raised.value.status) == (None, status)
    assert raised.value.message.startswith("the program wrote a line that is not a JSON object: ")
    results = list(hdfmdx.read_many([MOD09GA, MOD09GA], jobs=1))
    assert [type(r.error) for r in results] == [hdfmdx.HdfmdxError] * 2


# A run taken over by a crafted granule, asking the parent for rounds of
# ranges (sys.argv[1]: a JSON list of rounds, each a list of [offset,
# length]) until the parent refuses one; its line says the refusal.
GREEDY_CHILD = """
import json, os, sys
descriptor = int(sys.argv[2].split("=")[1])
reader, writer = os.fdopen(descriptor, "rb"), os.fdopen(os.dup(descriptor), "wb", buffering=0)
writer.write(b"OPEN 1\\nx")
said = reader.readline()
for ranges in json.loads(sys.argv[1]):
    writer.write(b"RANGES %d\\n" % len(ranges) + b"".join(b"%d %d\\n" % tuple(r) for r in ranges))
    for _ in ranges:
        said = reader.readline()
        if said.startswith(b"FAIL "):
            break
        reader.read(int(said.split()[1]))
    if said.startswith(b"FAIL "):
        break
print(json.dumps({"file": sys.argv[-1], "outcome": "failed", "error": {"kind": "remote", "message": said.decode()[5:].strip()}}))
sys.exit(1)
"""


@pytest.mark.parametrize("rounds, message", [
    ([[[0, 1 << 30]]], "the program asked for 1073741824 bytes at 0, outside the object's {size}"),
    ([[[-1, 10]]], "the program asked for 10 bytes at -1, outside the object's {size}"),
    ([[[0, 2 << 20]] * 40], "the program asked for 83886080 bytes at once, past the bound of 67108864"),
    ([[[0, 2 << 20]] * 30] * 5, "the program asked for 314572800 bytes in all, past the budget of 268435456"),
    ([[[0, 0]] * 70000], "the program asked for RANGES of 70000, past the bound of 65536"),
], ids=["outside", "negative", "round", "budget", "count"])
def test_a_child_is_served_no_more_than_its_bounds(rounds, message, tmp_path, monkeypatch):
    stand_in = tmp_path / "hdfmdx-json"
    stand_in.write_text(f"#!{sys.executable}\nimport sys\nsys.argv.insert(1, {json.dumps(json.dumps(rounds))})\n"
                        + GREEDY_CHILD)
    stand_in.chmod(0o755)
    monkeypatch.setattr(hdfmdx._programs, "program", lambda name: str(stand_in))
    with open(MOD09GA, "rb") as granule, pytest.raises(hdfmdx.HdfmdxError) as raised:
        hdfmdx.read(granule)
    assert (raised.value.kind, raised.value.message) == ("remote", message.format(size=MOD09GA.stat().st_size))


def test_a_granule_without_metadata_is_a_dict_with_no_documents():
    bare = next(p for p in REAL if p.suffix == ".nc")
    assert hdfmdx.read(bare) == {"file": str(bare), "outcome": "none", "documents": []}


def test_a_text_that_does_not_parse_loses_only_its_own_documents(tmp_path):
    """MOD09GA with its StructMetadata broken as MISR's SubsetMetadata is
    (a group's '=' lost, the same number of bytes): partial, its core and
    archive documents kept, the text named with its error; its records
    those of the whole granule."""
    broken = tmp_path / MOD09GA.name
    broken.write_bytes(MOD09GA.read_bytes().replace(b"\nGROUP=GridStructure", b"\nGROUP GridStructure"))
    document = hdfmdx.read(broken)
    assert document["outcome"] == "partial"
    assert [d["group"] for d in document["documents"]] == ["CoreMetadata", "ArchiveMetadata"]
    assert document["unparsed"] == [{"group": "StructMetadata", "attributes": ["StructMetadata.0"],
                                     "message": "found 'GridStructure', expected '=' after GROUP",
                                     "line": 3, "column": 7}]
    assert document["documents"] == hdfmdx.read(MOD09GA)["documents"][:2]
    whole = hdfmdx.summary(MOD09GA)
    assert hdfmdx.summary(broken) == {**whole, "file": str(broken)}


@pytest.mark.skipif(hdfmdx.build == "source", reason="the package's sources carry no sample")
def test_the_sample_is_the_package_s_and_gives_its_text(tmp_path):
    assert hdfmdx.build in ("release", "clone")
    expected = hdfmdx.sample().with_name("sample.expected").read_bytes()
    assert hdfmdx.extract(hdfmdx.sample()) == expected
    assert [d["group"] for d in hdfmdx.read(hdfmdx.sample())["documents"]][:2] == ["CoreMetadata", "ArchiveMetadata"]


def test_granules_are_told_by_their_first_bytes_as_hdfmdx_json_tells_them(tmp_path):
    """Each row of granules.json at each offset a user block can end at: a
    granule where the row gives that offset, and then hdfmdx-json opens it
    as HDF (it fails with an HDF kind of its own, or reads it), else reads
    it as a text; the real granules whatever their names, below subfolders,
    and an empty file, whose run fails as one."""
    table = json.loads((Path(hdfmdx.__file__).parent / "granules.json").read_text(encoding="utf-8"))
    for row in table["signatures"]:
        for offset in (0, 512, 1024, 2048):
            folder = tmp_path / f"{row['bytes']}-{offset}"
            folder.mkdir()
            path = folder / "g.txt"
            path.write_bytes(bytes(offset) + bytes.fromhex(row["bytes"]) + bytes(3000))
            try:
                kind = hdfmdx.read(path).get("error", {}).get("kind")
            except hdfmdx.HdfmdxError as error:
                kind = error.kind
            assert (hdfmdx.granules(folder) == [path]) == (offset in row["at"]) == (kind != "text"), (row, offset, kind)
    (tmp_path / "real" / "sub").mkdir(parents=True)
    for granule in REAL:
        (tmp_path / "real" / "sub" / granule.name).symlink_to(granule)
    (tmp_path / "real" / "MOD09GA.met").write_bytes(MOD09GA.with_name(MOD09GA.name + ".expected").read_bytes())
    (tmp_path / "real" / "empty.hdf").write_bytes(b"")
    assert hdfmdx.granules(tmp_path / "real") == sorted([tmp_path / "real" / "empty.hdf"] +
                                                        [tmp_path / "real" / "sub" / p.name for p in REAL])


def test_the_version_is_the_programs():
    run = subprocess.run([tool("hdfmdx-json"), "--version"], check=True, capture_output=True)
    assert run.stdout == f"hdfmdx-json {hdfmdx.__version__}\n".encode()


def crashing_granule(folder, program):
    """A copy of MOD09GA with a few bytes overwritten on which program dies
    of a signal inside HDF4: the first such of a fixed series of seeds."""
    whole = MOD09GA.read_bytes()
    path = folder / f"crash-{program}.hdf"
    for seed in range(2000):
        rng = random.Random(seed)
        damaged = bytearray(whole)
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(len(damaged) // 64)  # the objects' descriptions are at the front
            damaged[at:at + 4] = bytes(rng.randrange(256) for _ in range(4))
        path.write_bytes(damaged)
        arguments = [str(path), os.devnull] if program == "hdfmdx" else [str(path)]
        if subprocess.run([tool(program)] + arguments, capture_output=True).returncode < 0:
            return path
    pytest.fail(f"no damaged copy of MOD09GA crashes HDF4 under {program}")


@pytest.mark.parametrize("call, program", [(hdfmdx.extract, "hdfmdx"), (hdfmdx.read, "hdfmdx-json")],
                         ids=["extract", "read"])
def test_a_crash_of_hdf4_is_an_error_and_the_interpreter_goes_on(call, program, tmp_path):
    crash = crashing_granule(tmp_path, program)
    with pytest.raises(hdfmdx.HdfmdxError) as raised:
        call(crash)
    assert raised.value.status < 0
    assert signal.Signals(-raised.value.status).name in raised.value.message
    assert hdfmdx.extract(MOD09GA) == (GRANULES / (MOD09GA.name + ".expected")).read_bytes()


def test_read_many_gives_every_result_in_order(tmp_path):
    copies = tmp_path / "copies"
    copies.mkdir()
    bad = list(bad_files(tmp_path)) + [crashing_granule(tmp_path, "hdfmdx-json")]
    paths = []
    for i in range(200):
        if i % 20 == 7:
            paths.append(bad[(i // 20) % len(bad)])
        else:
            copy = copies / f"{i:03d}-{REAL[i % len(REAL)].name}"
            os.symlink(REAL[i % len(REAL)], copy)
            paths.append(copy)
    results = list(hdfmdx.read_many(paths, jobs=4, timeout=60, memory=2 << 30))
    assert [r.path for r in results] == [str(p) for p in paths]
    for path, result in zip(paths, results):
        if path in bad:
            assert result.document is None and isinstance(result.error, hdfmdx.HdfmdxError), path
        else:
            assert result.error is None, result.error
            assert result.document == hdfmdx.read(path)


def test_read_many_bounds_each_run_in_time():
    result = next(hdfmdx.read_many([MOD09GA], timeout=0.000001))
    assert result.error is not None and result.error.status is None
    assert "did not end" in result.error.message


SESSION_SCRIPT = """
import sys, hdfmdx
paths = [sys.argv[1]] * 1000
if sys.argv[2] == "read_many":
    for result in hdfmdx.read_many(paths, jobs=4):
        pass
else:
    for path in paths:
        hdfmdx.extract(path)
"""


@pytest.mark.parametrize("how, runs", [("read_many", 4), ("extract", 1)])
def test_ctrl_c_leaves_no_process_and_no_temporary_file(how, runs, tmp_path):
    # Each run waits for ever to open a pipe that no one writes.
    fifo = tmp_path / "waits.hdf"
    os.mkfifo(fifo)
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    environment = dict(os.environ, TMPDIR=str(temporary))
    # A Python started in the background ignores SIGINT unless told otherwise.
    python = subprocess.Popen(["env", "--default-signal=INT", sys.executable, "-c", SESSION_SCRIPT, str(fifo), how],
                              env=environment, start_new_session=True, stderr=subprocess.PIPE)

    def session():
        listing = subprocess.run(["ps", "-o", "pid=", "-s", str(python.pid)], capture_output=True, text=True).stdout
        return [int(pid) for pid in listing.split()]

    deadline = time.monotonic() + 60
    while len(session()) < 1 + runs:
        assert time.monotonic() < deadline, f"{runs} runs did not start: {session()}, {python.poll()}"
        time.sleep(0.05)
    os.kill(python.pid, signal.SIGINT)
    _, err = python.communicate(timeout=60)
    assert b"KeyboardInterrupt" in err
    deadline = time.monotonic() + 10
    while session() and time.monotonic() < deadline:
        time.sleep(0.05)
    assert session() == []
    assert os.listdir(temporary) == []


def names_rule():
    """The shell line of docs/names.md that names a granule's .met."""
    page = (Path(__file__).resolve().parents[2] / "docs" / "names.md").read_text()
    return next(line for line in page.splitlines() if line.startswith("case $granule in"))


@pytest.mark.parametrize("name", ["a/MOD09GA.A2008296.hdf", "3B42.001003.5.HDF", "WMI.nc", "AIRS.he2", "X",
                                  "x.hdf.hdf", "dir.hdf/g", "a b/c.Hdf", ".hdf"])
def test_output_name_is_the_documented_rule(name):
    script = 'granule=$1\n' + names_rule() + '\nprintf "%s" "$met"'
    by_docs = subprocess.run(["sh", "-c", script, "sh", name],
                             capture_output=True, check=True, text=True).stdout
    assert hdfmdx.output_name(name) == by_docs
    assert hdfmdx.output_name(name, ".json") == by_docs[:-4] + ".json"


def test_read_many_gives_summaries_for_a_data_frame():
    """read_many with record="summary" gives one flat row a granule with
    metadata, which pandas takes as a data frame, times as times."""
    pandas = pytest.importorskip("pandas")
    rows = [r.document for r in hdfmdx.read_many(REAL, record="summary") if r.error is None]
    frame = pandas.DataFrame(rows)
    assert set(frame["file"]) == {str(p) for p in REAL if hdfmdx.read(p)["documents"]}
    mod09ga = frame[frame["short_name"] == "MOD09GA"].iloc[0]
    assert (mod09ga["begin"], mod09ga["west"], mod09ga["east"]) == ("2008-10-22T11:55:00.000000Z", 179.847965564778,
                                                                     -172.564431309976)
    for column in ("begin", "end", "production"):
        assert pandas.to_datetime(frame[column].dropna(), utc=True).notna().all()
    # One type a column whatever the granules: a version is its text (MOD09GA writes 6), a PSA's value too.
    assert mod09ga["version"] == "6" and mod09ga["psa:TileID"] == "51014017"
    for column in ["version"] + [c for c in frame.columns if c.startswith("psa:")]:
        assert all(isinstance(value, str) for value in frame[column].dropna()), column
    for column in ("west", "south", "east", "north"):
        assert frame[column].dtype == "float64"
    with pytest.raises(ValueError):
        next(hdfmdx.read_many(REAL, record="iso"))


def test_a_static_catalogue_links_every_collection_and_item(tmp_path):
    """write_catalog writes the program's Collections and Items where their
    links lead (relative URI references, percent-encoded): every link of
    the catalogue resolves to a file written, and each file is the
    program's record."""
    from urllib.parse import unquote

    root = Path(hdfmdx.write_catalog(tmp_path / "stac", REAL)).parent
    collections = hdfmdx.stac_collections(REAL)
    assert collections and [c["type"] for c in collections] == ["Collection"] * len(collections)
    catalog = json.loads((root / "catalog.json").read_text())
    children = [link["href"] for link in catalog["links"] if link["rel"] == "child"]
    assert len(children) == len(collections)
    items = 0
    for href, collection in zip(children, collections):
        path = (root / unquote(href)).resolve()
        assert json.loads(path.read_text()) == collection
        for link in collection["links"]:
            target = (path.parent / unquote(link["href"])).resolve()
            assert target.is_file(), link
            if link["rel"] == "item":
                item = json.loads(target.read_text())
                items += 1
                assert item["collection"] == collection["id"]
                assert (target.parent / item["links"][0]["href"]).resolve() == path
                assert item == hdfmdx.stac_item(unquote(item["assets"]["data"]["href"]))
    assert items == len(list(root.glob("*/*/*.json")))


def test_a_catalogue_writes_nothing_outside_its_folder(tmp_path):
    """An id that would name a path outside its folder is refused, before
    anything is written."""
    text = tmp_path / "escape.met"
    text.write_text('LOCALGRANULEID = "../../escape"\nSHORTNAME = "S"\nVERSIONID = 1\n'
                    'RANGEBEGINNINGDATE = "2000-01-01"\n')
    with pytest.raises(ValueError, match="no name of a file in its folder"):
        hdfmdx.write_catalog(tmp_path / "stac", [text])
    assert [p.name for p in tmp_path.rglob("*")] == ["escape.met"]
