"""The wheel's build hooks. A release wheel (packaging/wheel.sh) takes one
platform's static programs from the folder programs/, the sample granule
and its text from sample/, its version from HDFMDX_VERSION and its tag
from HDFMDX_WHEEL_TAG. Built from a clone (pip install ./packaging/python),
the wheel is for this machine alone: the clone's CMake builds the programs
and the sample into the clone's build-python/, against this machine's HDF4
and HDF5 as the quick start does, the version is the clone's and the tag
this machine's platform. Either way the programs become the wheel's scripts
(pip puts them on the environment's PATH as they are), the sample goes into
the package (hdfmdx.sample()), and hdfmdx.build says which build it is."""

import os
import re
import subprocess
import sysconfig
import tempfile
from pathlib import Path

from hatchling.builders.hooks.plugin.interface import BuildHookInterface
from hatchling.metadata.plugin.interface import MetadataHookInterface


def _clone(root):
    """The clone this folder is packaging/python of."""
    top = Path(root).resolve().parent.parent
    if not (top / "CMakeLists.txt").is_file():
        raise RuntimeError(f"{root} is not packaging/python of a clone of hdfmdx, and HDFMDX_WHEEL_TAG is not set")
    return top


class VersionHook(MetadataHookInterface):
    def update(self, metadata):
        version = os.environ.get("HDFMDX_VERSION")
        if not version:
            cmake = (_clone(self.root) / "CMakeLists.txt").read_text(encoding="utf-8")
            version = re.search(r"^project\(hdfmdx VERSION ([0-9.]+)$", cmake, re.MULTILINE).group(1)
        metadata["version"] = version


def _names(top):
    """The programs every build carries (packaging/programs.tsv)."""
    lines = (top / "packaging" / "programs.tsv").read_text(encoding="utf-8").splitlines()
    return [line.split("\t")[0] for line in lines if line and not line.startswith("#")]


class ProgramsHook(BuildHookInterface):
    def initialize(self, version, build_data):
        build_data["pure_python"] = False
        tag = os.environ.get("HDFMDX_WHEEL_TAG")
        if tag:
            programs = Path(self.root) / "programs"
            files = sorted(programs.iterdir())
            sample = Path(self.root) / "sample"
            build = "release"
        else:
            top = _clone(self.root)
            out = top / "build-python"
            jobs = str(len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1)
            subprocess.run(["cmake", "-S", str(top), "-B", str(out), "-DCMAKE_BUILD_TYPE=Release",
                            "-DHDFMDX_TESTS=OFF"], check=True)
            subprocess.run(["cmake", "--build", str(out), "-j", jobs, "--target", *_names(top), "sample"], check=True)
            files = [out / name for name in _names(top)]
            sample = out / "sample"
            tag = "py3-none-" + re.sub(r"[-.]", "_", sysconfig.get_platform())
            build = "clone"
        build_data["tag"] = tag
        scripts = f"hdfmdx-{self.metadata.version}.data/scripts"
        for path in files:
            build_data["force_include"][str(path)] = f"{scripts}/{path.name}"
        for name in ("sample.hdf", "sample.expected"):
            build_data["force_include"][str(sample / name)] = f"hdfmdx/sample/{name}"
        self._build_file = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
        self._build_file.write(build + "\n")
        self._build_file.close()
        build_data["force_include"][self._build_file.name] = "hdfmdx/_build.txt"

    def finalize(self, version, build_data, artifact_path):
        os.unlink(self._build_file.name)
