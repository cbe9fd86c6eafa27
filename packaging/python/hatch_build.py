"""The wheel's build hook: one platform's programs, from the folder
programs/, become the wheel's scripts (pip puts them on the environment's
PATH as they are), and the wheel takes that platform's tag, from
HDFMDX_WHEEL_TAG."""

import os

from hatchling.builders.hooks.plugin.interface import BuildHookInterface


class ProgramsHook(BuildHookInterface):
    def initialize(self, version, build_data):
        build_data["tag"] = os.environ["HDFMDX_WHEEL_TAG"]
        build_data["pure_python"] = False
        programs = os.path.join(self.root, "programs")
        scripts = f"hdfmdx-{self.metadata.version}.data/scripts"
        for name in sorted(os.listdir(programs)):
            build_data["force_include"][os.path.join(programs, name)] = f"{scripts}/{name}"
